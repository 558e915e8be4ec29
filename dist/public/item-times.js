// An item's times as people write them: its start as a time of day, its duration in minutes,
// as h:mm or with units. The server reads them with the same steps (marvolt/show/ItemTexts.cpp).

import { MAX_TIME_TEXT_LENGTH } from './clock.js';
import { TextReader } from './text-reader.js';
import { LONGEST_SPAN_MS } from './timing.js';

/** "9:05", "09:05:30" (or with dots), "9:05 PM", "9 am", "12:00 AM" (midnight) -> seconds
 *  after midnight; null for anything else. */
export function parseStart(text) {
  if (typeof text !== 'string' || text.length > MAX_TIME_TEXT_LENGTH) return null;
  const reader = new TextReader(text);
  reader.skipBlanks();
  const hours = reader.digits(1, 2);
  if (hours === null) return null;
  const clock = reader.takeAny(':.');
  let minutes = 0;
  let seconds = 0;
  if (clock) {
    minutes = reader.digits(2, 2);
    if (minutes !== null && reader.takeAny(':.')) seconds = reader.digits(2, 2);
  }
  if (minutes === null || seconds === null) return null;
  reader.skipBlanks();
  let marker = null;
  if (!reader.atEnd()) {
    marker = reader.word(2);
    if (marker !== 'am' && marker !== 'pm') return null;
    reader.skipBlanks();
  }
  if (!reader.atEnd() || (!clock && !marker) || minutes > 59 || seconds > 59) return null;
  let hour = hours;
  if (marker) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (marker === 'pm' ? 12 : 0);
  } else if (hour > 23) {
    return null;
  }
  return (hour * 60 + minutes) * 60 + seconds;
}

/** A duration field: a finite number of minutes >= 0, given as minutes ("90", "7,5"), as
 *  h:mm[:ss] ("1:30", "1:30 h") or with units ("15 min", "1 h 30 min", "90 s"), or null when
 *  empty. Throws on junk. */
export function parseDuration(value) {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'string' ? durationMinutes(value) : value;
  if (typeof n !== 'number' || !Number.isFinite(n) || n < 0) {
    throw new Error(`duration ${JSON.stringify(value)} is not a number of minutes`);
  }
  if (n * 60000 > LONGEST_SPAN_MS) throw new Error(`duration ${JSON.stringify(value)} is longer than 7 days`);
  return n;
}

/** A duration text as minutes, a negative number too; NaN for anything else. */
function durationMinutes(text) {
  if (text.length > MAX_TIME_TEXT_LENGTH) return NaN;
  const number = Number(text.trim().replace(',', '.'));
  if (!Number.isNaN(number)) return number;
  const minutes = readDurationText(text);
  return minutes === null ? NaN : minutes;
}

// The units of a duration's parts, largest first, with their lengths in seconds.
const UNITS = [
  [['h', 'hr', 'hrs', 'hour', 'hours'], 3600],
  [['m', 'min', 'mins', 'minute', 'minutes'], 60],
  [['s', 'sec', 'secs', 'second', 'seconds'], 1],
];

/** The place in UNITS of the unit that word names, or UNITS.length for none. */
function unitOf(word) {
  const rank = word === null ? -1 : UNITS.findIndex(([names]) => names.includes(word));
  return rank < 0 ? UNITS.length : rank;
}

/** The rest of "1:30", "1:30:15" or "1:30 h" after its hours and colon, as minutes. */
function readClockDuration(reader, hours) {
  const minutes = reader.digits(2, 2);
  if (minutes === null || minutes > 59) return null;
  let seconds = 0;
  if (reader.take(':')) {
    seconds = reader.digits(2, 2);
    if (seconds === null || seconds > 59) return null;
  }
  reader.skipBlanks();
  if (!reader.atEnd() && unitOf(reader.word(7)) !== 0) return null;
  reader.skipBlanks();
  if (!reader.atEnd()) return null;
  return hours * 60 + minutes + seconds / 60;
}

/** "1:30" and the like, or parts of a number (1 to 6 digits, a fraction after "." or ",")
 *  and a unit each, every unit smaller than the one before: "1 h 30 min", "7.5 min", "90 s". */
function readDurationText(text) {
  const reader = new TextReader(text);
  reader.skipBlanks();
  let whole = reader.digits(1, 6);
  if (whole === null) return null;
  if (reader.take(':')) return readClockDuration(reader, whole);
  let seconds = 0;
  let smallest = 0; // the largest unit the next part may have
  for (;;) {
    let amount = whole;
    if (reader.takeAny('.,')) {
      const micros = reader.fraction(6);
      if (micros === null) return null;
      amount += micros / 1e6;
    }
    reader.skipBlanks();
    const rank = unitOf(reader.word(7));
    if (rank < smallest || rank >= UNITS.length) return null;
    seconds += amount * UNITS[rank][1];
    smallest = rank + 1;
    reader.skipBlanks();
    if (reader.atEnd()) return seconds / 60;
    whole = reader.digits(1, 6);
    if (whole === null) return null;
  }
}
