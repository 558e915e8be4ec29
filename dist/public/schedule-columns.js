// The columns of a running order in a sheet, CSV or workbook alike: which heading names which
// column, and the rows under them read into a schedule.

import { readSchedule } from './schedule.js';

export const COLUMNS = ['start', 'duration', 'title', 'speaker', 'note', 'id'];

// The headings people give these columns in their own spreadsheets, as headingKey() leaves them.
const HEADINGS = {
  start: ['start', 'starts', 'start time', 'starts at', 'begin', 'begins', 'time', 'from'],
  duration: ['duration', 'minutes', 'mins', 'min', 'length', 'dur', 'runtime', 'running time'],
  title: ['title', 'name', 'item', 'session', 'topic', 'talk', 'segment', 'what'],
  speaker: ['speaker', 'speakers', 'presenter', 'presenters', 'host', 'hosts', 'who', 'by'],
  note: ['note', 'notes', 'comment', 'comments', 'remark', 'remarks', 'crew note', 'crew notes', 'memo'],
  id: ['id'],
};
const COLUMN_OF = new Map(Object.entries(HEADINGS).flatMap(([column, names]) => names.map((n) => [n, column])));

/** A heading as compared: lower case, without a unit in brackets, punctuation or extra spaces. */
function headingKey(heading) {
  return heading
    .toLowerCase()
    .replace(/[([{].*?[)\]}]/g, ' ')
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/** The column each heading names, or null: "Notes", "Start time", "Duration (min)"... */
export function columnOfHeading(heading) {
  return COLUMN_OF.get(headingKey(String(heading ?? ''))) ?? null;
}

/** Reads rows of texts (the first names the columns) into a schedule that keeps base's title,
 *  message and other settings. where names the source in messages: "the CSV", "the sheet
 *  “Day 1”". Returns {ok, schedule, notes} or {ok: false, error}. */
export function scheduleFromRows(rows, base, where) {
  const filled = rows.filter((r) => r.some((f) => String(f ?? '').trim() !== ''));
  if (filled.length === 0) return { ok: false, error: `${capital(where)} holds no rows.` };
  const header = filled[0].map((f) => String(f ?? ''));
  const at = Object.fromEntries(COLUMNS.map((c) => [c, -1]));
  const unused = [];
  header.forEach((heading, i) => {
    const column = columnOfHeading(heading);
    if (column && at[column] < 0) at[column] = i;
    else if (heading.trim()) unused.push(`\u201c${heading.trim()}\u201d`);
  });
  if (at.start < 0 || at.title < 0) {
    const found = header
      .filter((h) => h.trim())
      .slice(0, 6)
      .map((h) => `\u201c${h.trim()}\u201d`)
      .join(', ');
    return {
      ok: false,
      error: `The first row must name the columns; "start" and "title" are needed${found ? ` (it holds ${found})` : ''}.`,
    };
  }
  const items = filled.slice(1).map((r) => {
    const item = {};
    for (const c of COLUMNS)
      if (at[c] >= 0 && r[at[c]] !== undefined && r[at[c]] !== null) item[c] = String(r[at[c]]).trim();
    if (item.id === '') delete item.id;
    return item;
  });
  const result = readSchedule({ ...wireBase(base), items });
  if (!result.ok) return { ok: false, error: `In ${where} (item 1 is the row after the header): ${result.error}` };
  if (unused.length) result.notes.push(`Not used: the column${unused.length === 1 ? '' : 's'} ${unused.join(', ')}.`);
  return result;
}

const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);

function wireBase(base) {
  if (!base) return {};
  return {
    title: base.title,
    date: base.date,
    timeZone: base.timeZone,
    message: base.message,
    blackout: base.blackout,
    ...base.extra,
  };
}
