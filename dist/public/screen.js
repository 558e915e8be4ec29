// The screen itself: fullscreen and keeping it awake, where the browser allows.

function quietly(result) {
  if (result && typeof result.catch === 'function') result.catch(() => {});
}

export function toggleFullscreen() {
  const doc = document;
  const root = doc.documentElement;
  if (doc.fullscreenElement || doc.webkitFullscreenElement) {
    const exit = doc.exitFullscreen || doc.webkitExitFullscreen;
    if (exit) quietly(exit.call(doc));
  } else {
    const enter = root.requestFullscreen || root.webkitRequestFullscreen;
    if (enter) quietly(enter.call(root, { navigationUI: 'hide' }));
  }
}

let lock = null;

/** Asks for a screen wake lock now and again whenever the page becomes visible. */
export function keepAwake() {
  const request = () => {
    if (!navigator.wakeLock || document.visibilityState !== 'visible' || lock) return;
    navigator.wakeLock
      .request('screen')
      .then((l) => {
        lock = l;
        l.addEventListener('release', () => {
          lock = null;
        });
      })
      .catch(() => {});
  };
  document.addEventListener('visibilitychange', request);
  document.addEventListener('pointerdown', request);
  request();
}
