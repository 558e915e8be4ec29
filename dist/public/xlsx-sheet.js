// The first sheet of an .xlsx workbook as rows of texts: the zip's parts (zip-entries.js) read
// with the browser's XML parser. A cell formatted as a time gives "h:mm" or "h:mm:ss", so that
// starts and durations read as they show in the spreadsheet program.

import { ZipError, entryBytes, zipEntries } from './zip-entries.js';
import { describeBytes } from './file-kind.js';

const MAX_PART = 32 * 1024 * 1024;
const RELATIONSHIPS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

// Built-in number formats: 14-17 dates, 18-21 and 45-47 times, 22 date and time.
const BUILT_IN = new Map([
  [14, 'date'],
  [15, 'date'],
  [16, 'date'],
  [17, 'date'],
  [18, 'time'],
  [19, 'time'],
  [20, 'time'],
  [21, 'time'],
  [22, 'datetime'],
  [45, 'time'],
  [46, 'time'],
  [47, 'time'],
]);

/** What a number format shows: "time", "datetime", "date" or null (a plain number). */
export function formatKind(id, code) {
  if (code === undefined || code === null) return BUILT_IN.get(id) ?? null;
  const bare = code
    .replace(/"[^"]*"/g, '')
    .replace(/\\./g, '')
    .replace(/\[(?![hms]+\])[^\]]*\]/gi, '');
  const time = /[hs]/i.test(bare);
  const date = /[yd]/i.test(bare);
  return time ? (date ? 'datetime' : 'time') : date ? 'date' : null;
}

const pad = (n) => String(n).padStart(2, '0');

/** A cell's number as its format shows it: a time as "h:mm[:ss]" (hours past 24 for a
 *  duration), the time of day of a date and time, a date as "YYYY-MM-DD". */
export function numberText(value, kind) {
  if (kind === 'time' || kind === 'datetime') {
    let seconds = Math.round(value * 86400);
    if (kind === 'datetime') seconds = ((seconds % 86400) + 86400) % 86400;
    const h = Math.floor(seconds / 3600);
    const m = Math.floor((seconds % 3600) / 60);
    const s = seconds % 60;
    return `${h}:${pad(m)}${s ? `:${pad(s)}` : ''}`;
  }
  if (kind === 'date') {
    const d = new Date(Math.round((value - 25569) * 86400) * 1000); // serial 25569 is 1970-01-01
    return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
  }
  return String(value);
}

/** The column of a cell reference: "A1" -> 0, "AB7" -> 27; -1 without letters. */
export function columnIndex(ref) {
  const letters = /^[A-Z]+/i.exec(ref ?? '');
  if (!letters) return -1;
  return [...letters[0].toUpperCase()].reduce((n, c) => n * 26 + c.charCodeAt(0) - 64, 0) - 1;
}

const all = (node, name) => [...node.getElementsByTagNameNS('*', name)];

/** The text of an element's <t> parts, leaving out phonetic runs. */
function runText(element) {
  return all(element, 't')
    .filter((t) => t.parentNode.localName !== 'rPh')
    .map((t) => t.textContent)
    .join('');
}

/**
 * Reads the first sheet of the workbook in bytes (Uint8Array; name: the file's name).
 * Resolves to {ok: true, rows, sheet} or {ok: false, error} with a sentence for people.
 */
export async function readFirstSheet(bytes, name) {
  const refuse = (why) => ({ ok: false, error: `\u201c${name}\u201d cannot be read as a workbook: ${why}.` });
  if (bytes.length === 0) return refuse('the file is empty');
  if (!(bytes[0] === 0x50 && bytes[1] === 0x4b)) {
    const what = describeBytes(bytes);
    return refuse(
      what ? `it is ${what}, not an .xlsx workbook` : 'it is not an .xlsx workbook (a zip archive of sheets)',
    );
  }
  try {
    const entries = zipEntries(bytes);
    const part = async (path) => {
      const entry = entries.get(path);
      return entry ? new TextDecoder().decode(await entryBytes(bytes, entry, MAX_PART)) : null;
    };
    const workbook = xml(await part('xl/workbook.xml'), 'workbook');
    if (!workbook) {
      if (entries.has('content.xml')) return refuse('it is an OpenDocument file; save it as .xlsx or CSV');
      return refuse('it is a zip archive without a workbook in it');
    }
    const first = all(workbook, 'sheet')[0];
    if (!first) return refuse('it has no sheets');
    const sheetName = first.getAttribute('name') ?? 'Sheet1';
    const rels = xml(await part('xl/_rels/workbook.xml.rels'), 'workbook relations');
    const relId = first.getAttributeNS(RELATIONSHIPS, 'id') ?? first.getAttribute('r:id');
    const target =
      rels &&
      all(rels, 'Relationship')
        .find((r) => r.getAttribute('Id') === relId)
        ?.getAttribute('Target');
    const sheetPath = target ? resolvePart(target) : 'xl/worksheets/sheet1.xml';
    const sheet = xml(await part(sheetPath), 'sheet');
    if (!sheet) return refuse(`its sheet \u201c${sheetName}\u201d is missing`);
    const strings = xml(await part('xl/sharedStrings.xml'), 'shared texts');
    const shared = strings ? all(strings, 'si').map(runText) : [];
    const kinds = cellKinds(xml(await part('xl/styles.xml'), 'styles'));
    return { ok: true, rows: sheetRows(sheet, shared, kinds), sheet: sheetName };
  } catch (e) {
    if (e instanceof ZipError || e instanceof XmlError) return refuse(e.message);
    throw e;
  }
}

class XmlError extends Error {}

function xml(text, what) {
  if (text === null) return null;
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) throw new XmlError(`its ${what} part is damaged`);
  return doc;
}

/** A relationship's target as a path in the archive ("worksheets/sheet1.xml" -> "xl/..."). */
function resolvePart(target) {
  if (target.startsWith('/')) return target.slice(1);
  const parts = ['xl'];
  for (const piece of target.split('/')) {
    if (piece === '..') parts.pop();
    else if (piece && piece !== '.') parts.push(piece);
  }
  return parts.join('/');
}

/** What each cell style's number format shows, by style index. */
function cellKinds(styles) {
  if (!styles) return [];
  const codes = new Map(
    all(styles, 'numFmt').map((f) => [Number(f.getAttribute('numFmtId')), f.getAttribute('formatCode')]),
  );
  const cellXfs = all(styles, 'cellXfs')[0];
  if (!cellXfs) return [];
  return [...cellXfs.children]
    .filter((x) => x.localName === 'xf')
    .map((xf) => {
      const id = Number(xf.getAttribute('numFmtId') ?? 0);
      return formatKind(id, codes.get(id));
    });
}

/** The most rows and columns a sheet can have (row 1048576, column XFD): a cell numbered
 *  beyond them comes from a damaged or made-up file. */
const LAST_ROW = 1048576;
const LAST_COLUMN = 16384;
/** The most cells read, counting the blank ones before a row's last cell: a running order
 *  needs a few thousand. */
const MAX_CELLS = 1000000;

/** The sheet's rows in order, each as its cells' texts; rows the sheet leaves out are left out. */
function sheetRows(sheet, shared, kinds) {
  const rows = new Map();
  let next = 1;
  let cellCount = 0;
  for (const row of all(sheet, 'row')) {
    const r = Number(row.getAttribute('r'));
    const number = Number.isInteger(r) && r > 0 ? r : next;
    if (number > LAST_ROW)
      throw new XmlError(`its sheet has a row numbered ${r}, past the last row a sheet can have (${LAST_ROW})`);
    next = number + 1;
    const cells = [];
    for (const cell of [...row.children].filter((c) => c.localName === 'c')) {
      const ref = cell.getAttribute('r');
      const column = columnIndex(ref);
      if (column >= LAST_COLUMN)
        throw new XmlError(`its sheet has a cell ${ref}, past the last column a sheet can have (XFD)`);
      cells[column >= 0 ? column : cells.length] = cellText(cell, shared, kinds);
    }
    cellCount += cells.length;
    if (cellCount > MAX_CELLS) throw new XmlError(`its sheet has more than ${MAX_CELLS} cells`);
    rows.set(
      number,
      Array.from(cells, (v) => v ?? ''),
    );
  }
  return [...rows.entries()].sort(([a], [b]) => a - b).map(([, cells]) => cells);
}

function cellText(cell, shared, kinds) {
  const type = cell.getAttribute('t') ?? 'n';
  const v = all(cell, 'v')[0]?.textContent ?? '';
  switch (type) {
    case 's':
      return shared[Number(v)] ?? '';
    case 'inlineStr':
      return all(cell, 'is')[0] ? runText(all(cell, 'is')[0]) : '';
    case 'b':
      return v === '1' ? 'TRUE' : 'FALSE';
    case 'n': {
      if (v === '') return '';
      const value = Number(v);
      return Number.isFinite(value) ? numberText(value, kinds[Number(cell.getAttribute('s') ?? 0)] ?? null) : v;
    }
    default:
      return v; // str (a formula's text), e (an error), d (an ISO date)
  }
}
