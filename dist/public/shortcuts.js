// Keyboard shortcuts. "f" works everywhere; the operator's keys only where the operator's
// controls are allowed, and none while typing in a field.

export const SHORTCUTS = [
  { keys: 'F', what: 'Fullscreen' },
  { keys: 'O', what: 'Operator controls', admin: true },
  { keys: '+ / \u2212', what: 'Schedule 1 minute later / earlier', admin: true },
  { keys: 'Shift + \u2191 / \u2193', what: 'Schedule 5 minutes later / earlier', admin: true },
  { keys: 'M', what: 'Show / hide the message', admin: true },
  { keys: 'B', what: 'Blackout on / off', admin: true },
  { keys: 'I', what: 'Identify all displays', admin: true },
  { keys: 'Esc', what: 'Close panel or overlay' },
];

/** The action for a key press, or null. event: {key, shiftKey, ctrlKey, metaKey, altKey}. */
export function shortcutAction(event, { admin, typing }) {
  if (typing || event.ctrlKey || event.metaKey || event.altKey) return null;
  const key = event.key;
  if (key === 'Escape') return { type: 'escape' };
  if (key === 'f' || key === 'F') return { type: 'fullscreen' };
  if (!admin) return null;
  switch (key) {
    case 'o': case 'O': return { type: 'panel-toggle' };
    case '+': case '=': return { type: 'offset-add', minutes: 1 };
    case '-': case '_': return { type: 'offset-add', minutes: -1 };
    case 'ArrowUp': return event.shiftKey ? { type: 'offset-add', minutes: 5 } : null;
    case 'ArrowDown': return event.shiftKey ? { type: 'offset-add', minutes: -5 } : null;
    case 'm': case 'M': return { type: 'message-toggle' };
    case 'b': case 'B': return { type: 'blackout-toggle' };
    case 'i': case 'I': return { type: 'identify-all' };
    default: return null;
  }
}
