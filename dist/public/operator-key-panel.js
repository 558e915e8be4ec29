// Choosing the operator key, on a page opened on the server's own computer: once one is set,
// only pages opened through the operator link change the show.

import { h, setHidden, setText, emit } from './dom.js';
import { isLoopbackHost } from './operator-access.js';

export function createOperatorKeyPanel(root) {
  const input = h('input', {
    type: 'text',
    autocomplete: 'off',
    spellcheck: 'false',
    minlength: 8,
    'data-test': 'operator-key-input',
    placeholder: 'at least 8 characters',
    'aria-label': 'New operator key',
  });
  const set = h('button', { type: 'submit', class: 'quiet-button', 'data-test': 'operator-key-set' }, 'Set key');
  const remove = h(
    'button',
    {
      type: 'button',
      class: 'link-button',
      'data-test': 'operator-key-remove',
      onclick: () => emit(root, 'operator-key-set', { key: null }),
    },
    'Remove the key',
  );
  const form = h(
    'form',
    {
      class: 'key-form',
      onsubmit: (e) => {
        e.preventDefault();
        if (input.value.length >= 8) emit(root, 'operator-key-set', { key: input.value });
      },
    },
    input,
    set,
    remove,
  );
  const fixed = h(
    'p',
    { class: 'muted small' },
    'The key is set in the server\u2019s environment (MARVOLT_OPERATOR_KEY): change it there.',
  );
  const status = h('p', { class: 'muted small', role: 'status', 'data-test': 'operator-key-status' });
  const section = h(
    'div',
    { class: 'key-panel', 'data-test': 'operator-key-panel' },
    h('h3', {}, 'Operator key'),
    h(
      'p',
      { class: 'muted small' },
      'With a key, pages opened through the viewer link show the time and change nothing; an operator link opened within 10 minutes gives that device the controls, and never shows the key. The key is kept hashed beside the settings file.',
    ),
    form,
    fixed,
    status,
  );
  root.append(section);

  let shownChange = null;
  return {
    update(state) {
      // Only the server's own computer may choose the key: a guest must not lock the crew out.
      setHidden(section, !isLoopbackHost(location.hostname));
      setHidden(form, state.access.fixed);
      setHidden(fixed, !state.access.fixed);
      setHidden(remove, !state.access.keySet);
      setText(set, state.access.keySet ? 'Change key' : 'Set key');
      const change = state.keyChange;
      let text = state.access.fixed
        ? ''
        : state.access.keySet
          ? 'A key is set.'
          : 'No key is set: every page is an operator\u2019s.';
      if (change?.waiting) text = 'Saving\u2026';
      else if (change?.error) text = `Not changed: ${change.error}.`;
      else if (change?.saved) text = 'Key saved. This page keeps it; the operator link is above.';
      else if (change?.removed) text = 'Key removed: every page is an operator\u2019s again.';
      setText(status, text);
      if (change !== shownChange && change?.saved) input.value = '';
      shownChange = change;
    },
  };
}
