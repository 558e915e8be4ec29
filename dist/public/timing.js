// Where the show stands at a moment: the current item, what is left of it, the warning, the
// overtime, the next item, and the planned and projected times of every item. Pure functions.
//
// Times are ms on the wall-clock axis of the schedule's zone (zone.js). Items run in order;
// a start earlier than the one before it means the next day. An item ends after its duration,
// or when the next one starts, whichever comes first; the last item without a duration has no
// end. Without a date the schedule is placed on the day that puts it nearest to now.

export const DAY_MS = 86400000;
/** How long after the last item's end the overtime still counts up. */
export const ENDED_OVERTIME_LIMIT_MS = 3600000;

/** A number from a setting that may hold anything: numbers and numeric texts, else fallback. */
export function numberSetting(value, fallback) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : fallback;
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
    const byDuration = item.duration === null || item.duration === undefined
      ? null : start + Math.round(item.duration * 60000);
    let end = byDuration ?? nextStart;
    if (end !== null && nextStart !== null) end = Math.min(end, nextStart);
    return { start, end, nextStart };
  });
}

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
  const spanEnd = last.end ?? last.start;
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
  return (before ?? after).anchor;
}

/**
 * The state of the show at nowWall.
 * items: [{startSec, duration (minutes or null)}]; offsetMin: how late the schedule runs;
 * warnMin: the warning starts this many minutes before an item's end; date: "YYYY-MM-DD" or null.
 */
export function computeTiming({ items, nowWall, offsetMin = 0, warnMin = 5, date = null }) {
  const offset = Math.round(offsetMin * 60000);
  const result = {
    phase: 'empty', level: 'idle', index: -1, nextIndex: -1, main: null, progress: null,
    remainingMs: null, elapsedMs: null, overtimeMs: null, untilNextMs: null, target: null,
    anchor: null, rows: [], end: null,
  };
  if (!items.length) return result;

  const planned = plannedTimeline(items);
  const anchor = date ? dateAnchor(date) : chooseAnchor(planned, nowWall, offset);
  const rel = nowWall - anchor - offset;  // now on the planned axis
  result.anchor = anchor;

  let index = -1;
  for (let i = 0; i < planned.length && planned[i].start <= rel; i++) index = i;

  if (index < 0) {
    const until = planned[0].start - rel;
    Object.assign(result, {
      phase: 'before', level: 'normal', nextIndex: 0, untilNextMs: until,
      main: { direction: 'down', ms: until }, target: nowWall + until,
    });
  } else {
    const p = planned[index];
    const isLast = index === planned.length - 1;
    result.index = index;
    result.nextIndex = isLast ? -1 : index + 1;
    if (!isLast) result.untilNextMs = p.nextStart - rel;
    if (p.end === null) {
      const elapsed = rel - p.start;
      Object.assign(result, {
        phase: 'running', level: 'normal', elapsedMs: elapsed, main: { direction: 'up', ms: elapsed },
      });
    } else if (rel < p.end) {
      const remaining = p.end - rel;
      const length = p.end - p.start;
      const warn = warnMin > 0 && remaining <= warnMin * 60000;
      Object.assign(result, {
        phase: 'running', level: warn ? 'warning' : 'normal', remainingMs: remaining,
        elapsedMs: rel - p.start, progress: length > 0 ? (rel - p.start) / length : 1,
        main: { direction: 'down', ms: remaining }, target: nowWall + remaining,
      });
    } else {
      const over = rel - p.end;
      const counting = !isLast || over < ENDED_OVERTIME_LIMIT_MS;
      Object.assign(result, {
        phase: isLast ? 'ended' : 'overtime', level: counting ? 'overtime' : 'idle',
        overtimeMs: over, progress: 1, main: counting ? { direction: 'up', ms: over } : null,
      });
    }
  }

  result.rows = planned.map((p, i) => {
    let status = 'upcoming';
    if (result.phase === 'ended' || i < result.index) status = 'done';
    else if (i === result.index) status = 'current';
    else if (i === result.nextIndex) status = 'next';
    return {
      index: i, day: Math.floor(p.start / DAY_MS), status,
      plannedStart: anchor + p.start, plannedEnd: p.end === null ? null : anchor + p.end,
      projectedStart: anchor + offset + p.start,
      projectedEnd: p.end === null ? null : anchor + offset + p.end,
    };
  });
  const lastRow = result.rows[result.rows.length - 1];
  result.end = lastRow.plannedEnd === null ? null
    : { planned: lastRow.plannedEnd, projected: lastRow.projectedEnd };
  return result;
}

/** True when a countdown to target ran out between two ticks: the moment to chime. */
export function countdownEnded(previous, current) {
  return Boolean(previous && previous.target !== null && previous.now < previous.target
    && current.now >= previous.target && current.now - previous.target < 5000);
}
