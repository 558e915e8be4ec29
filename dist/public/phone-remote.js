// The Live tab on a phone: what runs now and next, the time left, and the show's big buttons.
// The page's stylesheet shows it on a phone only, upright or held sideways, in place of the
// transport's own. The message and blackout buttons show what this display shows: pressed,
// they end it here; else they start it on every display.

import { h, setText, setHidden, setAttr, emit } from './dom.js';
import { formatClock } from './format.js';
import { mainDigits } from './display-view.js';
import { showLateness, transportView } from './transport.js';
import { latenessOf } from './lateness.js';

const MINUTE = 60000;

export function createPhoneRemote(root) {
  const act = (type, detail) => () => emit(root, type, detail);
  const run = (name, value) => act('run', { name, value });
  const big = (text, props) => h('button', { type: 'button', ...props }, text);

  const label = h('span', { class: 'rm-label' });
  const holdMark = h('span', { class: 'hold-mark', hidden: true }, 'HOLD');
  const late = h('span', { class: 'rm-late', 'data-test': 'remote-lateness' });
  const eventTitle = h('span', { class: 'rm-event', 'data-test': 'remote-event' });
  const title = h('div', { class: 'rm-title', 'data-test': 'remote-title' });
  const digits = h('div', { class: 'rm-digits', 'data-test': 'remote-digits' });
  const next = h('div', { class: 'rm-next', 'data-test': 'remote-next' });
  const now = h(
    'div',
    { class: 'rm-now' },
    h('div', { class: 'rm-head' }, label, holdMark, late, eventTitle),
    title,
    digits,
    next,
  );

  const hold = big('Hold', {
    class: 'rm-hold',
    'data-test': 'remote-hold',
    onclick: () => emit(root, 'run', { name: hold.dataset.action }),
  });
  const go = big('GO', { class: 'primary rm-go', 'aria-label': 'Go', 'data-test': 'remote-go', onclick: run('go') });
  const steps = [
    [-MINUTE, '\u22121 min', '1 minute less', 'minus-1m'],
    [MINUTE, '+1 min', '1 minute more', 'plus-1m'],
    [5 * MINUTE, '+5 min', '5 minutes more', 'plus-5m'],
  ].map(([ms, text, what, name]) =>
    big(text, {
      class: 'rm-step',
      title: what,
      'data-test': `remote-add-${name}`,
      onclick: run('add-time', ms),
    }),
  );
  const cueButton = (kind) =>
    big('', {
      class: `rm-${kind}`,
      'data-test': `remote-${kind}`,
      onclick: (e) => emit(root, e.currentTarget.dataset.action),
    });
  const message = cueButton('message');
  const blackout = cueButton('blackout');

  root.append(
    h(
      'div',
      { class: 'card remote', 'data-test': 'remote' },
      now,
      h('div', { class: 'rm-transport' }, hold, go),
      h('div', { class: 'rm-steps-head small muted', id: 'rm-steps-label' }, 'Time for the speaker'),
      h('div', { class: 'rm-steps', role: 'group', 'aria-labelledby': 'rm-steps-label' }, steps),
      h('div', { class: 'rm-cues' }, message, blackout),
    ),
  );

  return {
    update(state) {
      const schedule = state.schedule?.ok ? state.schedule.schedule : null;
      const t = state.timing;
      const items = schedule?.items ?? [];
      const view = transportView(state);
      const { current } = view;
      setText(label, view.nowLabel);
      setText(eventTitle, schedule?.title ?? '');
      setText(title, current ? current.title || 'Untitled' : '');
      setText(digits, mainDigits(t) ?? (state.wall === null ? '' : formatClock(state.wall)));
      const nextItem = t && t.nextIndex >= 0 ? items[t.nextIndex] : null;
      setText(next, nextItem ? `Next: ${nextItem.title || 'Untitled'}` : current ? 'Last item' : '');
      setHidden(holdMark, !view.held);
      showLateness(late, latenessOf(t));
      now.classList.toggle('is-held', view.held);
      now.dataset.level = t?.level ?? 'idle';

      hold.dataset.action = view.holdAction;
      setText(hold, view.resumes ? '\u25B6 Resume' : 'Hold');
      hold.classList.toggle('is-held', view.resumes);
      setAttr(hold, 'aria-label', view.resumes ? 'Resume' : 'Hold');
      hold.disabled = !view.canHold;
      go.disabled = !view.canGo;
      for (const step of steps) step.disabled = !view.running;

      const shown = state.shownCues.message !== null;
      setText(message, shown ? 'Hide message' : 'Show message');
      message.classList.toggle('is-on', shown);
      setAttr(message, 'aria-pressed', String(shown));
      message.dataset.action = shown ? 'message-end-here' : 'message-toggle';
      message.disabled = !shown && !(schedule && schedule.message.text.trim());
      const dark = state.shownCues.blackout;
      setText(blackout, dark ? 'Blackout ON' : 'Blackout');
      blackout.classList.toggle('is-on', dark);
      setAttr(blackout, 'aria-pressed', String(dark));
      blackout.dataset.action = dark ? 'blackout-end-here' : 'blackout-toggle';
      blackout.disabled = !schedule;
    },
  };
}
