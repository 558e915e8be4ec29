// Who a message, a blackout or the timer is for, and what a display shows of them: the
// schedule's cues for every display together with the targeted ones the server sends it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { NO_CUES, allIn, reaches, readCues, shownCues, targetRank, targetsHere } from '../../../dist/public/targets.js';
import { targetsText } from '../../../dist/public/target-names.js';
import * as runState from '../../../dist/public/run-state.js';
import { readSchedule, toWire, withRun } from '../../../dist/public/schedule.js';

const read = (raw) => {
  const result = readSchedule(raw);
  assert.ok(result.ok, result.error);
  return result.schedule;
};
const scheduleWith = (message, blackout) => read({ version: 2, items: [], message, blackout });

describe('what a display shows', () => {
  const shown = { text: 'Keynote runs late', visible: true, blink: true };
  const hidden = { text: 'Keynote runs late', visible: false, blink: false };
  const blank = { text: '  ', visible: true, blink: false };
  const forThis = { message: { text: 'Wrap up', blink: false }, blackout: false };
  const black = { message: null, blackout: true };
  const cases = [
    ['nothing targeted: the schedule\u2019s message', shown, false, NO_CUES, { text: shown.text, blink: true }, false],
    ['nothing targeted, nothing shown', hidden, false, NO_CUES, null, false],
    ['a blank message is never shown', blank, false, NO_CUES, null, false],
    ['a message for this display wins over the one for all', shown, false, forThis, forThis.message, false],
    [
      'a message for this display shows while the one for all is hidden',
      hidden,
      false,
      forThis,
      forThis.message,
      false,
    ],
    ['a targeted blackout blacks out this display', hidden, false, black, null, true],
    ['the blackout for all blacks out every display', hidden, true, NO_CUES, null, true],
  ];
  for (const [name, message, blackout, cues, expectedMessage, expectedBlackout] of cases) {
    test(name, () => {
      assert.deepEqual(shownCues(scheduleWith(message, blackout), cues), {
        message: expectedMessage,
        blackout: expectedBlackout,
      });
    });
  }
  test('before the schedule comes, nothing but the targeted cues', () => {
    assert.deepEqual(shownCues(null, forThis), forThis);
  });
});

test('targets reach a display by its id or its role; none reach every display', () => {
  const cases = [
    [undefined, 'd1', null, true],
    [[], 'd1', 'audience', true],
    [['confidence'], 'd1', 'confidence', true],
    [['confidence'], 'd1', 'audience', false],
    [['confidence'], 'd1', null, false],
    [['stage', 'd1'], 'd1', null, true],
    [['stage', 'd2'], 'd1', 'audience', false],
  ];
  for (const [to, id, role, expected] of cases)
    assert.equal(reaches(to, id, role), expected, `${JSON.stringify(to)} to ${id} (${role})`);
  assert.deepEqual(targetsHere(['audience', 'd1', 'd2', 'stage'], 'd1', 'audience'), ['audience', 'd1']);
  assert.deepEqual(targetsHere(['audience', 'd2'], 'd1', null), []);
  assert.equal(allIn(['audience', 'd2'], ['d2', 'stage', 'audience']), true);
  assert.equal(allIn(['audience', 'd2'], ['audience']), false);
  assert.equal(allIn([], ['audience']), false);
  const listed = ['d9', 'audience', 'd1', 'stage'].sort((a, b) => targetRank(a) - targetRank(b));
  assert.deepEqual(listed, ['stage', 'audience', 'd9', 'd1'], 'roles first, in their order; displays as listed');
});

test('the cues are read leniently; what cannot be used is left out', () => {
  const cases = [
    [null, NO_CUES],
    ['black', NO_CUES],
    [{ message: { text: '' }, blackout: 'yes' }, NO_CUES],
    [
      { message: { text: 'Wrap up', blink: 1 }, blackout: true },
      { message: { text: 'Wrap up', blink: false }, blackout: true, targeted: null },
    ],
    [
      {
        message: null,
        blackout: false,
        targeted: {
          messages: [
            { to: 'confidence', text: 'Wrap up', blink: true },
            { to: '', text: 'To nobody' },
            { to: 'stage', text: '' },
            'Wrap up',
          ],
          blackout: ['audience', 3, 'audience', 'd2'],
        },
      },
      {
        message: null,
        blackout: false,
        targeted: { messages: [{ to: 'confidence', text: 'Wrap up', blink: true }], blackout: ['audience', 'd2'] },
      },
    ],
  ];
  for (const [data, expected] of cases) assert.deepEqual(readCues(data), expected, JSON.stringify(data));
});

test('targets are named by role, by display name, or by the place of an unnamed display', () => {
  const clients = [
    { id: 'd1', name: 'Lectern' },
    { id: 'd2', name: null },
  ];
  assert.equal(targetsText([], clients), 'All displays');
  assert.equal(
    targetsText(['confidence', 'd1', 'd2', 'gone'], clients),
    'Confidence monitor, Lectern, Display 2, Display gone',
  );
});

describe('the timer keeps its targets', () => {
  const day = { version: 2, timeZone: 'UTC', items: [], message: { text: '', visible: false, blink: false } };
  const now = Date.UTC(2026, 11, 15, 9, 0);
  const timer = (extra) => ({
    kind: 'down',
    label: 'Doors',
    lengthMs: 300000,
    started: '2026-12-15T09:00:00.000Z',
    held: null,
    pausedMs: 0,
    show: 'stage',
    ...extra,
  });
  const run = (timerValue) => ({ revision: 2, mode: 'clock', item: null, timer: timerValue });
  /** The wire form after the page held the timer. */
  const heldWire = (raw) => {
    const schedule = read({ ...day, run: raw });
    const held = runState.timerHold(schedule.run, { now: now + 60000 });
    return toWire(withRun(schedule, held)).run.timer;
  };

  test('a timer for some displays keeps them through a change on this page', () => {
    const wire = heldWire(run(timer({ to: ['confidence', 'd4'] })));
    assert.deepEqual(wire.to, ['confidence', 'd4']);
    assert.equal(wire.held, '2026-12-15T09:01:00.000Z');
  });
  test('a timer for every display writes no targets', () => {
    assert.equal('to' in heldWire(run(timer({}))), false);
    assert.equal('to' in heldWire(run(timer({ to: [] }))), false);
  });
  test('a new timer from this page is for every display', () => {
    const schedule = read({ ...day, run: run(timer({ to: ['audience'] })) });
    const next = runState.timerSet(schedule.run, { now }, { kind: 'up' });
    assert.equal('to' in toWire(withRun(schedule, next)).run.timer, false);
  });
  test('the figures tell whom the timer is for', () => {
    const schedule = read({ ...day, run: run(timer({ to: ['audience'] })) });
    const figures = runState.timerTiming(schedule.run.timer, now, 0);
    const cases = [
      ['d1', 'audience', true],
      ['d1', 'stage', false],
      ['d1', null, false],
    ];
    for (const [id, role, expected] of cases) assert.equal(reaches(figures.to, id, role), expected, String(role));
  });
});
