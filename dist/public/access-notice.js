// Why this page shows no operator controls, when it should say so: a wrong operator key, or
// a viewer who asked for the controls; also a change the server did not take. The notice
// closes with its button (or Esc) and by itself after NOTICE_MS, a time that stands still
// while the pointer is on it or the focus in it.

import { h, setHidden, setText, emit } from './dom.js';

/** How long a notice stays, unless the pointer or the focus keeps it. */
export const NOTICE_MS = 15000;

export function createAccessNotice(parent) {
  const text = h('p', { class: 'access-notice-text' });
  const close = () => emit(root, 'access-notice-close');
  const root = h(
    'div',
    { class: 'access-notice', role: 'alert', 'data-test': 'access-notice', hidden: true },
    text,
    h(
      'button',
      {
        type: 'button',
        class: 'access-notice-close',
        'aria-label': 'Close the notice',
        'data-test': 'access-notice-close',
        onclick: close,
      },
      '\u00d7',
    ),
  );
  parent.append(root);

  let shown = null; // the text shown, or null
  let timer = null;
  const kept = { pointer: false, focus: false };
  function restart() {
    clearTimeout(timer);
    if (shown !== null && !kept.pointer && !kept.focus) timer = setTimeout(close, NOTICE_MS);
  }
  const keep = (what, on) => () => {
    kept[what] = on;
    restart();
  };
  root.addEventListener('pointerenter', keep('pointer', true));
  root.addEventListener('pointerleave', keep('pointer', false));
  root.addEventListener('focusin', keep('focus', true));
  root.addEventListener('focusout', (e) => {
    if (!root.contains(e.relatedTarget)) keep('focus', false)();
  });

  return {
    update(state) {
      const notice = state.accessNotice === undefined ? null : state.accessNotice;
      setHidden(root, notice === null);
      setText(text, notice === null ? '' : notice);
      if (notice === shown) return;
      shown = notice;
      if (notice === null) {
        kept.pointer = false;
        kept.focus = false;
      }
      restart();
    },
  };
}
