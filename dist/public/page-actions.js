// The page's actions as pure functions of (state, action): what an action makes of the page's
// own view, and the change it asks of the shared schedule. Their effects (sending, storing,
// sound, fullscreen) stay with the caller.
import { withPresets } from './schedule.js';
import { withDisplayChoices } from './display-choices.js';

/**
 * The view after action, or null when the action leaves the view alone.
 * view: {ui: {panel, tab, screenMenu, ...}, identify, accessNotice}; scheduleEmpty: the shared
 * schedule has no items (the panel then opens on the schedule).
 */
export function viewAfter(view, action, { scheduleEmpty = false } = {}) {
  const { ui } = view;
  switch (action.type) {
    case 'panel-toggle': {
      const panel = !ui.panel;
      return { ...view, ui: { ...ui, panel, screenMenu: false, tab: panel && scheduleEmpty ? 'schedule' : ui.tab } };
    }
    case 'panel-close':
      return { ...view, ui: { ...ui, panel: false } };
    case 'panel-tab':
      return { ...view, ui: { ...ui, panel: true, tab: action.tab } };
    case 'screen-menu-toggle':
      return { ...view, ui: { ...ui, screenMenu: !ui.screenMenu } };
    case 'escape':
      // The topmost layer closes first.
      if (view.identify) return { ...view, identify: false };
      if (ui.screenMenu) return { ...view, ui: { ...ui, screenMenu: false } };
      if (view.accessNotice) return { ...view, accessNotice: null };
      return { ...view, ui: { ...ui, panel: false } };
    case 'identify-close':
      return { ...view, identify: false };
    case 'access-notice-close':
      return { ...view, accessNotice: null };
    default:
      return null;
  }
}

/** The change action asks of the shared schedule, as a function of it; null for other actions. */
export function scheduleEditFor(action) {
  switch (action.type) {
    case 'message-show':
      return (s) => ({ ...s, message: { text: action.text, visible: true, blink: action.blink } });
    case 'message-hide':
      return (s) => ({ ...s, message: { ...s.message, visible: false } });
    case 'message-toggle':
      // An empty message is never shown.
      return (s) => (s.message.text.trim() ? { ...s, message: { ...s.message, visible: !s.message.visible } } : s);
    case 'blackout-toggle':
      return (s) => ({ ...s, blackout: !s.blackout });
    case 'presets-set':
      return (s) => withPresets(s, action.presets);
    case 'display-choices':
      return (s) => withDisplayChoices(s, action.id, action.changes);
    default:
      return null;
  }
}
