// The names of targets as the operator reads them: a role's name, or a display's label.

import { displayLabel } from './session.js';
import { ROLES, cleanTargets } from './targets.js';

/** The name of a target for people: a role's name, or the label of the display with that id. */
export function targetLabel(target, clients) {
  for (const role of ROLES) if (role[0] === target) return role[1];
  const client = clients.find((c) => c && c.id === target);
  return client ? displayLabel(client, clients) : `Display ${target}`;
}

/** The names of targets joined for a line of text; "All displays" for none. */
export function targetsText(to, clients) {
  const targets = cleanTargets(to);
  return targets.length ? targets.map((target) => targetLabel(target, clients)).join(', ') : 'All displays';
}
