// What a display shows, as chosen for it: by the operator for this display (the schedule's
// "displays" member, keyed by display id) or on the screen itself. The operator's choice
// wins; what neither chose is the default.

import { DEFAULT_LANGUAGE, isLanguage } from './texts.js';
import { isRole } from './targets.js';

export const HIDE_KEYS = ['hideLateness', 'hideNext', 'hideSpeaker'];

/** The operator's choices for one display id, as the schedule holds them ({} when none). */
export function operatorChoices(schedule, id) {
  const kept = id && schedule && schedule.displays ? schedule.displays[id] : null;
  return kept && typeof kept === 'object' && !Array.isArray(kept) ? kept : {};
}

/** {language, hour12, hideLateness, hideNext, hideSpeaker, role, setBy: {language, hour12}}
 *  for this page: setBy tells "operator", "screen" or "default" for the two a screen can
 *  choose; role is the one the operator gave this display, or null. */
export function resolveChoices(schedule, id, local) {
  const op = operatorChoices(schedule, id);
  const pick = (opValue, localValue, valid, fallback) => {
    if (valid(opValue)) return [opValue, 'operator'];
    if (valid(localValue)) return [localValue, 'screen'];
    return [fallback, 'default'];
  };
  const [language, languageBy] = pick(op.language, local && local.language, isLanguage, DEFAULT_LANGUAGE);
  const [hour12, hour12By] = pick(op.hour12, local && local.hour12, (v) => typeof v === 'boolean', false);
  const out = { language, hour12, setBy: { language: languageBy, hour12: hour12By } };
  for (const key of HIDE_KEYS) out[key] = op[key] === true;
  out.role = isRole(op.role) ? op.role : null;
  return out;
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The schedule with the operator's choices for display id changed: changes maps a key to its
 *  new value, null (or false for a hide) to drop it. An entry left empty goes, and so does the
 *  whole member once no display has choices; keys this page does not know are kept. */
export function withDisplayChoices(schedule, id, changes) {
  const all = isObject(schedule.displays) ? Object.assign({}, schedule.displays) : {};
  const entry = isObject(all[id]) ? Object.assign({}, all[id]) : {};
  for (const [key, value] of Object.entries(changes)) {
    const valid =
      key === 'language'
        ? isLanguage(value)
        : key === 'hour12'
          ? typeof value === 'boolean'
          : key === 'role'
            ? isRole(value)
            : HIDE_KEYS.includes(key)
              ? value === true
              : false;
    if (valid) entry[key] = value;
    else delete entry[key];
  }
  if (Object.keys(entry).length) all[id] = entry;
  else delete all[id];
  return Object.assign({}, schedule, { displays: Object.keys(all).length ? all : null });
}
