// Time texts: the server's instants as this page reads them, and the one it sends.

const TIME_TEXT =
  /^(\d{4})-(\d{1,2})-(\d{1,2})[Tt ](\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}(?::?\d{2}(?::?\d{2}(?:\.\d{1,6})?)?)?)$/;

/** The longest time text read, blanks around it included; a longer one is refused unread, as
 *  the server refuses it. */
export const MAX_TIME_TEXT_LENGTH = 64;

/** Reads an ISO 8601 instant with a zone ("...+00:00", "...Z"); returns epoch ms with the
 *  microseconds as a fraction, or NaN for anything else. */
export function parseTimeText(text) {
  if (typeof text !== 'string' || text.length > MAX_TIME_TEXT_LENGTH) return NaN;
  const m = TIME_TEXT.exec(text.trim());
  if (!m) return NaN;
  const [, y, mo, d, h, mi, s, frac = '', zone] = m;
  const month = Number(mo);
  const day = Number(d);
  if (month < 1 || month > 12 || day < 1 || Number(h) > 23 || Number(mi) > 59 || Number(s) > 59) {
    return NaN;
  }
  const base = Date.UTC(Number(y), month - 1, day, Number(h), Number(mi), Number(s));
  if (new Date(base).getUTCDate() !== day) return NaN; // 30 February and the like
  const micros = Number(frac.padEnd(6, '0').slice(0, 6));
  return base + micros / 1000 - zoneMs(zone);
}

function zoneMs(zone) {
  if (zone === 'Z') return 0;
  const sign = zone[0] === '-' ? -1 : 1;
  const digits = zone.slice(1).replace(/:/g, '');
  const hours = Number(digits.slice(0, 2));
  const minutes = Number(digits.slice(2, 4) || 0);
  const seconds = Number(digits.slice(4) || 0);
  return sign * ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

/** The time text that sets the shared clock to the instant ms: always with a fraction. */
export function deviceTimeText(ms) {
  return new Date(Math.floor(ms)).toISOString();
}
