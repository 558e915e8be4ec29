// The page's actions as pure functions: the view each leaves, the schedule change each asks for.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { scheduleEditFor, viewAfter } from '../../../dist/public/page-actions.js';

const view = (ui, rest = {}) => ({
  ui: { panel: false, tab: 'live', screenMenu: false, ...ui },
  identify: false,
  accessNotice: null,
  ...rest,
});

test('each view action leaves the view it should, and never changes the one it was given', () => {
  const cases = [
    {
      name: 'the panel opens on its tab',
      before: view({}),
      action: { type: 'panel-toggle' },
      after: view({ panel: true }),
    },
    {
      name: 'an empty schedule opens the panel on the schedule',
      before: view({}),
      action: { type: 'panel-toggle' },
      options: { scheduleEmpty: true },
      after: view({ panel: true, tab: 'schedule' }),
    },
    {
      name: 'the toggle closes an open panel and the screen menu',
      before: view({ panel: true, screenMenu: true }),
      action: { type: 'panel-toggle' },
      options: { scheduleEmpty: true },
      after: view({}),
    },
    {
      name: 'a tab opens the panel on it',
      before: view({}),
      action: { type: 'panel-tab', tab: 'displays' },
      after: view({ panel: true, tab: 'displays' }),
    },
    {
      name: 'escape closes identify first',
      before: view({ panel: true, screenMenu: true }, { identify: true }),
      action: { type: 'escape' },
      after: view({ panel: true, screenMenu: true }),
    },
    {
      name: 'then the screen menu',
      before: view({ panel: true, screenMenu: true }),
      action: { type: 'escape' },
      after: view({ panel: true }),
    },
    {
      name: 'then the access notice',
      before: view({ panel: true }, { accessNotice: 'viewer' }),
      action: { type: 'escape' },
      after: view({ panel: true }),
    },
    { name: 'then the panel', before: view({ panel: true }), action: { type: 'escape' }, after: view({}) },
    {
      name: 'the access notice closes',
      before: view({}, { accessNotice: 'viewer' }),
      action: { type: 'access-notice-close' },
      after: view({}),
    },
  ];
  for (const c of cases) {
    const frozen = structuredClone(c.before);
    assert.deepEqual(viewAfter(c.before, c.action, c.options), c.after, c.name);
    assert.deepEqual(c.before, frozen, `${c.name}: the given view is unchanged`);
  }
  assert.equal(viewAfter(view({}), { type: 'blackout-toggle' }), null, 'not a view action');
});

test('schedule actions give a change of the schedule, which leaves the given one alone', () => {
  const schedule = {
    version: 2,
    items: [],
    message: { text: 'Wrap up', visible: false, blink: false },
    blackout: false,
  };
  const emptyMessage = { ...schedule, message: { text: '  ', visible: false, blink: false } };
  const cases = [
    {
      action: { type: 'message-show', text: 'Mic check', blink: true },
      from: schedule,
      message: { text: 'Mic check', visible: true, blink: true },
      blackout: false,
    },
    {
      action: { type: 'message-toggle' },
      from: schedule,
      message: { text: 'Wrap up', visible: true, blink: false },
      blackout: false,
    },
    { action: { type: 'message-toggle' }, from: emptyMessage, message: emptyMessage.message, blackout: false },
    {
      action: { type: 'message-hide' },
      from: { ...schedule, message: { ...schedule.message, visible: true } },
      message: schedule.message,
      blackout: false,
    },
    { action: { type: 'blackout-toggle' }, from: schedule, message: schedule.message, blackout: true },
  ];
  for (const c of cases) {
    const frozen = structuredClone(c.from);
    const next = scheduleEditFor(c.action)(c.from);
    assert.deepEqual(next.message, c.message, c.action.type);
    assert.equal(next.blackout, c.blackout, c.action.type);
    assert.deepEqual(c.from, frozen, `${c.action.type}: the given schedule is unchanged`);
  }
  assert.deepEqual(scheduleEditFor({ type: 'presets-set', presets: ['Doors'] })(schedule).presets, ['Doors']);
  assert.equal(scheduleEditFor({ type: 'panel-toggle' }), null, 'not a schedule action');
});
