// The display view: the countdown of the current item, filling the screen.

import { h, setText, setHidden, setData, lineFitter, setProgress } from './dom.js';
import { formatDuration } from './format.js';
import { wordingFor } from './wording.js';
import { canOperate } from './operator-access.js';
import { latenessOf } from './lateness.js';

/** The big digits for a timing state, e.g. "12:34" or "+01:05"; null when there are none. */
export function mainDigits(timing) {
  if (!timing || !timing.main) return null;
  const digits = formatDuration(timing.main.ms, timing.main.direction);
  return timing.level === 'overtime' ? `+${digits}` : digits;
}

const TIMER_LABELS = { down: 'countdown', until: 'countdown', up: 'stopwatch' };

/** What the view says about an ad-hoc timer, in the display's wording (wording.js). */
export function describeTimer(timer, wall, w = wordingFor()) {
  const caption =
    timer.kind === 'until'
      ? w.t('untilTime', { time: w.time(timer.untilWall) })
      : timer.level === 'overtime'
        ? w.t('overTime')
        : timer.kind === 'down'
          ? w.t('ofLength', { length: formatDuration(timer.lengthMs) })
          : w.t('since', { time: w.clock(wall - timer.main.ms, false) });
  return {
    label: w.t(timer.held ? 'onHold' : TIMER_LABELS[timer.kind]),
    title: timer.label || '',
    speaker: '',
    caption,
  };
}

/** What the view says about the state: label, title, speaker, caption under the digits. */
export function describeTiming(timing, items, wall, w = wordingFor()) {
  const text = describePhase(timing, items, wall, w);
  return timing.held ? Object.assign({}, text, { label: w.t('onHold') }) : text;
}

function describePhase(timing, items, wall, w) {
  const item = timing.index >= 0 ? items[timing.index] : null;
  const row = timing.index >= 0 ? timing.rows[timing.index] : null;
  const untitled = w.t('untitled');
  switch (timing.phase) {
    case 'empty':
      return { label: 'Marvolt', title: w.t('noSchedule'), speaker: '', caption: w.t('timeOfDay') };
    case 'before':
      return {
        label: w.t('startsIn'),
        title: items[0].title || untitled,
        speaker: items[0].speaker,
        caption: w.t('atTime', { time: w.time(timing.rows[0].projectedStart) }),
      };
    case 'running':
      return {
        label: w.t('now'),
        title: item.title || untitled,
        speaker: item.speaker,
        caption:
          row.projectedEnd === null
            ? w.t('runningSince', { time: w.time(row.projectedStart) })
            : w.t(timing.held ? 'heldUntil' : 'untilTime', { time: w.time(row.projectedEnd) }),
      };
    case 'overtime':
      return {
        label: w.t('overtime'),
        title: item.title || untitled,
        speaker: item.speaker,
        caption: w.t(timing.mode === 'cue' ? 'dueToEnd' : 'plannedToEnd', { time: w.time(row.projectedEnd) }),
      };
    default:
      return {
        label: w.t('finished'),
        title: w.t('endOfSchedule'),
        speaker: '',
        caption: timing.main
          ? w.t('overTimeSince', { time: w.time(row.projectedEnd) })
          : w.t('endedAt', { time: w.time(row.projectedEnd), now: w.clock(wall, false) }),
      };
  }
}

function firstRunHint(w) {
  return w.t(matchMedia('(pointer: coarse)').matches ? 'firstRunTouch' : 'firstRunMouse');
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
  const nextLabel = h('span', { class: 'dv-next-label' });
  const next = h('div', { class: 'dv-next', 'data-test': 'next' }, nextLabel, nextTitle, nextTime);
  const offset = h('div', { class: 'dv-offset', 'data-test': 'offset' });
  const firstRun = h('p', { class: 'dv-first-run', 'data-test': 'first-run', hidden: true });
  const problemTitle = h('h2', {}, '');
  const problemText = h('p', { class: 'problem-detail' });
  const problemHint = h('p', { class: 'problem-hint' });
  const problem = h(
    'div',
    { class: 'problem', role: 'alert', hidden: true, 'data-test': 'problem' },
    h('div', { class: 'problem-icon', 'aria-hidden': 'true' }, '!'),
    problemTitle,
    problemText,
    problemHint,
  );
  const main = h(
    'div',
    { class: 'dv-main' },
    h('header', { class: 'dv-head' }, h('div', { class: 'dv-now' }, label, title, speaker), holdMark, clock),
    center,
    progress,
    h('footer', { class: 'dv-foot' }, next, offset, firstRun),
  );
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
      const w = state.wording;
      root.lang = w.language;
      if (state.wall === null) {
        showProblem(w.t('connecting'), w.t('waitingServer'), '');
        problem.classList.add('quiet');
        return;
      }
      problem.classList.remove('quiet');
      if (state.schedule && !state.schedule.ok) {
        showProblem(w.t('unreadable'), state.schedule.error, w.t(canOperate(state) ? 'openOperator' : 'askOperator'));
        return;
      }
      setHidden(main, false);
      setHidden(problem, true);

      const { wall } = state;
      const timer = state.timer && state.timer.show === 'stage' ? state.timer : null;
      const timing = timer || state.timing;
      const items = state.schedule && state.schedule.ok ? state.schedule.schedule.items : [];
      const text = timer
        ? describeTimer(timer, wall, w)
        : describeTiming(timing || { phase: 'empty' }, timing ? items : [], wall, w);
      setData(root, 'held', String(Boolean(timing && timing.held)));
      setHidden(holdMark, !(timing && timing.held));
      setText(holdMark, w.t('holdMark'));
      setData(root, 'level', timing ? timing.level : 'idle');
      setData(root, 'phase', timing ? timing.phase : 'empty');
      setData(root, 'mode', state.timing ? state.timing.mode : 'clock');
      setText(label, text.label);
      setText(title, text.title);
      const { choices } = state;
      setText(speaker, text.speaker);
      setHidden(speaker, !text.speaker || choices.hideSpeaker);
      setHidden(title, !text.title);
      setText(caption, text.caption);

      const big = mainDigits(timing) || w.clock(wall);
      setText(digits, big);
      digits.classList.toggle('is-clock', !mainDigits(timing));
      fitDigits();

      const showClock = state.self.showClock && mainDigits(timing) !== null;
      setHidden(clock, !showClock);
      if (showClock) setText(clock, w.clock(wall));

      setHidden(progress, !timing || timing.progress === null);
      if (timing && timing.progress !== null) setProgress(bar, timing.progress);

      const show = state.timing;
      const nextItem = show && show.nextIndex >= 0 && show.phase !== 'before' ? items[show.nextIndex] : null;
      const afterFirst = show && show.phase === 'before' && items.length > 1 ? 1 : -1;
      const shown = nextItem ? show.nextIndex : afterFirst;
      setHidden(next, shown < 0 || choices.hideNext);
      if (shown >= 0) {
        const row = show.rows[shown];
        setText(nextLabel, w.t('next'));
        setText(nextTitle, items[shown].title || w.t('untitled'));
        const until = row.projectedStart - wall;
        setText(
          nextTime,
          `${w.time(row.projectedStart)}${until > 0 ? ` \u00b7 ${w.t('inSpan', { span: w.span(until) })}` : ''}`,
        );
      }
      const late = latenessOf(state.timing);
      setText(offset, late ? w.lateness(late) : '');
      offset.classList.toggle('is-late', late !== null && late.status === 'late');
      offset.classList.toggle('is-early', late !== null && late.status === 'early');
      setHidden(offset, !late || choices.hideLateness);

      // The first run: nothing to count down yet, and the way to the schedule is not obvious.
      const empty = Boolean(state.schedule && state.schedule.ok) && items.length === 0 && !timer;
      setHidden(firstRun, !empty || !canOperate(state) || state.ui.panel);
      if (empty) setText(firstRun, firstRunHint(w));
    },
  };
}
