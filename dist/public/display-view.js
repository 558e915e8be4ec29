// The display view: the countdown of the current item, filling the screen.

import { h, setText, setHidden, setData, lineFitter, setProgress } from './dom.js';
import { formatClock, formatDuration, formatOffset, formatSpan, formatTimeOfDay } from './format.js';

/** The big digits for a timing state, e.g. "12:34" or "+01:05"; null when there are none. */
export function mainDigits(timing) {
  if (!timing || !timing.main) return null;
  const digits = formatDuration(timing.main.ms, timing.main.direction);
  return timing.level === 'overtime' ? `+${digits}` : digits;
}

const TIMER_LABELS = { down: 'Countdown', until: 'Countdown', up: 'Stopwatch' };

/** What the view says about an ad-hoc timer. */
export function describeTimer(timer, wall) {
  const caption = timer.kind === 'until' ? `until ${formatTimeOfDay(timer.untilWall)}`
    : timer.level === 'overtime' ? 'over time'
      : timer.kind === 'down' ? `of ${formatDuration(timer.lengthMs)}` : `since ${formatClock(wall - timer.main.ms, false)}`;
  return { label: timer.held ? 'On hold' : TIMER_LABELS[timer.kind], title: timer.label || '', speaker: '', caption };
}

/** What the view says about the state: label, title, speaker, caption under the digits. */
export function describeTiming(timing, items, wall) {
  const text = describePhase(timing, items, wall);
  return timing.held ? { ...text, label: 'On hold' } : text;
}

function describePhase(timing, items, wall) {
  const item = timing.index >= 0 ? items[timing.index] : null;
  const row = timing.index >= 0 ? timing.rows[timing.index] : null;
  switch (timing.phase) {
    case 'empty':
      return { label: 'Marvolt', title: 'No schedule yet', speaker: '', caption: 'Time of day' };
    case 'before':
      return {
        label: 'Starts in', title: items[0].title || 'Untitled', speaker: items[0].speaker,
        caption: `at ${formatTimeOfDay(timing.rows[0].projectedStart)}`,
      };
    case 'running':
      return {
        label: 'Now', title: item.title || 'Untitled', speaker: item.speaker,
        caption: row.projectedEnd === null
          ? `running since ${formatTimeOfDay(row.projectedStart)}`
          : `${timing.held ? 'held \u00b7 ' : ''}until ${formatTimeOfDay(row.projectedEnd)}`,
      };
    case 'overtime':
      return {
        label: 'Overtime', title: item.title || 'Untitled', speaker: item.speaker,
        caption: `${timing.mode === 'cue' ? 'due to end' : 'planned to end'} at ${formatTimeOfDay(row.projectedEnd)}`,
      };
    default:
      return {
        label: 'Finished', title: 'End of schedule', speaker: '',
        caption: timing.main ? `over time since ${formatTimeOfDay(row.projectedEnd)}`
          : `ended at ${formatTimeOfDay(row.projectedEnd)} \u00b7 now ${formatClock(wall, false)}`,
      };
  }
}

function firstRunHint() {
  return matchMedia('(pointer: coarse)').matches
    ? 'Tap the screen and choose Operator to make the schedule.'
    : 'Press O, or move the mouse and choose Operator, to make the schedule.';
}

export function createDisplayView(root) {
  const label = h('div', { class: 'dv-label' });
  const title = h('h1', { class: 'dv-title' });
  const speaker = h('div', { class: 'dv-speaker' });
  const clock = h('div', { class: 'dv-clock', 'data-test': 'clock' });
  const holdMark = h('div', { class: 'hold-mark dv-hold', 'data-test': 'hold-mark', hidden: true }, 'HOLD');
  const digits = h('div', { class: 'dv-digits', 'data-test': 'digits' });
  const digitsBox = h('div', { class: 'dv-digits-box' }, digits);
  const caption = h('div', { class: 'dv-caption' });
  const center = h('div', { class: 'dv-center' }, digitsBox, caption);
  const bar = h('div', { class: 'dv-bar' });
  const progress = h('div', { class: 'dv-progress' }, bar);
  const nextTitle = h('span', { class: 'dv-next-title' });
  const nextTime = h('span', { class: 'dv-next-time' });
  const next = h('div', { class: 'dv-next' }, h('span', { class: 'dv-next-label' }, 'Next'), nextTitle, nextTime);
  const offset = h('div', { class: 'dv-offset' });
  const firstRun = h('p', { class: 'dv-first-run', 'data-test': 'first-run', hidden: true });
  const problemTitle = h('h2', {}, '');
  const problemText = h('p', { class: 'problem-detail' });
  const problemHint = h('p', { class: 'problem-hint' });
  const problem = h('div', { class: 'problem', role: 'alert', hidden: true, 'data-test': 'problem' },
    h('div', { class: 'problem-icon', 'aria-hidden': 'true' }, '!'), problemTitle, problemText, problemHint);
  const main = h('div', { class: 'dv-main' },
    h('header', { class: 'dv-head' }, h('div', { class: 'dv-now' }, label, title, speaker), holdMark, clock),
    center, progress,
    h('footer', { class: 'dv-foot' }, next, offset, firstRun));
  root.append(main, problem);
  const fitDigits = lineFitter(digits, center, { fill: 0.97, reserve: caption });

  function showProblem(heading, detail, hint) {
    setHidden(main, true);
    setHidden(problem, false);
    setText(problemTitle, heading);
    setText(problemText, detail);
    setText(problemHint, hint);
  }

  return {
    update(state) {
      setHidden(root, state.view !== 'display');
      if (state.view !== 'display') return;
      if (state.wall === null) {
        showProblem('Connecting\u2026', 'Waiting for the Marvolt server.', '');
        problem.classList.add('quiet');
        return;
      }
      problem.classList.remove('quiet');
      if (state.schedule && !state.schedule.ok) {
        showProblem('This schedule can\u2019t be read', state.schedule.error,
          state.self.disableAdmin ? 'Ask the operator to fix or replace it.'
            : 'Open the operator controls (press O) to fix or replace it.');
        return;
      }
      setHidden(main, false);
      setHidden(problem, true);

      const { wall } = state;
      const timer = state.timer?.show === 'stage' ? state.timer : null;
      const timing = timer ?? state.timing;
      const items = state.schedule?.ok ? state.schedule.schedule.items : [];
      const text = timer ? describeTimer(timer, wall)
        : timing ? describeTiming(timing, items, wall) : describeTiming({ phase: 'empty' }, [], wall);
      setData(root, 'held', String(Boolean(timing?.held)));
      setHidden(holdMark, !timing?.held);
      setData(root, 'level', timing ? timing.level : 'idle');
      setData(root, 'phase', timing ? timing.phase : 'empty');
      setData(root, 'mode', state.timing?.mode ?? 'clock');
      setText(label, text.label);
      setText(title, text.title);
      setText(speaker, text.speaker);
      setHidden(speaker, !text.speaker);
      setHidden(title, !text.title);
      setText(caption, text.caption);

      const big = mainDigits(timing) ?? formatClock(wall);
      setText(digits, big);
      digits.classList.toggle('is-clock', !mainDigits(timing));
      fitDigits();

      const showClock = state.self.showClock && mainDigits(timing) !== null;
      setHidden(clock, !showClock);
      if (showClock) setText(clock, formatClock(wall));

      setHidden(progress, !timing || timing.progress === null);
      if (timing && timing.progress !== null) setProgress(bar, timing.progress);

      const show = state.timing;
      const nextItem = show && show.nextIndex >= 0 && show.phase !== 'before' ? items[show.nextIndex] : null;
      const afterFirst = show && show.phase === 'before' && items.length > 1 ? 1 : -1;
      const shown = nextItem ? show.nextIndex : afterFirst;
      setHidden(next, shown < 0);
      if (shown >= 0) {
        const row = show.rows[shown];
        setText(nextTitle, items[shown].title || 'Untitled');
        const until = row.projectedStart - wall;
        setText(nextTime, `${formatTimeOfDay(row.projectedStart)}${until > 0 ? ` \u00b7 in ${formatSpan(until)}` : ''}`);
      }
      setText(offset, state.offsetMin ? formatOffset(state.offsetMin) : '');
      offset.classList.toggle('is-early', state.offsetMin < 0);
      setHidden(offset, !state.offsetMin || !state.timing || state.timing.phase === 'empty' || state.timing.mode === 'cue');

      // The first run: nothing to count down yet, and the way to the schedule is not obvious.
      const empty = state.schedule?.ok && items.length === 0 && !timer;
      setHidden(firstRun, !empty || state.self.disableAdmin || state.ui.panel);
      if (empty) setText(firstRun, firstRunHint());
    },
  };
}
