// The backstage view: the countdown beside the whole running order, with planned and
// projected times and the notes, for the crew.

import { h, setText, setHidden, setData, lineFitter, setProgress } from './dom.js';
import { describeTimer, describeTiming, mainDigits } from './display-view.js';
import { createWindowedList, timesKey } from './windowed-list.js';
import { latenessOf, readLateness } from './lateness.js';

function span(w, start, end) {
  if (start === null) return '\u2013';
  return end === null ? `${w.time(start)} \u2013` : `${w.time(start)} \u2013 ${w.time(end)}`;
}

/** How far an item started from plan: "+3:10", "\u22121:40", "on time" within a minute. */
function startDelta(w, row) {
  if (row.actualStart === null) return '';
  const ms = row.actualStart - row.plannedStart;
  if (readLateness(ms).status === 'onTime') return w.t('onTimeShort');
  const a = Math.round(Math.abs(ms) / 1000);
  return `${ms > 0 ? '+' : '\u2212'}${Math.floor(a / 60)}:${String(a % 60).padStart(2, '0')}`;
}

/** The class of an item's projected time: its actual start, or an expected one later or
 *  earlier than planned by the lateness rule (only a late one is amber). */
function projectedClass(row) {
  if (row.actualStart !== null) return ' is-actual';
  if (row.projectedStart === null) return '';
  const { status } = readLateness(row.projectedStart - row.plannedStart);
  return status === 'onTime' ? '' : ` is-${status}`;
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
  const mode = h('div', { class: 'bs-mode', 'data-test': 'run-mode' });
  // The list scrolls: it takes the focus, so that the keyboard can scroll it too.
  const list = h('ol', {
    class: 'bs-list',
    'data-test': 'running-order',
    tabindex: '0',
    'aria-labelledby': 'bs-order-title',
  });
  const empty = h('p', { class: 'bs-empty' });
  const brand = h('div', { class: 'bs-brand' });
  const eventTitle = h('div', { class: 'bs-event', 'data-test': 'event-title' });
  const orderTitle = h('h2', { id: 'bs-order-title' });
  const columns = ['', 'planned', 'projected', 'item'].map((key) => h('span', { 'data-key': key }));
  columns[2].className = 'bs-col-projected';
  const problem = h('div', { class: 'problem', role: 'alert', hidden: true, 'data-test': 'problem' });
  const order = h(
    'div',
    { class: 'bs-order' },
    h('div', { class: 'bs-order-head' }, orderTitle, offset, mode, summary),
    h('div', { class: 'bs-cols', 'aria-hidden': 'true' }, columns),
    list,
    empty,
  );
  root.append(
    h(
      'div',
      { class: 'bs-side' },
      h('div', { class: 'bs-top' }, h('div', { class: 'bs-heading' }, brand, eventTitle), clock),
      cues,
      timerBox,
      h('div', { class: 'bs-label-row' }, label, holdMark),
      title,
      speaker,
      digitsBox,
      caption,
      progress,
    ),
    order,
    problem,
  );
  const fitDigits = lineFitter(digits, digitsBox, { fill: 0.97 });

  const rows = createWindowedList(list);
  let shownItems = null;
  let shownKey = '';

  function renderList(state, items, timing) {
    const w = state.wording;
    const key = `${timing.mode}|${w.language}|${w.hour12}|${timesKey(timing.rows)}`;
    if (items === shownItems && key === shownKey) return;
    shownItems = items;
    shownKey = key;
    setText(columns[1], w.t('planned'));
    setText(columns[2], w.t(timing.mode === 'cue' ? 'actualExpected' : 'projected'));
    setText(columns[3], w.t('item'));
    rows.show(items.length, (i) => {
      const item = items[i];
      const row = timing.rows[i];
      const day = row.day > 0 ? h('sup', { class: 'bs-day', title: w.t('nextDay') }, `+${row.day}`) : null;
      return h(
        'li',
        { class: `bs-row is-${row.status}`, 'aria-current': row.status === 'current' ? 'true' : null },
        h('span', { class: 'bs-mark', 'aria-hidden': 'true' }, STATUS_MARK[row.status]),
        h('span', { class: 'bs-planned' }, span(w, row.plannedStart, row.plannedEnd), day),
        h(
          'span',
          { class: `bs-projected${projectedClass(row)}` },
          span(w, row.projectedStart, row.projectedEnd),
          row.actualStart !== null ? h('span', { class: 'bs-delta' }, startDelta(w, row)) : null,
        ),
        h(
          'span',
          { class: 'bs-item' },
          h('span', { class: 'bs-item-title' }, item.title || w.t('untitled')),
          item.speaker ? h('span', { class: 'bs-item-speaker' }, item.speaker) : null,
          item.note ? h('span', { class: 'bs-item-note' }, item.note) : null,
        ),
      );
    });
    order.classList.toggle(
      'has-seconds',
      timing.rows.some((r) =>
        [r.plannedStart, r.plannedEnd, r.projectedStart, r.projectedEnd].some(
          (t) => t !== null && Math.round(t / 1000) % 60 !== 0,
        ),
      ),
    );
    let current = timing.rows.findIndex((r) => r.status === 'current');
    if (current < 0) current = timing.rows.findIndex((r) => r.status === 'next');
    if (current >= 0) rows.scrollTo(current);
  }

  return {
    update(state) {
      setHidden(root, state.view !== 'backstage');
      if (state.view !== 'backstage') return;
      const { timing, wall, wording: w } = state;
      root.lang = w.language;
      setText(brand, w.t('backstage'));
      setText(orderTitle, w.t('runningOrder'));
      setText(empty, w.t('emptyOrder'));
      if (wall === null || (state.schedule && !state.schedule.ok)) {
        setHidden(problem, false);
        setText(problem, wall === null ? w.t('connecting') : `${w.t('unreadable')}: ${state.schedule.error}`);
        root.classList.add('has-problem');
        return;
      }
      setHidden(problem, true);
      root.classList.remove('has-problem');
      const items = state.schedule && state.schedule.ok ? state.schedule.schedule.items : [];
      const t = timing || { phase: 'empty', level: 'idle', rows: [], main: null, progress: null };
      const text = describeTiming(t, items, wall, w);
      setData(root, 'level', t.level);
      setData(root, 'held', String(Boolean(t.held)));
      setHidden(holdMark, !t.held);
      setText(holdMark, w.t('holdMark'));
      const timer = state.timer;
      setHidden(timerBox, !timer);
      if (timer) {
        const about = describeTimer(timer, wall, w);
        setText(
          timerLabel,
          `${w.t(timer.held ? 'timerOnHold' : timer.show === 'stage' ? 'timerOnStage' : 'timer')}${timer.label ? `: ${timer.label}` : ''} \u00b7 ${about.caption}`,
        );
        setText(timerDigits, mainDigits(timer));
        setData(timerBox, 'level', timer.level);
      }
      setText(clock, w.clock(wall));
      setText(label, text.label);
      setText(title, text.title);
      setText(speaker, text.speaker);
      setText(caption, text.caption);
      setText(digits, mainDigits(t) || w.clock(wall));
      fitDigits();
      setHidden(progress, t.progress === null);
      if (t.progress !== null) setProgress(bar, t.progress);
      const late = latenessOf(t);
      setText(offset, late ? w.lateness(late) : '');
      setHidden(offset, !late);
      offset.classList.toggle('is-late', late !== null && late.status === 'late');
      offset.classList.toggle('is-early', late !== null && late.status === 'early');
      setText(mode, t.mode === 'cue' ? w.t('byCue') : '');
      setHidden(mode, t.mode !== 'cue');
      const endMoved = t.end && readLateness(t.end.projected - t.end.planned).status !== 'onTime';
      setText(
        summary,
        t.end
          ? `${w.t('endsAt', { time: w.time(t.end.projected) })}${
              endMoved ? ` ${w.t('plannedAt', { time: w.time(t.end.planned) })}` : ''
            }`
          : '',
      );
      setHidden(empty, items.length > 0);
      const schedule = state.schedule && state.schedule.ok ? state.schedule.schedule : null;
      setText(eventTitle, (schedule && schedule.title) || '');
      const cueTexts = [];
      const shown = state.shownCues;
      if (shown.blackout) cueTexts.push(w.t('blackedOut'));
      // The message for every screen, and one meant for this one (a role's or its own).
      const own = state.cues.message;
      const forAll = schedule && schedule.message.visible && schedule.message.text.trim() ? schedule.message : null;
      if (own) cueTexts.push(w.t('messageHere', { text: own.text }));
      if (forAll && !(own && own.text === forAll.text)) cueTexts.push(w.t('messageForAll', { text: forAll.text }));
      setText(cues, cueTexts.join(' \u00b7 '));
      setHidden(cues, cueTexts.length === 0);
      renderList(state, items, t);
    },
  };
}
