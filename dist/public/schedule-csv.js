// The running order as CSV: one row per item, columns start, duration, title, speaker, note
// (and id when known). Reads "," ";" or tab separated files with quoted fields, under the
// headings people give these columns.

import { readSchedule } from './schedule.js';

const COLUMNS = ['start', 'duration', 'title', 'speaker', 'note', 'id'];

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
  return heading.toLowerCase().replace(/[([{].*?[)\]}]/g, ' ').replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
}

/** The column each heading names, or null: "Notes", "Start time", "Duration (min)"... */
export function columnOfHeading(heading) {
  return COLUMN_OF.get(headingKey(heading)) ?? null;
}

/** Splits CSV text into rows of fields (RFC 4180 quoting, CRLF or LF line ends). */
export function parseCsv(textValue, separator = ',') {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  let i = 0;
  const src = textValue.replace(/^\uFEFF/, '');
  while (i < src.length) {
    const c = src[i];
    if (quoted) {
      if (c === '"' && src[i + 1] === '"') { field += '"'; i += 2; continue; }
      if (c === '"') { quoted = false; i++; continue; }
      field += c; i++; continue;
    }
    if (c === '"' && field === '') { quoted = true; i++; continue; }
    if (c === separator) { row.push(field); field = ''; i++; continue; }
    if (c === '\r' || c === '\n') {
      row.push(field); rows.push(row); row = []; field = '';
      i += c === '\r' && src[i + 1] === '\n' ? 2 : 1;
      continue;
    }
    field += c; i++;
  }
  if (quoted) throw new Error('A quoted field is not closed.');
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows.filter((r) => r.some((f) => f.trim() !== ''));
}

function quote(value) {
  const s = value === null || value === undefined ? '' : String(value);
  return /[",;\r\n]/.test(s) || /^\s|\s$/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

/** The schedule's items as CSV text with a header row. */
export function scheduleToCsv(schedule) {
  const lines = [COLUMNS.join(',')];
  for (const item of schedule.items) {
    lines.push([item.start, item.duration ?? '', item.title, item.speaker, item.note, item.id].map(quote).join(','));
  }
  return `${lines.join('\r\n')}\r\n`;
}

/** Reads CSV text into a schedule that keeps base's title, message and other settings.
 *  Returns {ok, schedule, notes} or {ok: false, error}. */
export function scheduleFromCsv(textValue, base) {
  let rows;
  try {
    const firstLine = textValue.replace(/^\uFEFF/, '').split(/\r?\n/, 1)[0];
    const separator = firstLine.includes(',') ? ',' : firstLine.includes(';') ? ';' : firstLine.includes('\t') ? '\t' : ',';
    rows = parseCsv(textValue, separator);
  } catch (e) {
    return { ok: false, error: `This CSV cannot be read: ${e.message}` };
  }
  if (rows.length === 0) return { ok: false, error: 'This CSV holds no rows.' };
  const at = Object.fromEntries(COLUMNS.map((c) => [c, -1]));
  const unused = [];
  rows[0].forEach((heading, i) => {
    const column = columnOfHeading(heading);
    if (column && at[column] < 0) at[column] = i;
    else if (heading.trim()) unused.push(`\u201c${heading.trim()}\u201d`);
  });
  if (at.start < 0 || at.title < 0) {
    const found = rows[0].filter((h) => h.trim()).slice(0, 6).map((h) => `\u201c${h.trim()}\u201d`).join(', ');
    return { ok: false, error: `The first row must name the columns; "start" and "title" are needed${found ? ` (it holds ${found})` : ''}.` };
  }
  const items = rows.slice(1).map((r) => {
    const item = {};
    for (const c of COLUMNS) if (at[c] >= 0 && r[at[c]] !== undefined) item[c] = r[at[c]].trim();
    if (item.id === '') delete item.id;
    return item;
  });
  const result = readSchedule({ ...wireBase(base), items });
  if (!result.ok) return { ok: false, error: `In the CSV (item 1 is the row after the header): ${result.error}` };
  if (unused.length) result.notes.push(`Not used: the column${unused.length === 1 ? '' : 's'} ${unused.join(', ')}.`);
  return result;
}

function wireBase(base) {
  if (!base) return {};
  return {
    title: base.title, date: base.date, timeZone: base.timeZone, message: base.message,
    blackout: base.blackout, ...base.extra,
  };
}
