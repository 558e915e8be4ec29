// The screen itself: fullscreen and keeping it awake, where the browser allows.

export function toggleFullscreen() {
  const doc = document;
  if (doc.fullscreenElement) {
    doc.exitFullscreen?.().catch(() => {});
  } else {
    doc.documentElement.requestFullscreen?.({ navigationUI: 'hide' }).catch(() => {});
  }
}

let lock = null;

/** Asks for a screen wake lock now and again whenever the page becomes visible. */
export function keepAwake() {
  const request = () => {
    if (!navigator.wakeLock || document.visibilityState !== 'visible' || lock) return;
    navigator.wakeLock.request('screen').then((l) => {
      lock = l;
      l.addEventListener('release', () => { lock = null; });
    }).catch(() => {});
  };
  document.addEventListener('visibilitychange', request);
  document.addEventListener('pointerdown', request);
  request();
}
