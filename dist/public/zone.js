// Time zones: the wall clock of a zone at an instant, as milliseconds on a UTC-like axis.

const formatters = new Map();

function formatterFor(timeZone) {
  let f = formatters.get(timeZone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hour12: false, // some browsers give midnight as 24, some know no hourCycle
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    });
    formatters.set(timeZone, f);
  }
  return f;
}

/** True when this browser knows the IANA zone name. */
export function isKnownZone(timeZone) {
  if (typeof timeZone !== 'string' || timeZone === '') return false;
  try {
    formatterFor(timeZone);
    return true;
  } catch (_unknown) {
    return false;
  }
}

/** The zone of this device, or null where the browser does not say. */
export function deviceZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch (_unsupported) {
    return null;
  }
}

/** How far the zone's wall clock is ahead of UTC at the instant, in ms. Without a known zone,
 *  the device's own zone. */
export function zoneOffsetMs(instantMs, timeZone) {
  const whole = Math.floor(instantMs / 1000) * 1000;
  if (isKnownZone(timeZone)) {
    const parts = {};
    for (const p of formatterFor(timeZone).formatToParts(new Date(whole))) parts[p.type] = p.value;
    const wall = Date.UTC(
      Number(parts.year),
      Number(parts.month) - 1,
      Number(parts.day),
      Number(parts.hour) % 24,
      Number(parts.minute),
      Number(parts.second),
    );
    return wall - whole;
  }
  return -new Date(whole).getTimezoneOffset() * 60000;
}

/** The wall-clock reading of the zone at the instant, on a UTC-like axis (read it with the
 *  getUTC... methods). */
export function wallClockMs(instantMs, timeZone) {
  return instantMs + zoneOffsetMs(instantMs, timeZone);
}
