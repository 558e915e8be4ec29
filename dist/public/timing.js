// Where the show stands at a moment: the current item, what is left of it, the warning, the
// overtime, the next item, and the planned and projected times of every item. Pure functions.
//
// Times are ms on the wall-clock axis of the schedule's zone (zone.js). Items run in order;
// a start earlier than the one before it means the next day. An item ends after its duration,
// or when the next one starts, whichever comes first; the last item without a duration has no
// end. Without a date the schedule is placed on the day that puts it nearest to now.

export const DAY_MS = 86400000;
/** The longest span the show reads (a duration, time added or held, a timer's length, the
 *  offset); longer ones are refused, as the server refuses them. */
export const LONGEST_SPAN_MS = 7 * DAY_MS;
/** How long after the last item's end the overtime still counts up. */
export const ENDED_OVERTIME_LIMIT_MS = 3600000;

/** A number from a setting that may hold anything: numbers and numeric texts, else fallback. */
export function numberSetting(value, fallback, bound = Infinity) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) && Math.abs(n) <= bound ? n : fallback;
}

/** The schedule offset setting in minutes: 0 unless a number within 7 days either way. */
export function offsetSetting(value) {
  return numberSetting(value, 0, LONGEST_SPAN_MS / 60000);
}

/** Start and end of each item relative to the midnight of the schedule's first day. */
export function plannedTimeline(items) {
  let day = 0;
  let previous = null;
  const starts = items.map((item) => {
    if (previous !== null && item.startSec < previous) day++;
    previous = item.startSec;
    return day * DAY_MS + item.startSec * 1000;
  });
  return items.map((item, i) => {
    const start = starts[i];
    const nextStart = i + 1 < items.length ? starts[i + 1] : null;
    const byDuration =
      item.duration === null || item.duration === undefined ? null : start + Math.round(item.duration * 60000);
    let end = byDuration === null ? nextStart : byDuration;
    if (end !== null && nextStart !== null) end = Math.min(end, nextStart);
    return { start, end, nextStart };
  });
}

/** Where a planned item ends: its end, else its start (a last item without a duration). */
const endOf = (planned) => (planned.end === null ? planned.start : planned.end);

/** The midnight (wall axis) of a "YYYY-MM-DD" date. */
export function dateAnchor(date) {
  const [y, m, d] = date.split('-').map(Number);
  return Date.UTC(y, m - 1, d);
}

/** The midnight on which the schedule runs when it has no date: the day whose run holds now,
 *  else the nearer of the run that ended last and the run that starts next. */
export function chooseAnchor(planned, nowWall, offsetMs) {
  const first = planned[0].start;
  const last = planned[planned.length - 1];
  const spanEnd = endOf(last);
  const spanDays = Math.ceil(spanEnd / DAY_MS) + 1;
  const today = Math.floor(nowWall / DAY_MS) * DAY_MS;
  let holding = null;
  let before = null;
  let after = null;
  for (let k = -spanDays; k <= 1; k++) {
    const anchor = today + k * DAY_MS;
    const s = anchor + offsetMs + first;
    const e = anchor + offsetMs + spanEnd;
    if (s <= nowWall && nowWall < e) holding = anchor;
    else if (e <= nowWall && (before === null || e > before.e)) before = { anchor, e };
    else if (s > nowWall && (after === null || s < after.s)) after = { anchor, s };
  }
  if (holding !== null) return holding;
  if (before && after) return nowWall - before.e < after.s - nowWall ? before.anchor : after.anchor;
  return (before || after).anchor;
}

/** How long item index runs when started by cue, in ms: its duration, else until the next
 *  planned start; null for a last item without a duration (it runs open). */
export function cueLength(items, index, planned = plannedTimeline(items)) {
  const item = items[index];
  if (item.duration !== null && item.duration !== undefined) return Math.round(item.duration * 60000);
  const p = planned[index];
  return p.nextStart === null ? null : p.nextStart - p.start;
}

/** Actual starts of items further than this from their planned start are from another day. */
const SAME_RUN_MS = DAY_MS / 2;

/**
 * The state of the show at nowWall.
 * items: [{id, startSec, duration (minutes or null)}]; offsetMin: how late the schedule runs;
 * warnMin: the warning starts this many minutes before an item's end; date: "YYYY-MM-DD" or null;
 * run: the running state (run-state.js) or null for the clock; now: the instant of nowWall.
 * The result's times are on the wall axis; shift is nowWall - now. lateMs: how late the show
 * runs (lateness.js reads it), null when nothing says.
 */
export function computeTiming({ items, nowWall, now = nowWall, offsetMin = 0, warnMin = 5, date = null, run = null }) {
  const offset = Math.round(offsetMin * 60000);
  const result = {
    phase: 'empty',
    level: 'idle',
    index: -1,
    nextIndex: -1,
    main: null,
    progress: null,
    remainingMs: null,
    elapsedMs: null,
    overtimeMs: null,
    untilNextMs: null,
    target: null,
    anchor: null,
    rows: [],
    end: null,
    mode: 'clock',
    held: false,
    lateMs: null,
    shift: nowWall - now,
  };
  if (!items.length) return result;

  const planned = plannedTimeline(items);
  const toWall = (ms) => (ms === null || ms === undefined ? null : ms + result.shift);
  if (run && run.mode === 'cue') return cueTiming(result, { items, planned, run, nowWall, now, warnMin, date, toWall });

  const anchor = date ? dateAnchor(date) : chooseAnchor(planned, nowWall, offset);
  const rel = nowWall - anchor - offset; // now on the planned axis
  result.anchor = anchor;
  // On the clock every item moves by the offset: before, during and after the show.
  result.lateMs = offset;
  const at = (ms) => (ms === null ? null : anchor + offset + ms);

  let index = -1;
  for (let i = 0; i < planned.length && planned[i].start <= rel; i++) index = i;

  // An item reached on the clock stays reached, whatever the offset says since.
  const reached = run && run.item !== null && run.started !== null ? items.findIndex((i) => i.id === run.item) : -1;
  const reachedAt = toWall(run ? run.started : null);
  const pinned =
    reached > index && reachedAt <= nowWall && Math.abs(reachedAt - at(planned[reached].start)) < SAME_RUN_MS;
  if (pinned) index = reached;

  if (index < 0) {
    const until = planned[0].start - rel;
    Object.assign(result, {
      phase: 'before',
      level: 'normal',
      nextIndex: 0,
      untilNextMs: until,
      main: { direction: 'down', ms: until },
      target: nowWall + until,
    });
  } else {
    const p = planned[index];
    setCurrent(result, {
      index,
      count: items.length,
      start: pinned ? reachedAt : at(p.start),
      end: at(p.end),
      nextStart: at(p.nextStart),
      nowWall,
      warnMin,
      elapsedAt: nowWall,
      lastEnds: true,
    });
  }

  result.rows = planned.map((p, i) => {
    const status = rowStatus(result, i);
    const projectedStart = pinned && i === index ? reachedAt : at(p.start);
    return {
      index: i,
      day: Math.floor(p.start / DAY_MS),
      status,
      plannedStart: anchor + p.start,
      plannedEnd: p.end === null ? null : anchor + p.end,
      projectedStart,
      projectedEnd: at(p.end),
      actualStart:
        status === 'done' || status === 'current' ? actualStart(run, items[i].id, anchor + p.start, toWall) : null,
    };
  });
  finishRows(result);
  return result;
}

function rowStatus(result, i) {
  if (result.phase === 'ended' || i < result.index) return 'done';
  if (i === result.index) return 'current';
  return i === result.nextIndex ? 'next' : 'upcoming';
}

/** An item's actual start, for an item reached in this run only: an item not reached yet has
 *  not started, whatever a start before a restart says. */
function actualStart(run, id, plannedStart, toWall) {
  const ms = toWall(run && run.actual ? run.actual[id] : null);
  return ms !== null && Math.abs(ms - plannedStart) < SAME_RUN_MS ? ms : null;
}

function finishRows(result) {
  const lastRow = result.rows[result.rows.length - 1];
  result.end =
    lastRow.plannedEnd === null || lastRow.projectedEnd === null
      ? null
      : { planned: lastRow.plannedEnd, projected: lastRow.projectedEnd };
}

/** The figures of the current item from its start and end on the wall axis. elapsedAt is
 *  nowWall, or the moment of a hold; lastEnds: the last item ends after its overtime. */
function setCurrent(
  result,
  { index, count, start, end, nextStart, nowWall, warnMin, elapsedAt, lastEnds, frozen = false },
) {
  const isLast = index === count - 1;
  result.index = index;
  result.nextIndex = isLast ? -1 : index + 1;
  if (nextStart !== null) result.untilNextMs = nextStart - nowWall;
  const elapsed = elapsedAt - start;
  if (end === null) {
    Object.assign(result, {
      phase: 'running',
      level: 'normal',
      elapsedMs: elapsed,
      main: { direction: 'up', ms: elapsed },
    });
  } else if (elapsedAt < end) {
    const remaining = end - elapsedAt;
    const length = end - start;
    const warn = warnMin > 0 && remaining <= warnMin * 60000;
    Object.assign(result, {
      phase: 'running',
      level: warn ? 'warning' : 'normal',
      remainingMs: remaining,
      elapsedMs: elapsed,
      progress: length > 0 ? elapsed / length : 1,
      main: { direction: 'down', ms: remaining },
      target: frozen ? null : nowWall + remaining,
    });
  } else {
    const over = elapsedAt - end;
    const counting = !(isLast && lastEnds) || over < ENDED_OVERTIME_LIMIT_MS;
    Object.assign(result, {
      phase: isLast && lastEnds ? 'ended' : 'overtime',
      level: counting ? 'overtime' : 'idle',
      elapsedMs: elapsed,
      overtimeMs: over,
      progress: 1,
      main: counting ? { direction: 'up', ms: over } : null,
    });
  }
}

/** The show run by cue: the running item from its actual start for its length, plus the time
 *  added and less the time held; the items after it follow from its end, keeping the planned
 *  gaps between them. */
function cueTiming(result, { items, planned, run, nowWall, now, warnMin, date, toWall }) {
  result.mode = 'cue';
  const count = items.length;
  const ended = run.item === null;
  const index = ended ? count - 1 : items.findIndex((i) => i.id === run.item);
  const startWall = toWall(run.started);
  const anchor = date
    ? dateAnchor(date)
    : Math.round((startWall - (ended ? endOf(planned[index]) : planned[index].start)) / DAY_MS) * DAY_MS;
  result.anchor = anchor;
  const lengths = items.map((_, i) => cueLength(items, i, planned));
  let endWall = null;
  if (ended) {
    Object.assign(result, { phase: 'ended', level: 'idle', index, nextIndex: -1 });
  } else {
    result.held = run.held !== null;
    // Time held counts as if the item had started that much later.
    const heldFor = run.pausedMs + (run.held === null ? 0 : now - run.held);
    const length = lengths[index];
    endWall = length === null ? null : startWall + heldFor + length + run.addedMs;
    setCurrent(result, {
      index,
      count,
      start: startWall + heldFor,
      end: endWall,
      nextStart: null,
      nowWall,
      warnMin,
      elapsedAt: nowWall,
      lastEnds: false,
      frozen: result.held,
    });
  }

  let cursor = ended ? null : Math.max(endWall === null ? nowWall : endWall, nowWall);
  result.rows = planned.map((p, i) => {
    const actual = i <= index || ended ? actualStart(run, items[i].id, anchor + p.start, toWall) : null;
    const row = {
      index: i,
      day: Math.floor(p.start / DAY_MS),
      status: rowStatus(result, i),
      plannedStart: anchor + p.start,
      plannedEnd: p.end === null ? null : anchor + p.end,
      projectedStart: null,
      projectedEnd: null,
      actualStart: actual,
    };
    if (i < index || ended) {
      row.projectedStart = actual;
    } else if (i === index) {
      row.projectedStart = startWall;
      row.projectedEnd = endWall;
      row.actualStart = startWall;
    } else {
      const before = planned[i - 1].start + (lengths[i - 1] === null ? 0 : lengths[i - 1]);
      row.projectedStart = cursor + Math.max(0, p.start - before);
      row.projectedEnd = lengths[i] === null ? null : row.projectedStart + lengths[i];
      cursor = row.projectedEnd === null ? row.projectedStart : row.projectedEnd;
    }
    return row;
  });
  // A finished item ends where the next one started.
  for (let i = 0; i < count; i++) {
    if (i < index || ended) result.rows[i].projectedEnd = i + 1 < count ? result.rows[i + 1].actualStart : startWall;
  }
  if (ended) result.rows[index].projectedEnd = startWall;
  const next = result.rows[result.nextIndex];
  if (next) result.untilNextMs = next.projectedStart - nowWall;
  // How late: the running item's actual start against its planned start; after the last item,
  // the end against the planned end (none for a last item without one).
  const runningRow = result.rows[index];
  if (!ended) result.lateMs = startWall - runningRow.plannedStart;
  else if (runningRow.plannedEnd !== null) result.lateMs = startWall - runningRow.plannedEnd;
  finishRows(result);
  return result;
}

/** True when a countdown to target ran out between two ticks: the moment to chime. */
export function countdownEnded(previous, current) {
  return Boolean(
    previous &&
      previous.target !== null &&
      previous.now < previous.target &&
      current.now >= previous.target &&
      current.now - previous.target < 5000,
  );
}
