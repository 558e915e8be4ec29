// Keyboard shortcuts. "f" works everywhere; the operator's keys only where the operator's
// controls are allowed, and none while typing in a field. The transport's keys also keep off
// while a control has the focus (Space and the arrows belong to it then).

export const SHORTCUTS = [
  { keys: 'Space', what: 'GO: start the next item now', admin: true },
  { keys: 'H', what: 'Hold / resume', admin: true },
  { keys: 'P', what: 'Previous: restart the item before', admin: true },
  { keys: '\u2192 / \u2190', what: 'Running item 1 minute more / less', admin: true },
  { keys: 'Shift + \u2192 / \u2190', what: 'Running item 5 minutes more / less', admin: true },
  { keys: 'F', what: 'Fullscreen' },
  { keys: 'O', what: 'Operator controls', admin: true },
  { keys: '+ / \u2212', what: 'Schedule 1 minute later / earlier', admin: true },
  { keys: 'Shift + \u2191 / \u2193', what: 'Schedule 5 minutes later / earlier', admin: true },
  { keys: 'M', what: 'Show / hide the message', admin: true },
  { keys: 'B', what: 'Blackout on / off', admin: true },
  { keys: 'I', what: 'Identify all displays', admin: true },
  { keys: 'Esc', what: 'Close panel or overlay' },
];

/** True when the element is a control that takes keys itself: buttons, fields, links. */
export function isControl(target) {
  if (!target || !target.tagName) return false;
  return (
    ['BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'SUMMARY', 'A'].includes(target.tagName) ||
    target.isContentEditable === true
  );
}

const run = (name, value) => ({ type: 'run', name, value });

/** The action for a key press, or null. event: {key, shiftKey, ctrlKey, metaKey, altKey}. */
export function shortcutAction(event, { admin, typing, control = false }) {
  if (typing || event.ctrlKey || event.metaKey || event.altKey) return null;
  const key = event.key;
  if (key === 'Escape') return { type: 'escape' };
  if (key === 'f' || key === 'F') return { type: 'fullscreen' };
  if (!admin) return null;
  if (!control) {
    switch (key) {
      case ' ':
        return run('go');
      case 'h':
      case 'H':
        return run('hold-toggle');
      case 'p':
      case 'P':
        return run('previous');
      case 'ArrowRight':
        return run('add-time', event.shiftKey ? 300000 : 60000);
      case 'ArrowLeft':
        return run('add-time', event.shiftKey ? -300000 : -60000);
      default:
        break;
    }
  }
  switch (key) {
    case 'o':
    case 'O':
      return { type: 'panel-toggle' };
    case '+':
    case '=':
      return { type: 'offset-add', minutes: 1 };
    case '-':
    case '_':
      return { type: 'offset-add', minutes: -1 };
    case 'ArrowUp':
      return event.shiftKey ? { type: 'offset-add', minutes: 5 } : null;
    case 'ArrowDown':
      return event.shiftKey ? { type: 'offset-add', minutes: -5 } : null;
    case 'm':
    case 'M':
      return { type: 'message-toggle' };
    case 'b':
    case 'B':
      return { type: 'blackout-toggle' };
    case 'i':
    case 'I':
      return { type: 'identify-all' };
    default:
      return null;
  }
}
