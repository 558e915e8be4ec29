// Mounts the page: holds the state, talks to the channel, keeps the time ticking, and hands
// the state to every component. Components send their wishes up as "action" events.

import { openChannel, channelUrl } from './channel.js';
import { parseTimeText, deviceTimeText } from './clock.js';
import { ClockEstimator } from './clock-estimator.js';
import { startClockSampling } from './clock-sampling.js';
import { computeTiming, countdownEnded } from './timing.js';
import { applyServerEvent, initData, initialSession, isOnline, withSchedule } from './session.js';
import { pendingValues } from './pending-values.js';
import { scheduleSizeProblem, toWire } from './schedule.js';
import { scheduleEditFor, viewAfter } from './page-actions.js';
import * as runState from './run-state.js';
import { showActionFor } from './show-actions.js';
import { deviceZone, wallClockMs } from './zone.js';
import { loadDisplay, saveDisplay, loadLocal, saveLocal } from './local-prefs.js';
import { playChime, unlockAudio } from './chime.js';
import { keepAwake, toggleFullscreen } from './screen.js';
import { isControl, shortcutAction } from './shortcuts.js';
import { isTyping } from './dom.js';
import { createDisplayView, mainDigits } from './display-view.js';
import { createBackstageView } from './backstage-view.js';
import { createMessageOverlay } from './message-overlay.js';
import { createBlackoutLayer } from './blackout-layer.js';
import { createIdentifyOverlay } from './identify-overlay.js';
import { createStatusMark } from './status-mark.js';
import { createControlBar } from './control-bar.js';
import { resolveChoices } from './display-choices.js';
import { reaches, shownCues, targetedOf, targetsHere } from './targets.js';
import { wordingFor } from './wording.js';
import {
  accessEvent,
  canOperate,
  channelUrlWith,
  currentLinkCode,
  initialAccess,
  linkCodeEvent,
  operatorHeaders,
  storeToken,
  takeCredentials,
  viewerNotice,
} from './operator-access.js';
import { createAccessNotice } from './access-notice.js';

const IDENTIFY_MS = 6000;
const CONTROLS_MS = 3500;

const byId = (id) => document.getElementById(id);

const state = Object.assign(initialSession(loadDisplay()), {
  connection: 'connecting',
  everConnected: false,
  local: loadLocal(),
  identify: false,
  ui: { panel: false, tab: 'live', controls: true, screenMenu: false },
  now: null,
  wall: null,
  deviceNow: Date.now(),
  zone: deviceZone(),
  timing: null,
  timer: null, // the ad-hoc timer's figures where this display shows it, else null
  runTimer: null, // the ad-hoc timer's figures wherever it shows, for the controls, or null
  shownCues: { message: null, blackout: false }, // the message and blackout this display shows
  runProblem: null, // why the running state is not used, or null
  view: 'display',
  access: initialAccess(), // what the server says this page may do
  credentials: takeCredentials(), // what this page presents to be an operator's: {key, code, token}
  linkCode: null, // the code of this page's operator links: {code, freshUntil} in monotonic time
  operatorLinkCode: null, // that code while it still counts, for the Connect tab
  accessNotice: null, // why this page shows no operator controls, when it should say so
  keyChange: null, // the answer to a key chosen on this page
});

/** The schedule the page shows, or null while there is none or it cannot be read. */
const currentSchedule = () => (state.schedule && state.schedule.ok ? state.schedule.schedule : null);

const clock = new ClockEstimator();
const monotonic = () => performance.now();
const stage = byId('stage');
const components = [
  createDisplayView(byId('display-view')),
  createBackstageView(byId('backstage-view')),
  createMessageOverlay(byId('message-overlay'), byId('control-bar')),
  createBlackoutLayer(byId('blackout-layer')),
  createStatusMark(byId('status-mark')),
  createControlBar(byId('control-bar')),
  createIdentifyOverlay(byId('identify-overlay')),
  createAccessNotice(document.body),
];

/** Adds a component that a module script of its own makes (operator-app.js). */
export function addComponent(component) {
  components.push(component);
  render();
}

let previousTick = null;

/** The time and what the show looks like at it. */
function computeState() {
  state.now = clock.now(monotonic());
  state.deviceNow = Date.now();
  const schedule = currentSchedule();
  state.zone = (schedule && schedule.timeZone) || deviceZone();
  state.choices = resolveChoices(schedule, state.self.id, state.local);
  state.wording = wordingFor(state.choices);
  state.wall = state.now === null ? null : wallClockMs(state.now, state.zone);
  state.runProblem = schedule
    ? schedule.runProblem || (state.now === null ? null : runState.checkRunAt(schedule.run, state.now))
    : null;
  const run = schedule && !state.runProblem ? schedule.run : null;
  state.timing =
    state.wall !== null && schedule
      ? computeTiming({
          items: schedule.items,
          nowWall: state.wall,
          now: state.now,
          offsetMin: state.offsetMin,
          warnMin: state.warnMin,
          date: schedule.date,
          run,
        })
      : null;
  state.runTimer =
    run && state.wall !== null ? runState.timerTiming(run.timer, state.now, state.wall - state.now) : null;
  state.timer = state.runTimer && reaches(state.runTimer.to, state.self.id, state.choices.role) ? state.runTimer : null;
  state.shownCues = shownCues(schedule, state.cues);
}

function render() {
  computeState();
  const schedule = currentSchedule();
  state.view = state.self.backstageMode ? 'backstage' : 'display';
  if (!canOperate(state)) state.ui.panel = false;
  keepLinkCode();
  keepCuesWatched();

  const shown = state.timer && state.timer.show === 'stage' ? state.timer : state.timing;
  const tick = { now: state.wall, target: shown && shown.target !== undefined ? shown.target : null };
  if (state.local.chime && state.wall !== null && countdownEnded(previousTick, tick)) playChime();
  previousTick = state.wall === null ? null : tick;

  stage.classList.toggle('is-mirrored', state.local.mirror);
  for (const component of components) component.update(state);

  const digits = mainDigits(shown);
  const item = state.timing && state.timing.index >= 0 ? schedule.items[state.timing.index] : null;
  const title = digits ? `${digits}${item && item.title ? ` \u00b7 ${item.title}` : ''} \u2013 Marvolt` : 'Marvolt';
  if (document.title !== title) document.title = title;
}

// Ticks on each second of the shared time as this page estimates it, so that the digits of
// every display turn over together.
let tickTimer = null;
function scheduleTick() {
  clearTimeout(tickTimer);
  const wait = clock.msToNextSecond(monotonic());
  tickTimer = setTimeout(
    () => {
      const left = clock.msToNextSecond(monotonic());
      if (left === null || left > 50) render(); // else woken a moment before the second
      scheduleTick();
    },
    wait === null ? 1000 : wait + 1,
  );
}

const sampling = startClockSampling({
  clock,
  onChange(outcome) {
    if (outcome === 'first') render();
    scheduleTick();
  },
});

function onServerEvent(event, data) {
  if (event === 'time-sync') {
    const outcome = clock.addOneWay(parseTimeText(data), monotonic());
    if (outcome === 'changed') sampling.soon();
    scheduleTick();
  } else if (event === 'client-identify') {
    showIdentify();
  } else if (event === 'refused') {
    // The server did not take this page's change; what holds instead follows.
    if (data && typeof data.reason === 'string') state.accessNotice = `Not saved: ${data.reason}.`;
  } else if (event === 'access' || event === 'operator-key') {
    const before = state.credentials;
    Object.assign(state, accessEvent(state, event, data));
    if (state.credentials !== before) storeToken(state.credentials.token);
    if (event === 'access' && data && data.problem === 'too-many') retryAccessIn(data.retryInMs);
    if (!state.access.operator || !state.access.keySet) state.linkCode = null;
  } else if (event === 'link-code') {
    state.linkCode = linkCodeEvent(data, monotonic());
    linkCodeAsked = false;
  } else {
    Object.assign(state, applyServerEvent(state, event, data));
    if (event === 'client-settings') saveDisplay(state.self);
  }
  render();
}

// The operator links of the Connect tab carry a code that counts for a few minutes: a fresh
// one each time the tab shows, and again before it runs out.
let linkCodeAsked = false;
function keepLinkCode() {
  const wanted = state.ui.panel && state.ui.tab === 'connect' && state.access.operator && state.access.keySet;
  state.operatorLinkCode = wanted ? currentLinkCode(state.linkCode, monotonic()) : null;
  if (wanted && !state.operatorLinkCode && !linkCodeAsked && state.connection === 'open') {
    linkCodeAsked = channel.send('link_code', null);
  }
}

// While its controls are open an operator's page lists every targeted cue: the server tells it
// only while it asks, so that a screen never hears of what is not meant for it.
let cuesWatched = false;
function keepCuesWatched() {
  const wanted = state.ui.panel && canOperate(state);
  if (wanted !== cuesWatched && state.connection === 'open' && channel.send('watch_cues', wanted)) {
    cuesWatched = wanted;
  }
}

// A page whose keys were held back presents its key again, on a new connection, once the
// server checks keys from this device again.
let accessRetry = null;
function retryAccessIn(ms) {
  clearTimeout(accessRetry);
  const wait = Number.isFinite(ms) && ms >= 0 ? ms : 60000;
  accessRetry = setTimeout(() => channel.reconnect(), wait + 250);
}

const channel = openChannel({
  url: () => channelUrlWith(channelUrl(location), state.credentials),
  initData: () => initData(state.self),
  onEvent: onServerEvent,
  onStatus: (status) => {
    state.connection = status;
    linkCodeAsked = false; // an answer on the connection before is lost
    cuesWatched = false; // a new connection starts without the list
    if (status === 'open') {
      if (state.everConnected) sampling.soon(); // back after a break: the way may have changed
      state.everConnected = true;
    }
    render();
  },
});

let identifyTimer = null;
function showIdentify() {
  state.identify = true;
  clearTimeout(identifyTimer);
  identifyTimer = setTimeout(() => {
    state.identify = false;
    render();
  }, IDENTIFY_MS);
}

function sendSchedule(schedule) {
  const complete = schedule.timeZone ? schedule : Object.assign({}, schedule, { timeZone: deviceZone() });
  const tooLarge = scheduleSizeProblem(complete);
  if (tooLarge) {
    state.accessNotice = `Not saved: ${tooLarge}.`;
    return;
  }
  const wire = toWire(complete);
  if (channel.send('schedule_update', wire)) Object.assign(state, withSchedule(state, wire));
}

function editSchedule(change) {
  if (currentSchedule()) sendSchedule(change(currentSchedule()));
}

function sendConfig(changes) {
  channel.send('config_update', changes);
}

const round2 = (n) => Math.round(n * 100) / 100;

// An offset sent and not yet confirmed: quick clicks add up from it, not from the last echo.
const pendingOffset = pendingValues();
const offsetBase = () => pendingOffset.shown('offset', state.offsetMin);

/** Moves the schedule by minutes (none: back to no offset); the server keeps the item reached
 *  so that no offset brings back one before it. The page shows the new offset at once. */
function sendOffset(minutes) {
  const value = minutes === undefined ? 0 : round2(offsetBase() + minutes);
  const parameters = minutes === undefined ? { minutes: 0 } : { by: minutes };
  if (channel.send('show_action', { action: 'offset', parameters })) pendingOffset.sent('offset', value);
}

const ADMIN_ACTIONS = new Set([
  'panel-toggle',
  'panel-tab',
  'offset-add',
  'offset-reset',
  'warn-set',
  'message-show',
  'message-hide',
  'message-toggle',
  'blackout-toggle',
  'show-action',
  'message-end-here',
  'blackout-end-here',
  'schedule-replace',
  'clock-sync',
  'clock-resend',
  'client-update',
  'client-identify',
  'identify-all',
  'run',
  'presets-set',
  'display-choices',
  'client-forget',
  'operator-key-set',
]);

// The transport: the server performs the actions; the page names them.

/** Sends a transport or timer action to the server, with the revision of the running state
 *  this page shows: a GO made on an older state is refused, not taken for a new one. */
function sendShowAction(action, parameters) {
  const schedule = currentSchedule();
  const seen = schedule ? { revision: schedule.run.revision } : {};
  channel.send('show_action', { action, parameters: Object.assign({}, parameters, seen) });
}

/** A schedule edited on this page; its running state follows the edit on the server. */
function replaceSchedule(next) {
  sendSchedule(next);
}

/** Sets the shared clock to this device's time; the server moves the running instants by as
 *  much, so that no remaining time jumps. */
function syncClock() {
  channel.send('time_sync', deviceTimeText(Date.now()));
}

/** Ends the message (kind "message") or the blackout ("blackout") that this display shows:
 *  the schedule's, for every display, and the targeted ones that reach this display. */
function endHere(kind) {
  const schedule = state.schedule && state.schedule.ok ? state.schedule.schedule : null;
  if (!schedule) return;
  const targeted = targetedOf(state.cues);
  const listed = kind === 'message' ? targeted.messages.map((m) => m.to) : targeted.blackout;
  const here = targetsHere(listed, state.self.id, state.choices.role);
  if (kind === 'message' && schedule.message.visible) editSchedule(scheduleEditFor({ type: 'message-hide' }));
  if (kind === 'blackout' && schedule.blackout) editSchedule(scheduleEditFor({ type: 'blackout-toggle' }));
  if (here.length === 0) return;
  const action = kind === 'message' ? 'message/hide' : 'blackout';
  const parameters = kind === 'message' ? { to: here } : { on: false, to: here };
  channel.send('show_action', { action, parameters });
}

/** Asks the server to forget an offline display; the list that follows shows it gone. */
async function forgetDisplay(id) {
  state.forgetRefused = null;
  let error = null;
  try {
    const response = await fetch('/api/v1/forget', {
      method: 'POST',
      headers: Object.assign({ 'Content-Type': 'application/json' }, operatorHeaders(state.credentials)),
      body: JSON.stringify({ id }),
    });
    if (!response.ok) {
      const answer = await response.json().catch(() => null);
      error = answer && answer.error != null ? answer.error : `the server answered ${response.status}`;
    }
  } catch (_unreachable) {
    error = 'the server cannot be reached';
  }
  if (error) {
    state.forgetRefused = { id, error: `Not forgotten: ${error}.` };
    render();
  }
}

function handleAction(action) {
  if (!canOperate(state) && ADMIN_ACTIONS.has(action.type)) return;
  const scheduleEmpty = Boolean(currentSchedule()) && currentSchedule().items.length === 0;
  const view = viewAfter({ ui: state.ui, identify: state.identify, accessNotice: state.accessNotice }, action, {
    scheduleEmpty,
  });
  const edit = scheduleEditFor(action);
  if (view) Object.assign(state, view);
  if (action.type === 'panel-tab' && action.tab === 'connect')
    state.linkCode = null; // fresh links each time
  else if (edit) editSchedule(edit);
  else if (!performAction(action)) return;
  render();
}

/** Carries out an action that works through the server, storage or the device; false for none. */
function performAction(action) {
  switch (action.type) {
    case 'fullscreen':
      toggleFullscreen();
      break;
    case 'operator-key-set':
      state.keyChange = channel.send('operator_key', { key: action.key })
        ? { waiting: true }
        : { error: 'Offline: try again once the server is back.' };
      break;
    case 'local-set':
      state.local = Object.assign({}, state.local, { [action.key]: action.value });
      saveLocal(state.local);
      if (action.key === 'chime' && action.value) unlockAudio();
      break;
    case 'chime-test':
      unlockAudio();
      setTimeout(playChime, 50);
      break;
    case 'offset-add':
      sendOffset(action.minutes);
      break;
    case 'offset-reset':
      sendOffset();
      break;
    case 'warn-set':
      sendConfig({ warnTime: action.minutes });
      break;
    case 'schedule-replace':
      replaceSchedule(action.schedule);
      break;
    case 'run': {
      const request = showActionFor(action.name, action.value);
      if (request) sendShowAction(request.action, request.parameters);
      break;
    }
    case 'clock-sync':
      syncClock();
      break;
    case 'clock-resend':
      channel.send('force_time_sync', null);
      break;
    case 'client-update':
      channel.send('client_admin_update', Object.assign({ id: action.id }, action.changes));
      break;
    case 'client-identify':
      channel.send('client_identify', { id: action.id });
      break;
    case 'client-forget':
      forgetDisplay(action.id);
      break;
    case 'show-action':
      sendShowAction(action.action, action.parameters);
      break;
    case 'message-end-here':
      endHere('message');
      break;
    case 'blackout-end-here':
      endHere('blackout');
      break;
    case 'identify-all':
      for (const c of state.clients) if (isOnline(c)) channel.send('client_identify', { id: c.id });
      break;
    default:
      return false;
  }
  return true;
}

document.addEventListener('action', (e) => handleAction(e.detail));

document.addEventListener('keydown', (e) => {
  if (e.key === 'Tab') showControls(); // the keyboard reaches the controls once they show
  const typing = isTyping(e.target);
  const action = shortcutAction(e, { admin: canOperate(state), typing, control: isControl(e.target) });
  if (!action && !state.access.operator && !typing && (e.key === 'o' || e.key === 'O')) {
    state.accessNotice = viewerNotice(state.access); // a viewer asked for the controls: say why there are none
    render();
    return;
  }
  if (!action) return;
  e.preventDefault();
  handleAction(action);
});

// Controls show on pointer activity and fade after a while.
let controlsTimer = null;
function showControls() {
  clearTimeout(controlsTimer);
  controlsTimer = setTimeout(() => {
    state.ui.controls = false;
    render();
  }, CONTROLS_MS);
  if (!state.ui.controls) {
    state.ui.controls = true;
    render();
  }
}
for (const type of ['pointermove', 'pointerdown', 'touchstart', 'wheel']) {
  document.addEventListener(type, showControls, { passive: true });
}
document.addEventListener('pointerdown', unlockAudio, { passive: true });
document.addEventListener('pointerdown', (e) => {
  if (state.ui.screenMenu && !e.target.closest('.cb-menu-wrap')) {
    state.ui.screenMenu = false;
    render();
  }
});

window.addEventListener('resize', render);
window.addEventListener('online', () => channel.reconnectNow());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  channel.reconnectNow();
  sampling.soon();
});

keepAwake();
showControls();
render();
scheduleTick();
document.documentElement.dataset.ready = 'true';
