// The live cues: how late the schedule runs, the warning time, the message to the presenter,
// the blackout, and the shared clock.

import { h, setText, setHidden, setFieldValue, emit } from './dom.js';
import { formatClock, formatOffset, formatSignedMinutes, formatTimeOfDay } from './format.js';
import { SHORTCUTS } from './shortcuts.js';
import { createTransport } from './transport.js';
import { createTimerControls } from './timer-controls.js';
import { createMessageCard } from './message-card.js';
import { createBlackoutCard } from './blackout-card.js';
import { createPhoneRemote } from './phone-remote.js';
import { pendingValues } from './pending-values.js';

export function createLiveControls(root) {
  const act = (type, detail) => () => emit(root, type, detail);
  const button = (text, type, detail, extra = {}) =>
    h('button', { type: 'button', onclick: act(type, detail), ...extra }, text);

  // Offset
  const offsetValue = h('div', { class: 'big-value', 'data-test': 'offset-value' });
  const offsetText = h('div', { class: 'muted' });
  const offsetSection = h(
    'div',
    { class: 'card' },
    h('h3', { id: 'offset-label' }, 'Schedule offset'),
    h(
      'div',
      { class: 'offset-row', role: 'group', 'aria-labelledby': 'offset-label' },
      button('\u22125', 'offset-add', { minutes: -5 }, { class: 'step', title: '5 minutes earlier' }),
      button(
        '\u22121',
        'offset-add',
        { minutes: -1 },
        { class: 'step', title: '1 minute earlier', 'data-test': 'offset-minus-1' },
      ),
      offsetValue,
      button(
        '+1',
        'offset-add',
        { minutes: 1 },
        { class: 'step', title: '1 minute later', 'data-test': 'offset-plus-1' },
      ),
      button(
        '+5',
        'offset-add',
        { minutes: 5 },
        { class: 'step', title: '5 minutes later', 'data-test': 'offset-plus-5' },
      ),
    ),
    h(
      'div',
      { class: 'row-between' },
      offsetText,
      button('Reset', 'offset-reset', {}, { class: 'quiet-button', 'data-test': 'offset-reset' }),
    ),
  );

  // Warning time
  const warnInput = h('input', {
    type: 'number',
    min: '0',
    max: '240',
    step: '1',
    inputmode: 'numeric',
    class: 'num-input',
    'aria-label': 'Warning time in minutes',
    'data-test': 'warn-input',
    onchange: (e) => {
      const minutes = Number(e.target.value);
      if (e.target.value !== '' && Number.isFinite(minutes) && minutes >= 0) setWarn(minutes);
    },
    onkeydown: (e) => {
      if (e.key === 'Enter') e.target.blur();
    },
  });
  let warnMin = 0;
  const pendingWarn = pendingValues();
  function setWarn(minutes) {
    pendingWarn.sent('warn', minutes);
    emit(root, 'warn-set', { minutes });
  }
  const warnSection = h(
    'div',
    { class: 'card' },
    h('h3', {}, 'Warning'),
    h(
      'div',
      { class: 'warn-row' },
      h('span', {}, 'Warn'),
      h(
        'button',
        {
          type: 'button',
          class: 'step small',
          'aria-label': 'One minute less',
          onclick: () => setWarn(Math.max(0, warnMin - 1)),
        },
        '\u2212',
      ),
      warnInput,
      h(
        'button',
        { type: 'button', class: 'step small', 'aria-label': 'One minute more', onclick: () => setWarn(warnMin + 1) },
        '+',
      ),
      h('span', {}, 'min before an item ends'),
    ),
  );

  const messageCard = createMessageCard(root);
  const blackoutCard = createBlackoutCard(root);

  // Clock
  const sharedTime = h('div', { class: 'big-value small', 'data-test': 'shared-time' });
  const deviceTime = h('div', { class: 'muted', 'data-test': 'device-time' });
  const clockSection = h(
    'div',
    { class: 'card' },
    h('h3', {}, 'Shared clock'),
    h('div', { class: 'row-between' }, sharedTime, deviceTime),
    h(
      'div',
      { class: 'button-row wrap' },
      button('Set to this device\u2019s time', 'clock-sync', {}, { 'data-test': 'clock-sync' }),
      button('Resend time to all displays', 'clock-resend', {}, { class: 'quiet-button' }),
    ),
  );

  const keys = h(
    'details',
    { class: 'card keys' },
    h('summary', {}, 'Keyboard shortcuts'),
    h(
      'dl',
      {},
      SHORTCUTS.flatMap((s) => [h('dt', {}, s.keys), h('dd', {}, s.what)]),
    ),
  );

  const remote = createPhoneRemote(root);
  const transport = createTransport(root);
  const timer = createTimerControls(root);
  root.append(offsetSection, warnSection, messageCard.el, blackoutCard.el, clockSection, keys);

  return {
    update(state) {
      remote.update(state);
      transport.update(state);
      timer.update(state);
      setText(offsetValue, formatSignedMinutes(state.offsetMin));
      offsetValue.classList.toggle('is-late', state.offsetMin > 0);
      offsetValue.classList.toggle('is-early', state.offsetMin < 0);
      const end = state.timing?.end;
      setText(
        offsetText,
        state.timing?.mode === 'cue'
          ? `${formatOffset(state.offsetMin)} \u00b7 applies when the show is back on the clock`
          : `${formatOffset(state.offsetMin)}${end ? ` \u00b7 show ends ${formatTimeOfDay(end.projected)}` : ''}`,
      );

      warnMin = pendingWarn.shown('warn', state.warnMin);
      setFieldValue(warnInput, warnMin);

      messageCard.update(state);
      blackoutCard.update(state);

      setHidden(clockSection, state.now === null);
      if (state.now !== null) {
        setText(sharedTime, formatClock(state.wall));
        const diff = (state.deviceNow - state.now) / 1000;
        setText(
          deviceTime,
          Math.abs(diff) < 0.5
            ? 'This device agrees'
            : `This device is ${Math.abs(diff) < 60 ? `${Math.abs(diff).toFixed(1)} s` : `${Math.round(Math.abs(diff) / 60)} min`} ${diff > 0 ? 'ahead' : 'behind'}`,
        );
      }
    },
  };
}
