// The ad-hoc timer on the operator's Live tab: a countdown of minutes and seconds, a countdown
// to a time of day, or a stopwatch, each with a label, on the stage or backstage only, on
// every display or on some.

import { h, setText, setHidden, emit } from './dom.js';
import { formatDuration, formatTimeOfDay } from './format.js';
import { mainDigits } from './display-view.js';
import { parseStart } from './schedule.js';
import { timerParameters } from './show-actions.js';
import { createTargetPicker } from './target-picker.js';
import { targetsText } from './target-names.js';

const KINDS = [
  ['down', 'Count down'],
  ['until', 'Until a time'],
  ['up', 'Count up'],
];

/** "5", "5:30", "1:05:00" -> ms; null for anything else. */
export function parseSpan(text) {
  const m = /^\s*(\d{1,3})(?::(\d{1,2}))?(?::(\d{1,2}))?\s*$/.exec(String(text ?? ''));
  if (!m) return null;
  const parts = [m[1], m[2], m[3]].filter((p) => p !== undefined).map(Number);
  if (parts.slice(1).some((n) => n > 59)) return null;
  const [a, b = 0, c = 0] = parts;
  const seconds = parts.length === 3 ? (a * 60 + b) * 60 + c : a * 60 + b;
  return seconds > 0 ? seconds * 1000 : null;
}

/** The control API's parameters of a timer request for targets; seconds: the time of day of a
 *  timer until then. */

export function createTimerControls(root) {
  const act = (name, value) => emit(root, 'run', { name, value });
  const kindInputs = KINDS.map(([kind, text], i) => {
    const input = h('input', {
      type: 'radio',
      name: 'timer-kind',
      value: kind,
      checked: i === 0,
      onchange: () => showFields(),
    });
    return { kind, input, label: h('label', { class: 'seg' }, input, h('span', {}, text)) };
  });
  const span = h('input', {
    placeholder: 'MM:SS',
    value: '5:00',
    inputmode: 'numeric',
    autocomplete: 'off',
    'aria-label': 'Minutes and seconds',
    'data-test': 'timer-span',
  });
  const time = h('input', {
    placeholder: 'HH:MM',
    inputmode: 'numeric',
    autocomplete: 'off',
    'aria-label': 'Time of day',
    'data-test': 'timer-time',
    hidden: true,
  });
  const label = h('input', {
    placeholder: 'Label (optional), e.g. Doors',
    autocomplete: 'off',
    'aria-label': 'Label',
    'data-test': 'timer-label',
  });
  const backstageOnly = h('input', { type: 'checkbox', 'data-test': 'timer-backstage' });
  const to = createTargetPicker({ name: 'The timer goes to', testName: 'timer' });
  const error = h('div', { class: 'form-error', role: 'alert' });
  const form = h(
    'form',
    {
      class: 'timer-form',
      novalidate: true,
      onsubmit: (e) => {
        e.preventDefault();
        start();
      },
    },
    h(
      'div',
      { class: 'segments', role: 'radiogroup', 'aria-label': 'Kind of timer' },
      kindInputs.map((k) => k.label),
    ),
    h('div', { class: 'timer-fields' }, span, time, label),
    to.el,
    h(
      'div',
      { class: 'row-between' },
      h('label', { class: 'switch' }, backstageOnly, h('span', {}, 'Backstage only')),
      h('button', { type: 'submit', class: 'primary', 'data-test': 'timer-start-new' }, 'Start timer'),
    ),
    error,
  );

  function kind() {
    return kindInputs.find((k) => k.input.checked).kind;
  }
  function showFields() {
    setHidden(span, kind() !== 'down');
    setHidden(time, kind() !== 'until');
    setText(error, '');
  }
  function start() {
    const request = { kind: kind(), label: label.value.trim(), show: backstageOnly.checked ? 'backstage' : 'stage' };
    let seconds = null;
    if (request.kind === 'down') {
      request.lengthMs = parseSpan(span.value);
      if (request.lengthMs === null) {
        setText(error, 'Give the time as minutes, or MM:SS.');
        return;
      }
    } else if (request.kind === 'until') {
      seconds = parseStart(time.value);
      if (seconds === null) {
        setText(error, 'Give the time of day as HH:MM.');
        return;
      }
    }
    setText(error, '');
    emit(root, 'show-action', { action: 'timer', parameters: timerParameters(request, seconds, to.targets()) });
  }

  // The timer that runs.
  const digits = h('span', { class: 'tp-digits', 'data-test': 'timer-digits' });
  const title = h('span', { class: 'tp-now-title' });
  const detail = h('span', { class: 'tp-times' });
  const holdMark = h('span', { class: 'hold-mark', hidden: true }, 'HOLD');
  const startButton = h('button', {
    type: 'button',
    'data-test': 'timer-toggle',
    onclick: () => act(startButton.dataset.action),
  });
  const reset = h('button', { type: 'button', 'data-test': 'timer-reset', onclick: () => act('timer-reset') }, 'Reset');
  const dismiss = h(
    'button',
    { type: 'button', class: 'quiet-button', 'data-test': 'timer-dismiss', onclick: () => act('timer-dismiss') },
    'Dismiss',
  );
  const where = h('button', {
    type: 'button',
    class: 'quiet-button',
    'data-test': 'timer-where',
    onclick: () => act('timer-show', where.dataset.show),
  });
  const running = h(
    'div',
    { class: 'timer-running' },
    h('div', { class: 'tp-now' }, h('div', { class: 'tp-now-text' }, h('div', {}, title, holdMark), detail), digits),
    h('div', { class: 'button-row wrap' }, startButton, reset, dismiss, where),
  );

  root.append(h('div', { class: 'card timer-card', 'data-test': 'timer' }, h('h3', {}, 'Timer'), running, form));

  return {
    update(state) {
      to.update(state);
      const t = state.runTimer;
      setHidden(form, Boolean(t));
      setHidden(running, !t);
      if (!t) return;
      setText(title, t.label || KINDS.find(([k]) => k === t.kind)[1]);
      setText(digits, mainDigits(t) ?? formatDuration(0));
      running.querySelector('.tp-now').dataset.level = t.level;
      setHidden(holdMark, !t.held);
      const ready = !t.running && !t.held;
      startButton.dataset.action = t.running ? 'timer-hold' : 'timer-start';
      setText(startButton, t.running ? 'Hold' : t.held ? 'Resume' : 'Start');
      startButton.className = t.running ? '' : 'primary';
      const run = state.schedule?.ok ? state.schedule.schedule.run : null;
      const show = t.show === 'stage' ? 'on the stage' : 'backstage only';
      const forWhom = t.to.length ? ` \u00b7 for ${targetsText(t.to, state.clients)}` : '';
      const what =
        t.kind === 'until'
          ? `until ${formatTimeOfDay(t.untilWall)}`
          : t.kind === 'down'
            ? `of ${formatDuration(run?.timer?.lengthMs ?? 0)}`
            : 'stopwatch';
      setText(detail, `${what} \u00b7 ${ready ? 'ready' : t.held ? 'held' : 'running'} \u00b7 ${show}${forWhom}`);
      where.dataset.show = t.show === 'stage' ? 'backstage' : 'stage';
      setText(where, t.show === 'stage' ? 'Backstage only' : 'Show on stage');
    },
  };
}
