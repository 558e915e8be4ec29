// The schedule form shared through the server, read tolerantly and written in version 2:
// {"version":2,"title","date"?,"timeZone"?,
//  "items":[{"id","title","speaker"?,"note"?,"start":"HH:MM[:SS]","duration"?(minutes)}],
//  "message":{"text","visible","blink"},"blackout":false,"run":{...},
//  "presets"?:["text" | {"text","to":[target]},...]}
// "run" is the running state (run-state.js). Version 1 has no "run" and reads as the clock.
// "presets" are the operator's ready messages, each for every display or for some (targets.js);
// without it the page offers its defaults.
// "displays" holds the operator's choices per display id (display-choices.js), once made.
// Members this page does not know are kept and written back.

import { parseDuration, parseStart } from './item-times.js';
import { isKnownZone } from './zone.js';
import { clockRun, readRun, writeRun } from './run-state.js';
import { plannedTimeline } from './timing.js';
import { cleanTargets } from './targets.js';

// The readers of an item's start and duration, offered with the rest of the schedule form.
export { parseDuration, parseStart };

export const SCHEDULE_VERSION = 2;

const TOP_KEYS = ['version', 'title', 'date', 'timeZone', 'items', 'message', 'blackout', 'run', 'presets', 'displays'];

export const DEFAULT_PRESETS = ['5 minutes', 'Wrap up', 'Mic check'];
export const MAX_PRESETS = 12;
export const MAX_PRESET_LENGTH = 200;
const ITEM_KEYS = ['id', 'title', 'speaker', 'note', 'start', 'duration'];

export function emptySchedule() {
  return {
    version: SCHEDULE_VERSION,
    title: '',
    date: null,
    timeZone: null,
    items: [],
    message: { text: '', visible: false, blink: false },
    blackout: false,
    run: clockRun(),
    runProblem: null,
    runRaw: undefined,
    presets: null,
    displays: null,
    extra: {},
  };
}

/** Seconds after midnight -> "HH:MM", or "HH:MM:SS" when the seconds are not zero. */
export function formatStart(seconds) {
  const pad = (n) => String(n).padStart(2, '0');
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  return s ? `${pad(h)}:${pad(m)}:${pad(s)}` : `${pad(h)}:${pad(m)}`;
}

function text(value, what) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  throw new Error(`${what} is not text`);
}

function rest(obj, known) {
  const out = {};
  for (const [k, v] of Object.entries(obj)) if (!known.includes(k)) out[k] = v;
  return out;
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'a list';
  return typeof value === 'string' ? 'a text' : `a ${typeof value}`;
}

function readItem(raw, index, usedIds) {
  const where = `Item ${index + 1}`;
  if (!isObject(raw)) throw new Error(`${where} is ${describe(raw)}, not an item`);
  const title = text(raw.title, `${where}: the title`);
  const named = title ? `${where} ("${title}")` : where;
  const startSec = parseStart(raw.start);
  if (startSec === null) {
    throw new Error(
      `${named} has no valid start time (HH:MM): ${JSON.stringify(raw.start === undefined ? null : raw.start)}`,
    );
  }
  let duration;
  try {
    duration = parseDuration(raw.duration);
  } catch (e) {
    throw new Error(`${named}: ${e.message}`);
  }
  let id = typeof raw.id === 'string' && raw.id ? raw.id : typeof raw.id === 'number' ? String(raw.id) : '';
  if (!id || usedIds.has(id)) id = uniqueId(usedIds, `item-${index + 1}`);
  usedIds.add(id);
  return {
    id,
    title,
    speaker: text(raw.speaker, `${named}: the speaker`),
    note: text(raw.note, `${named}: the note`),
    start: formatStart(startSec),
    startSec,
    duration,
    extra: rest(raw, ITEM_KEYS),
  };
}

function uniqueId(used, wanted) {
  let id = wanted;
  for (let n = 2; used.has(id); n++) id = `${wanted}-${n}`;
  return id;
}

function readMessage(raw) {
  if (raw === undefined || raw === null) return { text: '', visible: false, blink: false };
  if (typeof raw === 'string') return { text: raw, visible: raw !== '', blink: false };
  if (!isObject(raw)) throw new Error(`the message is ${describe(raw)}`);
  return { text: text(raw.text, 'the message text'), visible: raw.visible === true, blink: raw.blink === true };
}

/** Reads whatever the server holds as the schedule.
 *  Returns {ok: true, schedule, notes} or {ok: false, error} with a sentence for people. */
export function readSchedule(raw) {
  try {
    return readOrThrow(raw);
  } catch (e) {
    return { ok: false, error: e.message };
  }
}

function readOrThrow(raw) {
  const notes = [];
  if (raw === null || raw === undefined || (Array.isArray(raw) && raw.length === 0)) {
    return { ok: true, schedule: emptySchedule(), notes };
  }
  if (Array.isArray(raw)) raw = { items: raw }; // a bare list of items
  if (!isObject(raw)) throw new Error(`The schedule is ${describe(raw)}, not a schedule.`);

  let version = raw.version == null ? SCHEDULE_VERSION : raw.version;
  if (typeof version === 'string' && /^\d+$/.test(version)) version = Number(version);
  if (!Number.isInteger(version) || version < 1) {
    throw new Error(`The schedule has an unknown form version: ${JSON.stringify(raw.version)}.`);
  }
  const newer = version > SCHEDULE_VERSION;
  if (newer) notes.push(`This schedule was written in a newer form (version ${version}); some of it may not show.`);

  const items = raw.items == null ? [] : raw.items;
  if (!Array.isArray(items)) {
    throw new Error(
      `The schedule's items are ${describe(items)}, not a list${newer ? ` (form version ${version})` : ''}.`,
    );
  }
  const used = new Set();
  const schedule = {
    version: SCHEDULE_VERSION,
    title: text(raw.title, 'The schedule title'),
    date: null,
    timeZone: null,
    items: items.map((item, i) => readItem(item, i, used)),
    message: readMessage(raw.message),
    blackout: raw.blackout === true,
    presets: null,
    displays: null,
    extra: rest(raw, TOP_KEYS),
  };
  if (raw.displays !== undefined && raw.displays !== null) {
    if (isObject(raw.displays)) schedule.displays = raw.displays;
    else notes.push(`The choices per display are ${describe(raw.displays)}, not a set of choices; none are used.`);
  }
  if (raw.presets !== undefined && raw.presets !== null) {
    if (Array.isArray(raw.presets)) schedule.presets = cleanPresets(raw.presets);
    else notes.push(`The preset messages are ${describe(raw.presets)}, not a list; the usual ones are offered.`);
  }
  const { run, problem } = readRun(
    raw.run,
    schedule.items.map((i) => i.id),
  );
  // A running state that cannot be used is written back as it came until an operator replaces it.
  Object.assign(schedule, { run, runProblem: problem, runRaw: problem ? raw.run : undefined });
  if (raw.date !== undefined && raw.date !== null && raw.date !== '') {
    if (isDate(raw.date)) schedule.date = raw.date;
    else notes.push(`The date ${JSON.stringify(raw.date)} is not a date (YYYY-MM-DD) and was left out.`);
  }
  if (raw.timeZone !== undefined && raw.timeZone !== null && raw.timeZone !== '') {
    if (isKnownZone(raw.timeZone)) schedule.timeZone = raw.timeZone;
    else notes.push(`The time zone ${JSON.stringify(raw.timeZone)} is unknown here; this device's zone is used.`);
  }
  return { ok: true, schedule, notes };
}

function isDate(value) {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
  const [y, m, d] = value.split('-').map(Number);
  const t = new Date(Date.UTC(y, m - 1, d));
  return t.getUTCFullYear() === y && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
}

/** The most bytes a schedule may take as this page sends it: a channel message holds at most
 *  1 MiB (the server closes the connection on a larger one), its envelope included. */
export const MAX_SCHEDULE_BYTES = 1024 * 1024 - 1024;

/** Why the schedule cannot be sent (it is too large), or null. */
export function scheduleSizeProblem(schedule) {
  const bytes = new TextEncoder().encode(JSON.stringify(toWire(schedule))).length;
  if (bytes <= MAX_SCHEDULE_BYTES) return null;
  return `the schedule would take ${Math.ceil(bytes / 1024)} KB, more than the ${Math.floor(MAX_SCHEDULE_BYTES / 1024)} KB a schedule may have`;
}

/** The wire form of a schedule (what schedule_update sends and the settings file keeps). */
export function toWire(schedule) {
  const out = { version: SCHEDULE_VERSION };
  if (schedule.title) out.title = schedule.title;
  if (schedule.date) out.date = schedule.date;
  if (schedule.timeZone) out.timeZone = schedule.timeZone;
  out.items = schedule.items.map(wireItem);
  out.message = { text: schedule.message.text, visible: schedule.message.visible, blink: schedule.message.blink };
  out.blackout = schedule.blackout;
  out.run = schedule.runRaw !== undefined ? schedule.runRaw : writeRun(schedule.run || clockRun());
  if (schedule.presets) out.presets = schedule.presets.map((p) => makePreset(presetText(p), presetTargets(p)));
  if (schedule.displays) out.displays = schedule.displays;
  return Object.assign(out, schedule.extra);
}

/** The wire form of an item. */
export function wireItem(item) {
  const o = { id: item.id, title: item.title };
  if (item.speaker) o.speaker = item.speaker;
  if (item.note) o.note = item.note;
  o.start = item.start;
  if (item.duration !== null && item.duration !== undefined) o.duration = item.duration;
  return Object.assign(o, item.extra);
}

/** Preset messages as kept: each a text, or {text, to} for one meant for some displays only
 *  (makePreset); trimmed, no empty or repeated ones, at most MAX_PRESETS of at most
 *  MAX_PRESET_LENGTH characters. */
export function cleanPresets(list) {
  const out = [];
  const seen = [];
  for (const value of list) {
    const raw = isObject(value) ? value.text : value;
    if (typeof raw !== 'string') continue;
    const preset = makePreset(raw.trim().slice(0, MAX_PRESET_LENGTH), isObject(value) ? value.to : []);
    const key = JSON.stringify([presetText(preset), presetTargets(preset).sort()]);
    if (presetText(preset) && seen.indexOf(key) < 0 && out.length < MAX_PRESETS) {
      seen.push(key);
      out.push(preset);
    }
  }
  return out;
}

/** A preset of text for targets: the text alone when it is for every display. */
export function makePreset(textValue, to) {
  const targets = cleanTargets(to);
  return targets.length ? { text: textValue, to: targets } : textValue;
}

export function presetText(preset) {
  return typeof preset === 'string' ? preset : preset.text;
}

/** The targets of a preset: [] for every display. */
export function presetTargets(preset) {
  return typeof preset === 'string' ? [] : preset.to.slice();
}

/** The preset messages the operator is offered. */
export function presetsOf(schedule) {
  return schedule.presets || DEFAULT_PRESETS;
}

export function withPresets(schedule, list) {
  return Object.assign({}, schedule, { presets: cleanPresets(list) });
}

/** The schedule with a new running state from this page. */
export function withRun(schedule, run) {
  return Object.assign({}, schedule, { run, runProblem: null, runRaw: undefined });
}

/** Parses a JSON text as a schedule: {ok, schedule, notes} or {ok: false, error}. */
export function scheduleFromJson(textValue) {
  let raw;
  try {
    raw = JSON.parse(textValue);
  } catch (e) {
    return { ok: false, error: `This is not valid JSON: ${e.message}` };
  }
  return readSchedule(raw);
}

// Editing: each returns a new schedule and leaves the old one as it was.

/** A fresh item id that the schedule does not hold yet. */
export function newItemId(schedule, random = Math.random) {
  const used = new Set(schedule.items.map((i) => i.id));
  let id;
  do
    id = `i${Math.floor(random() * 36 ** 6)
      .toString(36)
      .padStart(6, '0')}`;
  while (used.has(id));
  return id;
}

/** Reads the editor's fields into an item; throws with a message on a bad field. */
export function itemFromFields(fields, id) {
  const startSec = parseStart(fields.start);
  if (startSec === null) throw new Error('Give the start as a time of day: HH:MM, HH:MM:SS or 9:30 AM.');
  let duration;
  try {
    duration = parseDuration(fields.duration);
  } catch (_unreadable) {
    throw new Error('Give the duration in minutes, as h:mm or as 1 h 30 min, or leave it empty.');
  }
  return {
    id,
    title: textOf(fields.title),
    speaker: textOf(fields.speaker),
    note: textOf(fields.note),
    start: formatStart(startSec),
    startSec,
    duration,
    extra: fields.extra || {},
  };
}

const textOf = (field) => (field == null ? '' : String(field).trim());

export function withItems(schedule, items) {
  return Object.assign({}, schedule, { items });
}

const DAY_SEC = 86400;

/**
 * Where an item that starts at startSec goes in the running order, read as the day the items
 * run (a start earlier than the one before is on the next day): {index, atSec}, atSec on that
 * day's axis (0 is the first item's midnight). A start within the span of the items goes to its
 * place there (22:00 -> 02:00 takes 23:52 between them), after the items that start at the same
 * time, or before them with tiesBefore; a start outside the span goes before the first item or
 * after the last, whichever it is nearer to.
 */
export function placeByRunningOrder(items, startSec, { tiesBefore = false } = {}) {
  if (!items.length) return { index: 0, atSec: startSec };
  const starts = plannedTimeline(items).map((p) => p.start / 1000);
  const first = starts[0];
  const last = starts[starts.length - 1];
  for (let atSec = startSec; atSec <= last; atSec += DAY_SEC) {
    if (atSec < first) continue;
    const index = starts.findIndex((s) => (tiesBefore ? s >= atSec : s > atSec));
    return { index: index < 0 ? items.length : index, atSec };
  }
  const wrap = (sec) => ((sec % DAY_SEC) + DAY_SEC) % DAY_SEC;
  const beforeFirst = wrap(first - startSec);
  const afterLast = wrap(startSec - last);
  return beforeFirst <= afterLast
    ? { index: 0, atSec: first - beforeFirst }
    : { index: items.length, atSec: last + afterLast };
}

/** Where a new item goes (placeByRunningOrder). */
export function insertionIndex(items, startSec) {
  return placeByRunningOrder(items, startSec).index;
}

/** Adds the item by its start, or replaces the item with the same id: in its place while its
 *  start stays, else at the place of its new start. */
export function putItem(schedule, item) {
  const at = schedule.items.findIndex((i) => i.id === item.id);
  if (at >= 0 && schedule.items[at].startSec === item.startSec) {
    const items = schedule.items.slice();
    items[at] = Object.assign({}, item, { extra: schedule.items[at].extra });
    return withItems(schedule, items);
  }
  const placed = at < 0 ? item : Object.assign({}, item, { extra: schedule.items[at].extra });
  const items = schedule.items.filter((i) => i.id !== item.id);
  items.splice(insertionIndex(items, item.startSec), 0, placed);
  return withItems(schedule, items);
}

/** The items with a duration whose planned time the change from before to after cuts short
 *  (a later start in their way): [{item, beforeMs, afterMs}]. */
export function cutShort(before, after) {
  const lengths = (items) => {
    const planned = plannedTimeline(items);
    return new Map(
      items.map((item, i) => [item.id, planned[i].end === null ? null : planned[i].end - planned[i].start]),
    );
  };
  const was = lengths(before);
  const now = lengths(after);
  return after
    .filter(
      (item) =>
        item.duration !== null &&
        was.get(item.id) != null &&
        now.get(item.id) !== null &&
        now.get(item.id) < was.get(item.id),
    )
    .map((item) => ({ item, beforeMs: was.get(item.id), afterMs: now.get(item.id) }));
}

/** Puts the item before the first one that starts at or after it, and moves that one and all
 *  after it later by as much as the item needs, so that nothing is cut short. */
export function putItemRippling(schedule, item) {
  const items = schedule.items.filter((i) => i.id !== item.id);
  const { index: at, atSec } = placeByRunningOrder(items, item.startSec, { tiesBefore: true });
  if (at >= items.length) return putItem(schedule, item);
  const starts = plannedTimeline(items).map((p) => p.start / 1000);
  const shift = atSec + Math.round((item.duration == null ? 0 : item.duration) * 60) - starts[at];
  const old = schedule.items.find((i) => i.id === item.id);
  const placed = Object.assign({}, item, { extra: (old && old.extra) || item.extra });
  const moved = items.map((it, i) => {
    if (i < at || shift <= 0) return it;
    const startSec = (it.startSec + shift) % DAY_SEC;
    return Object.assign({}, it, { startSec, start: formatStart(startSec) });
  });
  moved.splice(at, 0, placed);
  return withItems(schedule, moved);
}

export function removeItem(schedule, id) {
  return withItems(
    schedule,
    schedule.items.filter((i) => i.id !== id),
  );
}

/** Moves an item by delta places (-1 up, +1 down), within bounds. */
export function moveItem(schedule, id, delta) {
  const from = schedule.items.findIndex((i) => i.id === id);
  const to = from + delta;
  if (from < 0 || to < 0 || to >= schedule.items.length) return schedule;
  const items = schedule.items.slice();
  const [item] = items.splice(from, 1);
  items.splice(to, 0, item);
  return withItems(schedule, items);
}

/** A start for a new item: where the last one ends, or on the next full quarter hour. */
export function suggestStart(schedule, nowWallMs) {
  const last = schedule.items[schedule.items.length - 1];
  if (last) {
    const end = last.startSec + Math.round((last.duration == null ? 30 : last.duration) * 60);
    return formatStart(end % 86400);
  }
  const minutes = Math.floor((nowWallMs % 86400000) / 60000);
  return formatStart(((Math.ceil((minutes + 1) / 15) * 15) % 1440) * 60);
}
