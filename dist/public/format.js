// Texts for times and durations. Wall-clock values are ms on a UTC-like axis (see zone.js).

const pad = (n) => String(n).padStart(2, '0');

/** A duration as "MM:SS", or "H:MM:SS" from one hour on. A countdown rounds up, so that it
 *  shows 00:00 only at its end; a count-up rounds down. */
export function formatDuration(ms, direction = 'down') {
  const safe = Math.max(0, Number.isFinite(ms) ? ms : 0);
  const total = direction === 'down' ? Math.ceil(safe / 1000 - 1e-6) : Math.floor(safe / 1000 + 1e-6);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${pad(m)}:${pad(s)}`;
}

/** A duration in words for small print: "12 min", "1 h 05 min", "40 s". */
/** Whole minutes as "45 min", from an hour on "4 h 05 min". */
export function formatMinutes(minutes) {
  return minutes < 60 ? `${minutes} min` : `${Math.floor(minutes / 60)} h ${pad(minutes % 60)} min`;
}

export function formatSpan(ms) {
  if (!(ms >= 59500)) return `${Math.max(0, Math.ceil(ms / 1000))} s`;
  return formatMinutes(Math.round(ms / 60000));
}

/** Hours, minutes and seconds as "HH:MM[:SS]", or on a 12-hour clock "h:MM[:SS] PM" when
 *  marks gives the words for before and after noon (["AM", "PM"]). */
function timeText(d, withSeconds, marks) {
  const hours = d.getUTCHours();
  const shown = marks ? String(hours % 12 || 12) : pad(hours);
  const hms = `${shown}:${pad(d.getUTCMinutes())}${withSeconds ? `:${pad(d.getUTCSeconds())}` : ''}`;
  return marks ? `${hms}\u00a0${marks[hours < 12 ? 0 : 1]}` : hms;
}

/** A time of day "HH:MM:SS" or "HH:MM" (12-hour with marks, see timeText). */
export function formatClock(wallMs, withSeconds = true, marks = null) {
  return timeText(new Date(wallMs), withSeconds, marks);
}

/** A time of day "HH:MM", with ":SS" only when the seconds are not zero. */
export function formatTimeOfDay(wallMs, marks = null) {
  const d = new Date(Math.round(wallMs / 1000) * 1000);
  return timeText(d, d.getUTCSeconds() !== 0, marks);
}

/** The schedule offset in words: "No offset", "Planned times 5 min later", "... 3 min earlier".
 *  How late the show runs is lateness.js's. */
export function formatOffset(minutes) {
  if (!minutes) return 'No offset';
  const n = Math.abs(minutes);
  const text = Number.isInteger(n) ? String(n) : n.toFixed(1);
  return `Planned times ${text} min ${minutes > 0 ? 'later' : 'earlier'}`;
}

/** The signed offset for a button or badge: "+5", "−3", "0". */
export function formatSignedMinutes(minutes) {
  if (!minutes) return '0';
  const n = Math.abs(minutes);
  const text = Number.isInteger(n) ? String(n) : n.toFixed(1);
  return minutes > 0 ? `+${text}` : `\u2212${text}`;
}

/** "since 14:05" for an instant on a UTC-like axis, with the date when it is not today. */
export function formatSince(wallMs, nowWallMs) {
  const day = (ms) => Math.floor(ms / 86400000);
  const d = new Date(wallMs);
  const time = formatClock(wallMs, false);
  if (day(wallMs) === day(nowWallMs)) return `since ${time}`;
  return `since ${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${time}`;
}

/** An item's planned length: "45 min", or "1:30 h" from an hour on. */
export function durationText(minutes) {
  if (minutes < 60 || !Number.isInteger(minutes)) return `${minutes} min`;
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')} h`;
}
