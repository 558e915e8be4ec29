// The show's transport on the operator's Live tab: GO, hold and resume, previous, time for the
// running item, back to the clock, and what runs now and next.

import { h, setText, setHidden, emit } from './dom.js';
import { formatClock, formatTimeOfDay } from './format.js';
import { mainDigits } from './display-view.js';
import { latenessOf } from './lateness.js';
import { wordingFor } from './wording.js';

const STEPS = [
  [-300000, '\u22125 min', '5 minutes less'],
  [-60000, '\u22121 min', '1 minute less'],
  [-10000, '\u221210 s', '10 seconds less'],
  [10000, '+10 s', '10 seconds more'],
  [60000, '+1 min', '1 minute more'],
  [300000, '+5 min', '5 minutes more'],
];

const testName = (ms) =>
  `add-${ms < 0 ? 'minus' : 'plus'}-${Math.abs(ms) >= 60000 ? `${Math.abs(ms) / 60000}m` : `${Math.abs(ms) / 1000}s`}`;

/**
 * What the transport's controls show and allow, from the page's state: the running item,
 * the "now" label, whether Hold resumes (the item's or, with none running, the timer's hold),
 * the action it sends, and whether Hold and GO can act.
 */
export function transportView(state) {
  const t = state.timing;
  const items = state.schedule?.ok ? state.schedule.schedule.items : [];
  const current = t && t.index >= 0 && t.phase !== 'ended' ? items[t.index] : null;
  const running = Boolean(current);
  const held = Boolean(t?.held);
  const timerHeld = !running && Boolean(state.runTimer && state.runTimer.held);
  return {
    current,
    running,
    held,
    nowLabel:
      !t || t.phase === 'empty'
        ? 'No items'
        : t.phase === 'before'
          ? 'Before the show'
          : t.phase === 'ended'
            ? 'Show ended'
            : t.phase === 'overtime'
              ? 'Overtime'
              : 'Now',
    resumes: held || timerHeld,
    holdAction: running ? (held ? 'resume' : 'hold') : 'hold-toggle',
    canHold: running || Boolean(state.runTimer && state.runTimer.running) || timerHeld,
    canGo: Boolean(
      t && items.length && (t.phase === 'before' || running || (t.mode === 'clock' && t.phase === 'ended' && t.main)),
    ),
  };
}

export function createTransport(root) {
  // A button clicked with the mouse gives the focus back, so that the keys work on.
  const run = (name, value) => (e) => {
    emit(root, 'run', { name, value });
    if (e.detail > 0) e.currentTarget.blur();
  };
  const transportButton = (text, label, name, extra = {}) =>
    h('button', { type: 'button', 'aria-label': label, onclick: run(name), ...extra }, text);

  const mode = h('span', { class: 'tp-mode', 'data-test': 'run-mode' });
  const late = h('span', { class: 'tp-late', 'data-test': 'lateness' });
  const problemText = h('span', {});
  const problem = h(
    'div',
    { class: 'tp-problem', role: 'alert', 'data-test': 'run-problem', hidden: true },
    problemText,
  );
  const nowLabel = h('span', { class: 'tp-now-label' });
  const nowTitle = h('span', { class: 'tp-now-title', 'data-test': 'transport-title' });
  const nowDigits = h('span', { class: 'tp-digits', 'data-test': 'transport-digits' });
  const nowTimes = h('span', { class: 'tp-times' });
  const holdMark = h('span', { class: 'hold-mark', hidden: true }, 'HOLD');
  const nowBox = h(
    'div',
    { class: 'tp-now' },
    h('div', { class: 'tp-now-text' }, h('div', {}, nowLabel, holdMark), nowTitle, nowTimes),
    nowDigits,
  );

  const previous = transportButton('\u25C0 Previous', 'Previous', 'previous', {
    class: 'tp-previous',
    'aria-keyshortcuts': 'P',
    'data-test': 'previous',
  });
  const hold = h('button', {
    type: 'button',
    class: 'tp-hold',
    'aria-keyshortcuts': 'H',
    'data-test': 'hold',
    onclick: (e) => run(hold.dataset.action)(e),
  });
  const go = transportButton('GO', 'Go', 'go', {
    class: 'primary tp-go',
    'aria-keyshortcuts': 'Space',
    'data-test': 'go',
  });
  const nextText = h('div', { class: 'tp-next muted', 'data-test': 'transport-next' });
  const steps = STEPS.map(([ms, text, label]) =>
    h(
      'button',
      {
        type: 'button',
        class: 'step tp-step',
        title: label,
        'data-test': testName(ms),
        onclick: (e) => run('add-time', ms)(e),
      },
      text,
    ),
  );
  const added = h('span', { class: 'muted small', 'data-test': 'added' });
  const back = transportButton('Back to clock', 'Back to clock', 'back-to-clock', {
    class: 'quiet-button',
    'data-test': 'back-to-clock',
  });
  const backText = h('span', { class: 'muted small' });
  // The server keeps the running states before the last actions: each Undo goes one back.
  const undo = transportButton('Undo', 'Undo the last show action', 'undo', {
    class: 'quiet-button',
    'data-test': 'show-undo',
  });

  root.append(
    h(
      'div',
      { class: 'card transport', 'data-test': 'transport' },
      h('div', { class: 'row-between' }, h('h3', {}, 'Show'), h('div', { class: 'tp-state' }, mode, late)),
      problem,
      nowBox,
      h('div', { class: 'tp-buttons' }, previous, hold, go),
      nextText,
      h(
        'div',
        { class: 'tp-steps-head' },
        h('span', { class: 'small', id: 'tp-steps-label' }, 'Time for the running item'),
        added,
      ),
      h('div', { class: 'tp-steps', role: 'group', 'aria-labelledby': 'tp-steps-label' }, steps),
      h('div', { class: 'row-between' }, backText, h('div', { class: 'tp-undo-back' }, undo, back)),
    ),
  );

  return {
    update(state) {
      const schedule = state.schedule?.ok ? state.schedule.schedule : null;
      const t = state.timing;
      const items = schedule?.items ?? [];
      const cue = t?.mode === 'cue';
      setText(mode, cue ? 'Cue' : 'Clock');
      mode.classList.toggle('is-cue', cue);
      showLateness(late, latenessOf(t));
      setHidden(problem, !state.runProblem);
      setText(
        problemText,
        state.runProblem
          ? `${state.runProblem} The displays follow the clock until you press Back to clock or GO.`
          : '',
      );

      const view = transportView(state);
      const { current, running } = view;
      const row = current ? t.rows[t.index] : null;
      setText(nowLabel, view.nowLabel);
      setText(
        nowTitle,
        current ? current.title || 'Untitled' : t?.phase === 'before' ? `First: ${items[0].title || 'Untitled'}` : '',
      );
      setText(nowDigits, mainDigits(t) ?? (state.wall === null ? '' : formatClock(state.wall)));
      setHidden(holdMark, !view.held);
      nowBox.classList.toggle('is-held', view.held);
      nowBox.dataset.level = t?.level ?? 'idle';
      setText(
        nowTimes,
        row
          ? `${row.actualStart !== null ? 'started' : 'from'} ${formatTimeOfDay(row.projectedStart)}` +
              `${row.projectedEnd !== null ? ` \u00b7 ends ${formatTimeOfDay(row.projectedEnd)}` : ''}` +
              ` \u00b7 planned ${formatTimeOfDay(row.plannedStart)}`
          : '',
      );

      hold.dataset.action = view.holdAction;
      setText(hold, view.resumes ? '\u25B6 Resume' : 'Hold');
      hold.setAttribute('aria-label', view.resumes ? 'Resume' : 'Hold');
      hold.classList.toggle('is-held', view.resumes);
      hold.disabled = !view.canHold;
      go.disabled = !view.canGo;
      previous.disabled = !t || !items.length || t.phase === 'before' || t.phase === 'empty';
      const nextItem = t && t.nextIndex >= 0 ? items[t.nextIndex] : null;
      setText(
        nextText,
        nextItem
          ? `GO starts \u201c${nextItem.title || 'Untitled'}\u201d now${t.phase === 'before' ? '' : `, planned ${formatTimeOfDay(t.rows[t.nextIndex].plannedStart)}`}.`
          : running
            ? 'GO ends the show: this is the last item.'
            : '',
      );
      for (const step of steps) step.disabled = !running;
      const addedMs = cue ? schedule.run.addedMs : 0;
      setText(
        added,
        addedMs && t.rows[t.index]?.status === 'current'
          ? `${addedMs > 0 ? '+' : '\u2212'}${formatStep(Math.abs(addedMs))} given`
          : '',
      );
      back.disabled = !cue && !state.runProblem;
      setText(
        backText,
        cue
          ? 'Items run by hand: each from its GO, for its duration.'
          : 'Items start at their planned times, with the offset.',
      );
    },
  };
}

/** How late the show runs, in the operator page's words (English), as every display says it. */
export function showLateness(el, reading) {
  setText(el, reading ? wordingFor().lateness(reading) : '');
  el.classList.toggle('is-late', reading?.status === 'late');
  el.classList.toggle('is-early', reading?.status === 'early');
}

function formatStep(ms) {
  const s = Math.round(ms / 1000);
  return s % 60 ? `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')} min` : `${s / 60} min`;
}
