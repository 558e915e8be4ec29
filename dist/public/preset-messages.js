// The operator's ready messages: one tap shows one to the presenter. The list travels with the
// schedule, so the phone and the laptop offer the same ones; it can be changed here.

import { h, setHidden, setText, emit } from './dom.js';
import { MAX_PRESETS, MAX_PRESET_LENGTH, presetsOf } from './schedule.js';

/** blink(): whether a message sent from here blinks. */
export function createPresetMessages(root, { blink = () => false } = {}) {
  let presets = [];
  let editing = false;
  const list = h('div', { class: 'preset-list', 'data-test': 'presets' });
  const addInput = h('input', {
    type: 'text',
    maxlength: String(MAX_PRESET_LENGTH),
    placeholder: 'New preset, e.g. \u201cQuestions now\u201d',
    'aria-label': 'New preset message',
    'data-test': 'preset-new',
    onkeydown: (e) => {
      if (e.key === 'Enter') add();
    },
  });
  const addButton = h('button', { type: 'button', 'data-test': 'preset-add', onclick: add }, 'Add');
  const addRow = h('div', { class: 'preset-add', hidden: true }, addInput, addButton);
  const editButton = h('button', {
    type: 'button',
    class: 'link-button',
    'data-test': 'preset-edit',
    onclick: () => {
      editing = !editing;
      draw();
    },
  });
  root.append(
    h('div', { class: 'row-between' }, h('span', { class: 'small muted' }, 'Presets'), editButton),
    list,
    addRow,
  );

  function send(next) {
    emit(root, 'presets-set', { presets: next });
  }
  function add() {
    const value = addInput.value.trim();
    if (!value || presets.length >= MAX_PRESETS) return;
    addInput.value = '';
    send([...presets, value]);
  }
  function draw() {
    list.replaceChildren(
      ...presets.map((text, i) =>
        editing
          ? h(
              'span',
              { class: 'preset is-editing' },
              h('span', { class: 'preset-text' }, text),
              h(
                'button',
                {
                  type: 'button',
                  class: 'icon-button danger',
                  'aria-label': `Remove the preset \u201c${text}\u201d`,
                  'data-test': 'preset-remove',
                  onclick: () => send(presets.filter((_, j) => j !== i)),
                },
                '\u00d7',
              ),
            )
          : h(
              'button',
              {
                type: 'button',
                class: 'preset',
                'data-test': 'preset',
                onclick: () => emit(root, 'message-show', { text, blink: blink() }),
              },
              text,
            ),
      ),
    );
    if (!presets.length) list.append(h('span', { class: 'small muted' }, 'No presets.'));
    setHidden(addRow, !editing);
    addButton.disabled = presets.length >= MAX_PRESETS;
    setText(editButton, editing ? 'Done' : 'Edit');
  }

  return {
    update(schedule) {
      const next = schedule ? presetsOf(schedule) : [];
      if (next.length === presets.length && next.every((t, i) => t === presets[i])) return;
      presets = next.slice();
      draw();
    },
  };
}
