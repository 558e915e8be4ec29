// The operator's ready messages: one tap shows one to the presenter, on the displays it is
// for. The list travels with the schedule, so the phone and the laptop offer the same ones; it
// can be changed here, and a preset added while a target is chosen keeps that target.

import { h, setHidden, setText, emit } from './dom.js';
import { MAX_PRESETS, MAX_PRESET_LENGTH, makePreset, presetTargets, presetText, presetsOf } from './schedule.js';
import { targetsText } from './target-names.js';

/** choose(preset): shows the preset's message to its targets; targets(): the targets chosen
 *  now, which a new preset keeps. */
export function createPresetMessages(root, { choose, targets }) {
  let presets = [];
  let clients = [];
  let shownKey = '';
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
    send(presets.concat([makePreset(value, targets())]));
  }
  /** " \u2192 Confidence monitor" after the text of a preset for some displays, else null. */
  function targetTag(preset) {
    const to = presetTargets(preset);
    return to.length ? h('span', { class: 'preset-to' }, ` \u2192 ${targetsText(to, clients)}`) : null;
  }
  function draw() {
    list.replaceChildren(
      ...presets.map((preset, i) =>
        editing
          ? h(
              'span',
              { class: 'preset is-editing' },
              h('span', { class: 'preset-text' }, presetText(preset), targetTag(preset)),
              h(
                'button',
                {
                  type: 'button',
                  class: 'icon-button danger',
                  'aria-label': `Remove the preset \u201c${presetText(preset)}\u201d${
                    presetTargets(preset).length ? ` for ${targetsText(presetTargets(preset), clients)}` : ''
                  }`,
                  'data-test': 'preset-remove',
                  onclick: () => send(presets.filter((_, j) => j !== i)),
                },
                '\u00d7',
              ),
            )
          : h(
              'button',
              { type: 'button', class: 'preset', 'data-test': 'preset', onclick: () => choose(preset) },
              presetText(preset),
              targetTag(preset),
            ),
      ),
    );
    if (!presets.length) list.append(h('span', { class: 'small muted' }, 'No presets.'));
    setHidden(addRow, !editing);
    addButton.disabled = presets.length >= MAX_PRESETS;
    setText(editButton, editing ? 'Done' : 'Edit');
  }

  return {
    update(schedule, state) {
      const next = schedule ? presetsOf(schedule) : [];
      const key = JSON.stringify([next, next.map((p) => targetsText(presetTargets(p), state.clients))]);
      if (key === shownKey) return;
      shownKey = key;
      presets = next.slice();
      clients = state.clients;
      draw();
    },
  };
}
