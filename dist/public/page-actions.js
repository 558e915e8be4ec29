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
  const withView = (changes) => Object.assign({}, view, changes);
  const withUi = (changes) => withView({ ui: Object.assign({}, ui, changes) });
  switch (action.type) {
    case 'panel-toggle': {
      const panel = !ui.panel;
      return withUi({ panel, screenMenu: false, tab: panel && scheduleEmpty ? 'schedule' : ui.tab });
    }
    case 'panel-close':
      return withUi({ panel: false });
    case 'panel-tab':
      return withUi({ panel: true, tab: action.tab });
    case 'screen-menu-toggle':
      return withUi({ screenMenu: !ui.screenMenu });
    case 'escape':
      // The topmost layer closes first.
      if (view.identify) return withView({ identify: false });
      if (ui.screenMenu) return withUi({ screenMenu: false });
      if (view.accessNotice) return withView({ accessNotice: null });
      return withUi({ panel: false });
    case 'identify-close':
      return withView({ identify: false });
    case 'access-notice-close':
      return withView({ accessNotice: null });
    default:
      return null;
  }
}

const withMessage = (schedule, changes) =>
  Object.assign({}, schedule, { message: Object.assign({}, schedule.message, changes) });

/** The change action asks of the shared schedule, as a function of it; null for other actions. */
export function scheduleEditFor(action) {
  switch (action.type) {
    case 'message-show':
      return (s) => Object.assign({}, s, { message: { text: action.text, visible: true, blink: action.blink } });
    case 'message-hide':
      return (s) => withMessage(s, { visible: false });
    case 'message-toggle':
      // An empty message is never shown.
      return (s) => (s.message.text.trim() ? withMessage(s, { visible: !s.message.visible }) : s);
    case 'blackout-toggle':
      return (s) => Object.assign({}, s, { blackout: !s.blackout });
    case 'presets-set':
      return (s) => withPresets(s, action.presets);
    case 'display-choices':
      return (s) => withDisplayChoices(s, action.id, action.changes);
    default:
      return null;
  }
}
