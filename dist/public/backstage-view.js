// The backstage view: the countdown beside the whole running order, with planned and
// projected times and the notes, for the crew.

import { h, setText, setHidden, setData, lineFitter, setProgress } from './dom.js';
import { formatClock, formatLateness, formatOffset, formatTimeOfDay } from './format.js';
import { describeTimer, describeTiming, mainDigits } from './display-view.js';
import { createWindowedList, timesKey } from './windowed-list.js';

function span(start, end) {
  if (start === null) return '\u2013';
  return end === null ? `${formatTimeOfDay(start)} \u2013` : `${formatTimeOfDay(start)} \u2013 ${formatTimeOfDay(end)}`;
}

/** How far an item started from plan: "+3:10", "\u22120:40", "" within half a minute. */
function startDelta(row) {
  if (row.actualStart === null) return '';
  const s = Math.round((row.actualStart - row.plannedStart) / 1000);
  if (Math.abs(s) < 30) return 'on time';
  const a = Math.abs(s);
  return `${s > 0 ? '+' : '\u2212'}${Math.floor(a / 60)}:${String(a % 60).padStart(2, '0')}`;
}

const STATUS_MARK = { done: '\u2713', current: '\u25B6', next: '\u203A', upcoming: '' };

export function createBackstageView(root) {
  const clock = h('div', { class: 'bs-clock', 'data-test': 'clock' });
  const label = h('div', { class: 'dv-label' });
  const title = h('div', { class: 'bs-title' });
  const speaker = h('div', { class: 'bs-speaker' });
  const digits = h('div', { class: 'dv-digits', 'data-test': 'digits' });
  const holdMark = h('span', { class: 'hold-mark', 'data-test': 'hold-mark', hidden: true }, 'HOLD');
  const timerLabel = h('span', { class: 'bs-timer-label' });
  const timerDigits = h('span', { class: 'bs-timer-digits', 'data-test': 'timer-digits' });
  const timerBox = h('div', { class: 'bs-timer', hidden: true, 'data-test': 'timer' }, timerLabel, timerDigits);
  const digitsBox = h('div', { class: 'bs-digits-box' }, digits);
  const caption = h('div', { class: 'dv-caption' });
  const bar = h('div', { class: 'dv-bar' });
  const progress = h('div', { class: 'dv-progress' }, bar);
  const summary = h('div', { class: 'bs-summary' });
  const cues = h('div', { class: 'bs-cues', 'data-test': 'cues' });
  const offset = h('div', { class: 'bs-offset', 'data-test': 'lateness' });
  const list = h('ol', { class: 'bs-list', 'data-test': 'running-order' });
  const empty = h('p', { class: 'bs-empty' }, 'The running order is empty.');
  const problem = h('div', { class: 'problem', role: 'alert', hidden: true, 'data-test': 'problem' });
  const order = h('div', { class: 'bs-order' },
    h('div', { class: 'bs-order-head' }, h('h2', {}, 'Running order'), offset, summary),
    h('div', { class: 'bs-cols', 'aria-hidden': 'true' },
      h('span', {}, ''), h('span', {}, 'Planned'), h('span', { class: 'bs-col-projected' }, 'Projected'), h('span', {}, 'Item')),
    list, empty);
  root.append(
    h('div', { class: 'bs-side' },
      h('div', { class: 'bs-top' }, h('div', { class: 'bs-brand' }, 'Backstage'), clock),
      cues, timerBox, h('div', { class: 'bs-label-row' }, label, holdMark), title, speaker, digitsBox, caption, progress),
    order, problem);
  const fitDigits = lineFitter(digits, digitsBox, { fill: 0.97 });

  const rows = createWindowedList(list);
  let shownItems = null;
  let shownKey = '';

  function renderList(state, items, timing) {
    const shifted = timing.mode === 'cue' ? true : state.offsetMin !== 0;
    const key = `${shifted}|${timing.mode}|${timesKey(timing.rows)}`;
    if (items === shownItems && key === shownKey) return;
    shownItems = items;
    shownKey = key;
    setText(order.querySelector('.bs-col-projected'), timing.mode === 'cue' ? 'Actual / expected' : 'Projected');
    rows.show(items.length, (i) => {
      const item = items[i];
      const row = timing.rows[i];
      const day = row.day > 0 ? h('sup', { class: 'bs-day', title: 'next day' }, `+${row.day}`) : null;
      return h('li', { class: `bs-row is-${row.status}`, 'aria-current': row.status === 'current' ? 'true' : null },
        h('span', { class: 'bs-mark', 'aria-hidden': 'true' }, STATUS_MARK[row.status]),
        h('span', { class: 'bs-planned' }, span(row.plannedStart, row.plannedEnd), day),
        h('span', { class: `bs-projected${shifted && row.actualStart === null ? ' is-shifted' : ''}${row.actualStart !== null ? ' is-actual' : ''}` },
          span(row.projectedStart, row.projectedEnd),
          row.actualStart !== null ? h('span', { class: 'bs-delta' }, startDelta(row)) : null),
        h('span', { class: 'bs-item' },
          h('span', { class: 'bs-item-title' }, item.title || 'Untitled'),
          item.speaker ? h('span', { class: 'bs-item-speaker' }, item.speaker) : null,
          item.note ? h('span', { class: 'bs-item-note' }, item.note) : null));
    });
    order.classList.toggle('has-seconds', timing.rows.some((r) => [r.plannedStart, r.plannedEnd, r.projectedStart, r.projectedEnd]
      .some((t) => t !== null && Math.round(t / 1000) % 60 !== 0)));
    let current = timing.rows.findIndex((r) => r.status === 'current');
    if (current < 0) current = timing.rows.findIndex((r) => r.status === 'next');
    if (current >= 0) rows.scrollTo(current);
  }

  return {
    update(state) {
      setHidden(root, state.view !== 'backstage');
      if (state.view !== 'backstage') return;
      const { timing, wall } = state;
      if (wall === null || (state.schedule && !state.schedule.ok)) {
        setHidden(problem, false);
        setText(problem, wall === null ? 'Connecting\u2026'
          : `This schedule can\u2019t be read: ${state.schedule.error}`);
        root.classList.add('has-problem');
        return;
      }
      setHidden(problem, true);
      root.classList.remove('has-problem');
      const items = state.schedule?.ok ? state.schedule.schedule.items : [];
      const t = timing ?? { phase: 'empty', level: 'idle', rows: [], main: null, progress: null };
      const text = describeTiming(t, items, wall);
      setData(root, 'level', t.level);
      setData(root, 'held', String(Boolean(t.held)));
      setHidden(holdMark, !t.held);
      const timer = state.timer;
      setHidden(timerBox, !timer);
      if (timer) {
        const about = describeTimer(timer, wall);
        setText(timerLabel, `${timer.held ? 'Timer on hold' : timer.show === 'stage' ? 'Timer on stage' : 'Timer'}${timer.label ? `: ${timer.label}` : ''} \u00b7 ${about.caption}`);
        setText(timerDigits, mainDigits(timer));
        setData(timerBox, 'level', timer.level);
      }
      setText(clock, formatClock(wall));
      setText(label, text.label);
      setText(title, text.title);
      setText(speaker, text.speaker);
      setText(caption, text.caption);
      setText(digits, mainDigits(t) ?? formatClock(wall));
      fitDigits();
      setHidden(progress, t.progress === null);
      if (t.progress !== null) setProgress(bar, t.progress);
      const cue = t.mode === 'cue';
      const late = cue ? (t.lateMs ?? 0) : state.offsetMin * 60000;
      setText(offset, cue ? `${formatLateness(late)} \u00b7 by cue` : formatOffset(state.offsetMin));
      offset.classList.toggle('is-late', late >= 30000);
      offset.classList.toggle('is-early', late <= -30000);
      const endMoved = t.end && Math.abs(t.end.projected - t.end.planned) >= 30000;
      setText(summary, t.end ? `Ends ${formatTimeOfDay(t.end.projected)}${endMoved
        ? ` (planned ${formatTimeOfDay(t.end.planned)})` : ''}` : '');
      setHidden(empty, items.length > 0);
      const schedule = state.schedule?.ok ? state.schedule.schedule : null;
      const cueTexts = [];
      if (schedule?.blackout) cueTexts.push('Stage is blacked out');
      if (schedule?.message.visible && schedule.message.text.trim()) cueTexts.push(`Message on stage: \u201c${schedule.message.text}\u201d`);
      setText(cues, cueTexts.join(' \u00b7 '));
      setHidden(cues, cueTexts.length === 0);
      renderList(state, items, t);
    },
  };
}
