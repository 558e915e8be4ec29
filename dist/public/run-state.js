// The running state of the show, kept in the schedule (member "run") as instants of the shared
// clock, so that every display computes the same figures from it. Pure functions: reading and
// writing the wire form, checking it against the time, and the transport actions, each
// (run, context) -> new run. In memory instants are epoch ms; on the wire, time texts.
//
// {"revision": n, "mode": "clock"|"cue", "item": id|null, "started": instant|null,
//  "held": instant|null, "pausedMs": n, "addedMs": n, "actual": {id: instant},
//  "timer": null|{"kind": "down"|"until"|"up", "label", "lengthMs", "until", "started", "held",
//  "pausedMs", "show": "stage"|"backstage", "to"?: [target]}}; "to" names the roles and displays
//  that show the timer (targets.js), and is absent when every display does.

import { parseTimeText } from './clock.js';
import { LONGEST_SPAN_MS, cueLength } from './timing.js';
import { cleanTargets } from './targets.js';

const RUN_KEYS = ['revision', 'mode', 'item', 'started', 'held', 'pausedMs', 'addedMs', 'actual', 'timer'];
const TIMER_KEYS = ['kind', 'label', 'lengthMs', 'until', 'started', 'held', 'pausedMs', 'show', 'to'];
export const MODES = ['clock', 'cue'];
export const TIMER_KINDS = ['down', 'until', 'up'];
/** Instants further than this from now make the running state unusable. */
export const MAX_AWAY_MS = 2 * 86400000;
const HALF_DAY_MS = 43200000;
/** The highest revision, as the server counts them. */
const LAST_REVISION = 9e15;

export function clockRun(revision = 0) {
  return {
    revision,
    mode: 'clock',
    item: null,
    started: null,
    held: null,
    pausedMs: 0,
    addedMs: 0,
    actual: {},
    timer: null,
    extra: {},
  };
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The object of [key, value] pairs. */
function objectOf(entries) {
  const out = {};
  for (const [key, value] of entries) out[key] = value;
  return out;
}

function rest(obj, known) {
  const out = {};
  for (const [k, v] of Object.entries(obj)) if (!known.includes(k)) out[k] = v;
  return out;
}

function instant(value, what) {
  if (value === null || value === undefined) return null;
  const ms = parseTimeText(value);
  if (!Number.isFinite(ms)) throw new Error(`${what} is not a time: ${JSON.stringify(value)}`);
  return ms;
}

function amount(value, what, { min = -Infinity } = {}) {
  if (value === null || value === undefined) return 0;
  if (typeof value !== 'number' || !Number.isFinite(value))
    throw new Error(`${what} is not a number: ${JSON.stringify(value)}`);
  if (value < min) throw new Error(`${what} is negative: ${value}`);
  if (Math.abs(value) > LONGEST_SPAN_MS) throw new Error(`${what} is beyond 7 days: ${value}`);
  return value;
}

function readTimer(raw) {
  if (raw === null || raw === undefined) return null;
  if (!isObject(raw)) throw new Error('the timer is not an object');
  if (!TIMER_KINDS.includes(raw.kind)) throw new Error(`the timer has an unknown kind: ${JSON.stringify(raw.kind)}`);
  const timer = {
    kind: raw.kind,
    label: typeof raw.label === 'string' ? raw.label : '',
    lengthMs: raw.kind === 'down' ? amount(raw.lengthMs, 'the timer\u2019s length', { min: 0 }) : 0,
    until: raw.kind === 'until' ? instant(raw.until, 'the timer\u2019s end') : null,
    started: instant(raw.started, 'the timer\u2019s start'),
    held: instant(raw.held, 'the timer\u2019s hold'),
    pausedMs: amount(raw.pausedMs, 'the timer\u2019s held time', { min: 0 }),
    show: raw.show === 'backstage' ? 'backstage' : 'stage',
    to: cleanTargets(raw.to),
    extra: rest(raw, TIMER_KEYS),
  };
  if (timer.kind === 'until' && timer.until === null) throw new Error('the timer has no end time');
  if (timer.held !== null && timer.started === null) throw new Error('the timer is held but was never started');
  return timer;
}

/** Reads the "run" member against the schedule's item ids. Returns {run, problem}: on a problem
 *  the run is the clock (the displays' fallback) and problem says what is wrong. */
export function readRun(raw, itemIds) {
  if (raw === null || raw === undefined) return { run: clockRun(), problem: null };
  const revision =
    isObject(raw) && Number.isInteger(raw.revision) && raw.revision >= 0 && raw.revision <= LAST_REVISION
      ? raw.revision
      : 0;
  try {
    if (!isObject(raw)) throw new Error('it is not an object');
    if (raw.revision !== undefined && revision !== raw.revision)
      throw new Error(`its revision is not a count: ${JSON.stringify(raw.revision)}`);
    if (!MODES.includes(raw.mode))
      throw new Error(`unknown mode ${JSON.stringify(raw.mode === undefined ? null : raw.mode)}`);
    const item = typeof raw.item === 'number' ? String(raw.item) : raw.item === undefined ? null : raw.item;
    if (item !== null && typeof item !== 'string') throw new Error('the running item is not an id');
    const run = {
      revision,
      mode: raw.mode,
      item,
      started: instant(raw.started, 'the start'),
      held: instant(raw.held, 'the hold'),
      pausedMs: amount(raw.pausedMs, 'the held time', { min: 0 }),
      addedMs: amount(raw.addedMs, 'the added time'),
      actual: {},
      timer: readTimer(raw.timer),
      extra: rest(raw, RUN_KEYS),
    };
    if (isObject(raw.actual)) {
      for (const [id, text] of Object.entries(raw.actual)) {
        const ms = parseTimeText(text);
        if (Number.isFinite(ms) && itemIds.includes(id)) run.actual[id] = ms;
      }
    }
    if (item !== null && !itemIds.includes(item)) {
      if (run.mode === 'cue') throw new Error(`the running item "${item}" is not in the schedule`);
      run.item = null; // the item reached on the clock is gone: nothing to hold on to
      run.started = null;
    }
    if (run.mode === 'cue' && run.started === null) throw new Error('the running item has no start');
    if (run.mode === 'clock' && run.held !== null) throw new Error('the clock cannot be held');
    if (run.held !== null && run.held < run.started) throw new Error('it was held before it started');
    return { run, problem: null };
  } catch (e) {
    return { run: clockRun(revision), problem: `The running state can\u2019t be used: ${e.message}.` };
  }
}

const timeText = (ms) => (ms === null ? null : new Date(Math.round(ms)).toISOString());

/** The wire form of a run. */
export function writeRun(run) {
  const actual = {};
  for (const [id, ms] of Object.entries(run.actual)) actual[id] = timeText(ms);
  // Instants and durations go out in whole milliseconds.
  const out = {
    revision: run.revision,
    mode: run.mode,
    item: run.item,
    started: timeText(run.started),
    held: timeText(run.held),
    pausedMs: run.pausedMs,
    addedMs: run.addedMs,
    actual,
    timer: run.timer && writeTimer(run.timer),
  };
  return Object.assign(out, run.extra);
}

function writeTimer(timer) {
  const out = {
    kind: timer.kind,
    label: timer.label,
    lengthMs: timer.lengthMs,
    until: timeText(timer.until),
    started: timeText(timer.started),
    held: timeText(timer.held),
    pausedMs: timer.pausedMs,
    show: timer.show,
  };
  if (timer.to.length) out.to = timer.to.slice();
  return Object.assign(out, timer.extra);
}

/** A problem with the run at the shared time now (an instant far away), or null. */
export function checkRunAt(run, now) {
  const timer = run.timer || {};
  const instants = [run.started, run.held, timer.started, timer.held, timer.until];
  const far = instants.find((ms) => ms !== null && ms !== undefined && Math.abs(ms - now) > MAX_AWAY_MS);
  if (far === undefined) return null;
  const days = Math.round(Math.abs(far - now) / 86400000);
  return `The running state can\u2019t be used: it holds a time ${days} days from now (${new Date(far).toISOString().slice(0, 16).replace('T', ' ')} UTC).`;
}

// Transport actions. context: {now, items, timing}; timing is computeTiming's result at now.

const withTimer = (timer, changes) => Object.assign({}, timer, changes);

const bump = (run, changes) => Object.assign({}, run, changes, { revision: run.revision + 1 });

/** The item that the displays show as running, with its start and end as instants, or null. */
export function currentItem({ items, timing }) {
  if (!timing || timing.index < 0 || timing.phase === 'empty' || timing.phase === 'before') return null;
  if (timing.phase === 'ended' && (timing.mode === 'cue' || !timing.main)) return null;
  const row = timing.rows[timing.index];
  return {
    index: timing.index,
    id: items[timing.index].id,
    started: Math.round(row.projectedStart - timing.shift),
    end: row.projectedEnd === null ? null : Math.round(row.projectedEnd - timing.shift),
  };
}

/** The run in Cue, keeping the current item's start and end. Null when no item runs. */
function inCue(run, context) {
  if (run.mode === 'cue') return run.item === null ? null : run;
  const current = currentItem(context);
  if (!current) return null;
  const length = cueLength(context.items, current.index);
  const addedMs = current.end === null || length === null ? 0 : current.end - current.started - length;
  return Object.assign({}, run, {
    mode: 'cue',
    item: current.id,
    started: current.started,
    held: null,
    pausedMs: 0,
    addedMs,
    actual: Object.assign({}, run.actual, { [current.id]: current.started }),
  });
}

/** Starts item index now. The actual starts of the items after it are history from then on:
 *  they have not run since, so they are dropped. */
function startItem(run, { items, now }, index) {
  const id = items[index].id;
  const later = new Set(items.slice(index + 1).map((i) => i.id));
  const kept = Object.entries(run.actual).filter(([itemId]) => !later.has(itemId));
  return bump(run, {
    mode: 'cue',
    item: id,
    started: now,
    held: null,
    pausedMs: 0,
    addedMs: 0,
    actual: Object.assign(objectOf(kept), { [id]: now }),
  });
}

function runningIndex(run, context) {
  if (run.mode === 'cue')
    return run.item === null ? context.items.length : context.items.findIndex((i) => i.id === run.item);
  const current = currentItem(context);
  if (current) return current.index;
  const phase = context.timing ? context.timing.phase : undefined;
  return phase === 'before' ? -1 : phase === 'ended' ? context.items.length : null;
}

/** GO: starts the item after the running one now; after the last one the show has ended. */
export function go(run, context) {
  const index = runningIndex(run, context);
  if (index === null || index >= context.items.length) return run;
  if (index + 1 < context.items.length) return startItem(run, context, index + 1);
  return bump(run, { mode: 'cue', item: null, started: context.now, held: null, pausedMs: 0, addedMs: 0 });
}

/** Restarts the item before the running one now (the first one restarts itself). */
export function previous(run, context) {
  const index = runningIndex(run, context);
  if (index === null || index < 0 || !context.items.length) return run;
  return startItem(run, context, Math.max(0, Math.min(index, context.items.length) - 1));
}

/** Starts the item with the id now. */
export function jump(run, context, id) {
  const index = context.items.findIndex((i) => i.id === id);
  return index < 0 ? run : startItem(run, context, index);
}

export function hold(run, context) {
  const cue = inCue(run, context);
  if (!cue || cue.held !== null) return run;
  return bump(cue, { held: context.now });
}

export function resume(run, context) {
  if (run.mode !== 'cue' || run.held === null) return run;
  return bump(run, { held: null, pausedMs: Math.round(run.pausedMs + Math.max(0, context.now - run.held)) });
}

/** Hold or resume: the running item, or the timer when no item runs. */
export function toggleHold(run, context) {
  if (run.mode === 'cue' && run.item !== null) return run.held === null ? hold(run, context) : resume(run, context);
  if (currentItem(context)) return hold(run, context);
  if (run.timer) return run.timer.held === null ? timerHold(run, context) : timerStart(run, context);
  return run;
}

/** Gives the running item ms more (or less) time, up to 7 days in all; finished items stay where
 *  they are. */
export function addTime(run, context, ms) {
  const cue = inCue(run, context);
  if (!cue || Math.abs(cue.addedMs + ms) > LONGEST_SPAN_MS) return run;
  return bump(cue, { addedMs: cue.addedMs + ms });
}

/** Back to the planned times. The item that ran stays reached, so that no offset brings back
 *  an item before it. */
export function backToClock(run) {
  if (run.mode === 'clock') return run;
  return bump(run, { mode: 'clock', held: null, pausedMs: 0, addedMs: 0 });
}

/** On the clock, before the offset changes: keeps the running item as reached with its start. */
export function keepReached(run, context) {
  if (run.mode !== 'clock') return run;
  const current = currentItem(context);
  if (!current || (run.item === current.id && run.started === current.started)) return run;
  return bump(run, { item: current.id, started: current.started });
}

/** After the items changed: a running item that is gone ends the cue; a new duration for the
 *  running item on the clock runs it by cue, for that duration from its start. */
export function afterEdit(run, context, nextItems) {
  const ids = nextItems.map((i) => i.id);
  const actual = objectOf(Object.entries(run.actual).filter(([id]) => ids.includes(id)));
  let next = Object.keys(actual).length === Object.keys(run.actual).length ? run : Object.assign({}, run, { actual });
  if (run.item !== null && !ids.includes(run.item)) {
    return bump(next, { mode: 'clock', item: null, started: null, held: null, pausedMs: 0, addedMs: 0 });
  }
  const current = currentItem(context);
  if (run.mode === 'clock' && current) {
    const before = context.items[current.index];
    const after = nextItems.find((i) => i.id === before.id);
    if (after && after.duration !== before.duration) {
      next = inCue(next, context);
      return bump(next, { addedMs: 0 });
    }
  }
  return next;
}

/** Moves every instant by delta ms, as when the shared clock is set anew; a timer to a time of
 *  day keeps its time. */
export function rebase(run, delta) {
  const move = (ms) => (ms === null ? null : ms + delta);
  if (!delta || (run.started === null && !run.timer && !Object.keys(run.actual).length)) return run;
  return bump(run, {
    started: move(run.started),
    held: move(run.held),
    actual: objectOf(Object.entries(run.actual).map(([id, ms]) => [id, ms + delta])),
    timer: run.timer && withTimer(run.timer, { started: move(run.timer.started), held: move(run.timer.held) }),
  });
}

// The ad-hoc timer.

/** The instant of a time of day (seconds after midnight) nearest to now: at most half a day
 *  ahead, so a time that has just passed counts as passed. */
export function timeOfDayInstant(seconds, now, nowWall) {
  const midnight = Math.floor(nowWall / 86400000) * 86400000;
  let wall = midnight + seconds * 1000;
  if (wall - nowWall > HALF_DAY_MS) wall -= 86400000;
  else if (nowWall - wall >= HALF_DAY_MS) wall += 86400000;
  return wall - (nowWall - now);
}

/** A new timer, running from now. request: {kind, label, lengthMs, until, show}. */
export function timerSet(run, { now }, request) {
  if (!TIMER_KINDS.includes(request.kind)) return run;
  return bump(run, {
    timer: {
      kind: request.kind,
      label: request.label == null ? '' : request.label,
      lengthMs: request.kind === 'down' ? Math.max(0, request.lengthMs) : 0,
      until: request.kind === 'until' ? request.until : null,
      started: now,
      held: null,
      pausedMs: 0,
      show: request.show === 'backstage' ? 'backstage' : 'stage',
      to: [],
      extra: {},
    },
  });
}

/** Starts a timer that was reset, or resumes a held one. */
export function timerStart(run, { now }) {
  const t = run.timer;
  if (!t || (t.started !== null && t.held === null)) return run;
  if (t.started === null) return bump(run, { timer: withTimer(t, { started: now }) });
  return bump(run, {
    timer: withTimer(t, { held: null, pausedMs: Math.round(t.pausedMs + Math.max(0, now - t.held)) }),
  });
}

export function timerHold(run, { now }) {
  const t = run.timer;
  if (!t || t.started === null || t.held !== null) return run;
  return bump(run, { timer: withTimer(t, { held: now }) });
}

/** Back to its full length, stopped; a timer to a time of day runs on from now. */
export function timerReset(run, { now }) {
  const t = run.timer;
  if (!t) return run;
  return bump(run, { timer: withTimer(t, { started: t.kind === 'until' ? now : null, held: null, pausedMs: 0 }) });
}

export function timerShow(run, _context, show) {
  const t = run.timer;
  if (!t || t.show === show) return run;
  return bump(run, { timer: withTimer(t, { show }) });
}

export function timerDismiss(run) {
  return run.timer ? bump(run, { timer: null }) : run;
}

/** What the timer shows at now: {kind, label, main, level, progress, held, running, target,
 *  untilWall, show, to}; target and untilWall on the wall axis (shift = wall - instant). */
export function timerTiming(timer, now, shift) {
  if (!timer) return null;
  const at = timer.held == null ? now : timer.held;
  const elapsed = timer.started === null ? 0 : Math.max(0, at - timer.started - timer.pausedMs);
  const running = timer.started !== null && timer.held === null;
  const out = {
    phase: 'timer',
    kind: timer.kind,
    label: timer.label,
    show: timer.show,
    to: timer.to,
    held: timer.held !== null,
    running,
    progress: null,
    target: null,
    level: 'normal',
    main: null,
    untilWall: null,
    lengthMs: timer.lengthMs,
  };
  let remaining = null;
  if (timer.kind === 'up') {
    out.main = { direction: 'up', ms: elapsed };
  } else if (timer.kind === 'down') {
    remaining = timer.lengthMs - elapsed;
    out.progress = timer.lengthMs > 0 ? Math.min(1, elapsed / timer.lengthMs) : 1;
  } else {
    remaining = timer.until - at + timer.pausedMs;
    out.untilWall = timer.until + shift;
  }
  if (remaining !== null) {
    out.main = remaining > 0 ? { direction: 'down', ms: remaining } : { direction: 'up', ms: -remaining };
    out.level = remaining > 0 ? 'normal' : 'overtime';
    if (running && remaining > 0) out.target = now + shift + remaining;
  }
  return out;
}
