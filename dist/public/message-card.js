// The message to the presenter on the operator's Live tab: presets, the text, who it goes to,
// and what shows where now, each with a button that hides it.

import { h, emit } from './dom.js';
import { createPresetMessages } from './preset-messages.js';
import { createTargetPicker, emitCue } from './target-picker.js';
import { createCueEntries } from './cue-entries.js';
import { targetRank, targetedOf } from './targets.js';
import { targetLabel } from './target-names.js';
import { presetTargets, presetText } from './schedule.js';

const blinking = (blink) => (blink ? ' (blinking)' : '');

/** What shows where of the message: the one for every display, then each targeted one. */
function messageLines(root, schedule, targeted, clients) {
  const lines = [];
  const message = schedule ? schedule.message : null;
  if (message && message.visible && message.text.trim())
    lines.push({
      text: `\u201c${message.text}\u201d \u2192 All displays${blinking(message.blink)}`,
      button: 'Hide',
      label: 'Hide the message on all displays',
      onclick: () => emit(root, 'message-hide'),
    });
  const ordered = targeted.messages.slice().sort((a, b) => targetRank(a.to) - targetRank(b.to));
  for (const entry of ordered) {
    const where = targetLabel(entry.to, clients);
    lines.push({
      text: `\u201c${entry.text}\u201d \u2192 ${where}${blinking(entry.blink)}`,
      button: 'Hide',
      label: `Hide the message on ${where}`,
      onclick: () => emit(root, 'show-action', { action: 'message/hide', parameters: { to: [entry.to] } }),
    });
  }
  return lines;
}

export function createMessageCard(root) {
  let lastState = null;
  const redraw = () => {
    if (lastState) card.update(lastState);
  };
  const input = h('textarea', {
    rows: 3,
    placeholder: 'Message to the presenter, e.g. \u201cPlease wrap up\u201d',
    'aria-label': 'Message to the presenter',
    'data-test': 'message-input',
    onkeydown: (e) => {
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) sendMessage();
    },
  });
  const blink = h('input', { type: 'checkbox' });
  const to = createTargetPicker({ name: 'The message goes to', testName: 'message', onChange: redraw });
  const entries = createCueEntries({ testName: 'message-entries', empty: 'No message on screen.' });
  const hideButton = h(
    'button',
    {
      type: 'button',
      class: 'quiet-button',
      'data-test': 'message-hide',
      onclick: () => emitCue(root, to.targets(), ['message-hide', {}], ['message/hide', {}]),
    },
    'Hide',
  );
  function showMessage(text, targets) {
    const detail = { text, blink: blink.checked };
    emitCue(root, targets, ['message-show', detail], ['message/show', detail]);
  }
  function sendMessage() {
    if (input.value.trim()) showMessage(input.value, to.targets());
  }
  const presetBox = h('div', { class: 'presets' });
  const presets = createPresetMessages(presetBox, {
    choose(preset) {
      to.set(presetTargets(preset));
      showMessage(presetText(preset), presetTargets(preset));
      redraw();
    },
    targets: () => to.targets(),
  });
  const el = h(
    'div',
    { class: 'card' },
    h('h3', {}, 'Message to the presenter'),
    presetBox,
    input,
    to.el,
    h(
      'div',
      { class: 'row-between' },
      h('label', { class: 'switch' }, blink, h('span', {}, 'Blink')),
      h(
        'div',
        { class: 'button-row' },
        hideButton,
        h('button', { type: 'button', class: 'primary', 'data-test': 'message-show', onclick: sendMessage }, 'Show'),
      ),
    ),
    entries.el,
  );

  const card = {
    el,
    update(state) {
      lastState = state;
      const schedule = state.schedule && state.schedule.ok ? state.schedule.schedule : null;
      const targeted = targetedOf(state.cues);
      to.update(state);
      presets.update(schedule, state);
      entries.show(messageLines(root, schedule, targeted, state.clients));
      const chosen = to.targets();
      const shownForAll = Boolean(schedule && schedule.message.visible && schedule.message.text.trim());
      hideButton.disabled = chosen.length
        ? !targeted.messages.some((entry) => chosen.indexOf(entry.to) >= 0)
        : !shownForAll;
      const message = schedule ? schedule.message : null;
      if (!input.value && message && message.text && document.activeElement !== input) input.value = message.text;
    },
  };
  return card;
}
