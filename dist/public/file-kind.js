// A loaded file's bytes as text, or why they are not a text file at all: a workbook, an image
// or a document picked by mistake gets a sentence that says what it is.

const KINDS = [
  { magic: [0x50, 0x4b, 0x03, 0x04], what: 'a zip archive' },
  { magic: [0xd0, 0xcf, 0x11, 0xe0], what: 'an Office document (an old .xls or .doc)', workbook: true },
  { magic: [0x89, 0x50, 0x4e, 0x47], what: 'a PNG image' },
  { magic: [0xff, 0xd8, 0xff], what: 'a JPEG image' },
  { magic: [0x47, 0x49, 0x46, 0x38], what: 'a GIF image' },
  { magic: [0x25, 0x50, 0x44, 0x46], what: 'a PDF document' },
];

const WORKBOOKS = /\.(xlsx|xlsm|xls|ods|numbers)$/i;

function kindOf(bytes, name) {
  if (WORKBOOKS.test(name) && bytes.length) return { what: 'a spreadsheet workbook', workbook: true };
  const kind = KINDS.find((k) => k.magic.every((b, i) => bytes[i] === b));
  if (kind) return kind;
  if (bytes.subarray(0, 4096).includes(0)) return { what: 'a binary file' };
  return null;
}

/** What the bytes are by their first ones ("a PNG image", "a binary file"), or null for text. */
export function describeBytes(bytes) {
  return kindOf(bytes, '')?.what ?? null;
}

/** {ok: true, text} for a text file (UTF-8, or Windows-1252 as older spreadsheets save CSV),
 *  else {ok: false, error}. bytes: Uint8Array; name: the file's name. */
export function readTextFile(bytes, name) {
  const kind = kindOf(bytes, name);
  if (kind) {
    const help = kind.workbook
      ? ' Save it from the spreadsheet program as .xlsx or as CSV (comma separated values) and load that.'
      : ' Load a schedule saved as CSV or JSON.';
    return { ok: false, error: `\u201c${name}\u201d is not a CSV or JSON file: it is ${kind.what}.${help}` };
  }
  try {
    return { ok: true, text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) };
  } catch {
    return { ok: true, text: new TextDecoder('windows-1252').decode(bytes) };
  }
}
