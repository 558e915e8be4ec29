// The running order as CSV: one row per item, columns start, duration, title, speaker, note
// (and id when known). Reads "," ";" or tab separated files with quoted fields; the columns
// are found by their headings (schedule-columns.js).

import { COLUMNS, scheduleFromRows } from './schedule-columns.js';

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
      if (c === '"' && src[i + 1] === '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c === '"') {
        quoted = false;
        i++;
        continue;
      }
      field += c;
      i++;
      continue;
    }
    if (c === '"' && field === '') {
      quoted = true;
      i++;
      continue;
    }
    if (c === separator) {
      row.push(field);
      field = '';
      i++;
      continue;
    }
    if (c === '\r' || c === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      i += c === '\r' && src[i + 1] === '\n' ? 2 : 1;
      continue;
    }
    field += c;
    i++;
  }
  if (quoted) throw new Error('A quoted field is not closed.');
  if (field !== '' || row.length) {
    row.push(field);
    rows.push(row);
  }
  return rows.filter((r) => r.some((f) => f.trim() !== ''));
}

/** One CSV line of values, quoted where needed. */
export function csvLine(values) {
  return values.map(quote).join(',');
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
    const separator = firstLine.includes(',')
      ? ','
      : firstLine.includes(';')
        ? ';'
        : firstLine.includes('\t')
          ? '\t'
          : ',';
    rows = parseCsv(textValue, separator);
  } catch (e) {
    return { ok: false, error: `This CSV cannot be read: ${e.message}` };
  }
  return scheduleFromRows(rows, base, 'the CSV');
}
