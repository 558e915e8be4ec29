// Who a message, a blackout or the timer is for: every display, or some roles and displays
// ("to": a list of roles and display ids; none for every display). The server keeps the
// targeted message and blackout apart from the schedule and tells each display, as "cues",
// what of them applies to it; this page puts them together with the schedule's own.

/** The roles a display can be given, with their names, in the order lists offer them. */
export const ROLES = [
  ['stage', 'Stage screen'],
  ['confidence', 'Confidence monitor'],
  ['backstage', 'Backstage'],
  ['audience', 'Audience / foyer'],
];

export function isRole(value) {
  return ROLES.some((role) => role[0] === value);
}

/** What a display hears before any "cues": nothing targeted applies to it. */
export const NO_CUES = { message: null, blackout: false, targeted: null };

/** A target list as kept: texts only, each once; [] for every display. */
export function cleanTargets(to) {
  if (!Array.isArray(to)) return [];
  const out = [];
  for (const target of to) if (typeof target === 'string' && target && out.indexOf(target) < 0) out.push(target);
  return out;
}

/** Whether targets reach the display with id and role (null: none). */
export function reaches(to, id, role) {
  const targets = cleanTargets(to);
  return targets.length === 0 || targets.indexOf(id) >= 0 || (role !== null && targets.indexOf(role) >= 0);
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function readMessage(raw) {
  if (!isObject(raw) || typeof raw.text !== 'string' || !raw.text.trim()) return null;
  return { text: raw.text, blink: raw.blink === true };
}

/** The "cues" event read leniently: {message, blackout, targeted}; targeted (an operator's
 *  only) is {messages: [{to, text, blink}], blackout: [target]}, or null. */
export function readCues(data) {
  if (!isObject(data)) return NO_CUES;
  let targeted = null;
  if (isObject(data.targeted)) {
    const messages = [];
    for (const entry of Array.isArray(data.targeted.messages) ? data.targeted.messages : []) {
      const message = readMessage(entry);
      if (message && typeof entry.to === 'string' && entry.to)
        messages.push({ to: entry.to, text: message.text, blink: message.blink });
    }
    targeted = { messages, blackout: cleanTargets(data.targeted.blackout) };
  }
  return { message: readMessage(data.message), blackout: data.blackout === true, targeted };
}

/** What this display shows of the message and the blackout: the message meant for it before
 *  the schedule's shown one, and black when either the schedule or a targeted blackout says so.
 *  {message: {text, blink} | null, blackout}. */
export function shownCues(schedule, cues) {
  let message = cues.message;
  if (!message && schedule && schedule.message.visible && schedule.message.text.trim())
    message = { text: schedule.message.text, blink: schedule.message.blink };
  return { message, blackout: Boolean(schedule && schedule.blackout) || cues.blackout };
}

/** Whether every one of targets is in list (a list of targets), and there is at least one. */
export function allIn(targets, list) {
  return targets.length > 0 && targets.every((target) => list.indexOf(target) >= 0);
}

/** Those of targets that name the display with id or its role. */
export function targetsHere(targets, id, role) {
  return targets.filter((target) => target === id || (role !== null && target === role));
}

/** The targeted messages and blackouts that an operator's "cues" list; none for other pages. */
export function targetedOf(cues) {
  return cues.targeted || { messages: [], blackout: [] };
}

/** The rank of a target in lists: the roles first, in their order, then the displays. */
export function targetRank(target) {
  for (let i = 0; i < ROLES.length; i++) if (ROLES[i][0] === target) return i;
  return ROLES.length;
}
