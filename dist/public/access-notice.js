// Why this page shows no operator controls, when it should say so: a wrong operator key, or
// a viewer who asked for the controls.

import { h, setHidden, setText, emit } from './dom.js';

export function createAccessNotice(parent) {
  const text = h('p', { class: 'access-notice-text' });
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
        onclick: () => emit(root, 'access-notice-close'),
      },
      '\u00d7',
    ),
  );
  parent.append(root);
  return {
    update(state) {
      setHidden(root, !state.accessNotice);
      setText(text, state.accessNotice ?? '');
    },
  };
}
