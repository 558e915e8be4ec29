// The page's transport and timer controls as the server's actions: the names and parameters
// that the control API takes.
import { formatStart } from './schedule.js';

const ACTIONS = new Map([
  ['go', 'go'],
  ['previous', 'previous'],
  ['jump', 'goto'],
  ['hold', 'hold'],
  ['resume', 'resume'],
  ['hold-toggle', 'toggle-hold'],
  ['add-time', 'add'],
  ['back-to-clock', 'clock'],
  ['timer-start', 'timer/resume'],
  ['timer-hold', 'timer/hold'],
  ['timer-reset', 'timer/reset'],
  ['timer-show', 'timer/show'],
  ['timer-dismiss', 'timer/dismiss'],
  ['undo', 'undo'],
]);

/** {action, parameters} for the control named name with its value (an item's id, a time in
 *  ms, where the timer shows); null for a name the server does not know. */
export function showActionFor(name, value) {
  const action = ACTIONS.get(name);
  if (action === undefined) return null;
  const parameters = {};
  if (name === 'jump') parameters.id = value;
  if (name === 'add-time') parameters.seconds = value / 1000;
  if (name === 'timer-show') parameters.show = value;
  return { action, parameters };
}

/** The parameters of a new timer: request {kind, label, show, lengthMs}, seconds the time of
 *  day of one that counts to it, targets who sees it (none: every display). */
export function timerParameters(request, seconds, targets) {
  const parameters = { label: request.label, show: request.show };
  if (targets.length) parameters.to = targets;
  if (request.kind === 'down') parameters.seconds = request.lengthMs / 1000;
  else if (request.kind === 'until') parameters.until = formatStart(seconds);
  else parameters.up = true;
  return parameters;
}
