// What the page knows from the server, and how each server event changes it. Pure functions.

import { readSchedule } from './schedule.js';
import { numberSetting, offsetSetting } from './timing.js';
import { NO_CUES, readCues } from './targets.js';

export const DEFAULT_WARN_MIN = 5;

/** A flag as the server relays it: any JSON value, read leniently. */
export function flag(value) {
  return value === true || value === 1 || value === 'true';
}

/** The display's own settings as kept between visits, with defaults filled in. */
export function displaySettings(kept) {
  const k = kept && typeof kept === 'object' ? kept : {};
  return {
    id: typeof k.id === 'string' && k.id ? k.id : null,
    proof: typeof k.proof === 'string' && k.proof ? k.proof : null,
    name: k.name === undefined ? null : k.name,
    showClock: flag(k.showClock),
    backstageMode: flag(k.backstageMode),
    disableAdmin: flag(k.disableAdmin),
  };
}

/** The data of init: the id from the last "client-settings", the proof that this is that
 *  display, and the settings it holds (no name while it is named by its id). */
export function initData(self) {
  return {
    id: self.id,
    proof: self.proof,
    name: self.name === self.id ? null : self.name,
    showClock: self.showClock,
    backstageMode: self.backstageMode,
    disableAdmin: self.disableAdmin,
  };
}

/** The name to show for a client record or the display's own settings. */
export function displayName(record) {
  if (!record) return '';
  const name = record.name;
  if (name === null || name === undefined || name === '') return record.id == null ? '' : record.id;
  return typeof name === 'string' ? name : JSON.stringify(name);
}

/** The name a person sees for a display: its name, or where none is set "Display 3" by its
 *  place in the server's list of displays (the order they first came), else its id. */
export function displayLabel(record, clients = []) {
  const name = displayName(record);
  if (!record || hasName(record)) return name;
  const at = clients.findIndex((c) => c && c.id === record.id);
  return at >= 0 ? `Display ${at + 1}` : name;
}

/** True when a record has a name of its own: a display starts named by its id. */
/// A record whose display is connected now (one never disconnected has no time there).
export function isOnline(record) {
  return record.disconnected === null || record.disconnected === undefined;
}

export function hasName(record) {
  return (
    Boolean(record) &&
    record.name !== null &&
    record.name !== undefined &&
    record.name !== '' &&
    record.name !== record.id
  );
}

export function initialSession(kept) {
  return {
    self: displaySettings(kept),
    config: null,
    offsetMin: 0,
    warnMin: DEFAULT_WARN_MIN,
    scheduleRaw: undefined,
    schedule: null, // readSchedule's result once the server has sent one
    clients: [],
    addresses: [],
    cues: NO_CUES, // what the server says applies to this display of the targeted cues
  };
}

/** The session with a schedule that the server holds, or that this page has just sent. */
export function withSchedule(session, raw) {
  return Object.assign({}, session, { scheduleRaw: raw, schedule: readSchedule(raw) });
}

/** The session after one server event. time-sync and client-identify are the app's own. */
export function applyServerEvent(session, event, data) {
  switch (event) {
    case 'client-settings':
      if (!data || typeof data !== 'object' || typeof data.id !== 'string') return session;
      // The proof is this page's own: the server never sends it.
      return Object.assign({}, session, { self: Object.assign(displaySettings(data), { proof: session.self.proof }) });
    case 'config': {
      if (!data || typeof data !== 'object' || Array.isArray(data)) return session;
      const next = Object.assign({}, session, {
        config: data,
        offsetMin: offsetSetting(data.scheduleOffset),
        warnMin: numberSetting(data.warnTime, DEFAULT_WARN_MIN),
      });
      return 'schedule' in data ? withSchedule(next, data.schedule) : next;
    }
    case 'schedule':
      return withSchedule(session, data);
    case 'clients':
      return Array.isArray(data)
        ? Object.assign({}, session, { clients: data.filter((c) => c && typeof c === 'object') })
        : session;
    case 'cues':
      return Object.assign({}, session, { cues: readCues(data) });
    case 'ipaddresses':
      return Array.isArray(data)
        ? Object.assign({}, session, { addresses: data.filter((a) => typeof a === 'string') })
        : session;
    default:
      return session;
  }
}

/** The page addresses that other devices can open, one per host address. */
export function pageAddresses(addresses, location) {
  const port = location.port ? `:${location.port}` : '';
  const scheme = location.protocol === 'https:' ? 'https' : 'http';
  return [...new Set(addresses)].map((ip) => `${scheme}://${ip}${port}/`);
}

/** The one address that links and codes give: this page's own when other devices can reach it
 *  (it is not a loopback name), else the first of the computer's addresses; null when none.
 *  A display's identity and token belong to the address it was opened at. */
export function linkAddress(addresses, location) {
  const host = location.hostname;
  const loopback = host === 'localhost' || host === '[::1]' || host === '::1' || /^127\./.test(host);
  if (!loopback) return `${location.origin}/`;
  const all = pageAddresses(addresses, location);
  return all.length ? all[0] : null;
}
