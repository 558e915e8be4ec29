// Running a show by cue: the running state's actions, its figures at a time, its wire form.
// Each case reads a schedule, takes steps at times of day (every step goes through the wire
// form, as it would between pages) and looks at the show at one time.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as runState from '../../../dist/public/run-state.js';
import { computeTiming } from '../../../dist/public/timing.js';
import { parseStart, readSchedule, toWire, withRun } from '../../../dist/public/schedule.js';
import { mainDigits } from '../../../dist/public/display-view.js';

const MIN = 60000;
const DAY = Date.UTC(2026, 11, 15);
/** An instant at "HH:MM[:SS]" on DAY, or on the day after with a leading "+". The zone is UTC,
 *  so the wall clock and the instant agree. */
const at = (text) =>
  text.startsWith('+') ? DAY + 86400000 + parseStart(text.slice(1)) * 1000 : DAY + parseStart(text) * 1000;

const day = {
  version: 1,
  timeZone: 'UTC',
  items: [
    { id: 'w', title: 'Welcome', start: '09:00', duration: 10 },
    { id: 'k', title: 'Keynote', start: '09:10', duration: 20 },
    { id: 'c', title: 'Coffee break', start: '09:30', duration: 15 },
    { id: 'l', title: 'Lunch', start: '09:45' },
  ],
  message: { text: '', visible: false, blink: false },
  blackout: false,
};
const night = {
  ...day,
  items: [
    { id: 'a', title: 'Late show', start: '23:50', duration: 20 },
    { id: 'b', title: 'After midnight', start: '00:10', duration: 30 },
  ],
};
const cueRun = (changes) => ({
  revision: 4,
  mode: 'cue',
  item: 'k',
  started: '2026-12-15T09:12:00.000Z',
  held: null,
  pausedMs: 0,
  addedMs: 0,
  actual: {},
  timer: null,
  ...changes,
});

/** Steps beyond the transport's own: editing the items, and setting the shared clock anew. */
const STEPS = {
  ...runState,
  edit: (run, context, items) => runState.afterEdit(run, context, readSchedule({ items }).schedule.items),
  rebase: (run, _context, delta) => runState.rebase(run, delta),
  until: (run, context, time) =>
    runState.timerSet(run, context, {
      kind: 'until',
      until: runState.timeOfDayInstant(parseStart(time), context.now, context.now),
    }),
};

function timingOf(schedule, now, offsetMin) {
  const problem = schedule.runProblem ?? runState.checkRunAt(schedule.run, now);
  const run = problem ? null : schedule.run;
  return {
    problem,
    timing: computeTiming({
      items: schedule.items,
      nowWall: now,
      now,
      offsetMin,
      warnMin: 0,
      date: schedule.date,
      run,
    }),
    timer: run ? runState.timerTiming(run.timer, now, 0) : null,
  };
}

const cases = [
  // name, schedule, offset at the time looked at, steps [time, action, value], that time, expected
  [
    'GO on the clock starts the item after the current one, now',
    day,
    0,
    [['09:05', 'go']],
    '09:07',
    { current: 'k', digits: '18:00', mode: 'cue', late: -5, revision: 1 },
  ],
  ['GO before the show starts the first item', day, 0, [['08:50', 'go']], '08:55', { current: 'w', digits: '05:00' }],
  [
    'GO in Cue starts the next item; the finished one keeps its actual times',
    day,
    0,
    [
      ['09:05', 'go'],
      ['09:27', 'go'],
    ],
    '09:28',
    { current: 'c', digits: '14:00', late: -3, actual: { k: '09:05', c: '09:27' } },
  ],
  [
    'GO on the last item ends the show',
    day,
    0,
    [
      ['09:05', 'go'],
      ['09:10', 'jump', 'l'],
      ['09:20', 'go'],
    ],
    '09:21',
    { phase: 'ended', digits: null },
  ],
  [
    'an overrun in Cue counts up until GO and holds up the next item; late by the start only',
    day,
    0,
    [['09:12', 'jump', 'k']],
    '09:34',
    { current: 'k', digits: '+02:00', phase: 'overtime', late: 2, untilNext: 0 },
  ],
  [
    'hold freezes the item on the clock, resume goes on from there',
    day,
    0,
    [['09:12', 'hold']],
    '09:20',
    { current: 'k', digits: '18:00', held: true, mode: 'cue' },
  ],
  [
    'after a resume the time held is not counted',
    day,
    0,
    [
      ['09:12', 'hold'],
      ['09:20', 'resume'],
    ],
    '09:21',
    { current: 'k', digits: '17:00', held: false },
  ],
  [
    'time added while held shows at once and stays after the resume',
    day,
    0,
    [
      ['09:12', 'hold'],
      ['09:15', 'addTime', MIN],
      ['09:20', 'resume'],
    ],
    '09:30',
    { current: 'k', digits: '09:00' },
  ],
  [
    'time for the running item moves the items after it, not those before',
    day,
    0,
    [['09:12', 'addTime', 5 * MIN]],
    '09:33',
    { current: 'k', digits: '02:00', untilNext: 2, late: 0 },
  ],
  [
    'the offset never brings a finished item back',
    day,
    5,
    [['09:12', 'keepReached']],
    '09:13',
    { current: 'k', digits: '22:00' },
  ],
  ['without a kept item the offset moves the clock as before', day, 5, [], '09:13', { current: 'w', digits: '02:00' }],
  [
    'previous restarts the item before the running one',
    day,
    0,
    [
      ['09:05', 'go'],
      ['09:06', 'previous'],
    ],
    '09:07',
    { current: 'w', digits: '09:00' },
  ],
  [
    'a jump to the last item without a duration counts up',
    day,
    0,
    [['09:20', 'jump', 'l']],
    '09:25',
    { current: 'l', digits: '05:00' },
  ],
  [
    'back to the clock keeps the item that ran as reached',
    day,
    0,
    [
      ['09:12', 'hold'],
      ['09:20', 'backToClock'],
    ],
    '09:21',
    { current: 'k', digits: '09:00', mode: 'clock', held: false },
  ],
  [
    'a new duration for the running item runs it by cue for that duration',
    day,
    0,
    [['09:12', 'edit', [day.items[0], { ...day.items[1], duration: 30 }, ...day.items.slice(2)]]],
    '09:13',
    { current: 'k', digits: '27:00', mode: 'cue' },
  ],
  [
    'removing the running item goes back to the clock',
    day,
    0,
    [
      ['09:05', 'go'],
      ['09:06', 'edit', [day.items[0], ...day.items.slice(2)]],
    ],
    '09:07',
    { current: 'w', mode: 'clock' },
  ],
  [
    'a clock set anew moves the instants, so the figure does not jump',
    day,
    0,
    [
      ['09:05', 'go'],
      ['09:07', 'rebase', 2 * MIN],
    ],
    '09:09',
    { current: 'k', digits: '18:00' },
  ],
  [
    'a countdown timer holds',
    day,
    0,
    [
      ['09:00', 'timerSet', { kind: 'down', lengthMs: 5 * MIN, label: 'Doors' }],
      ['09:02', 'timerHold'],
    ],
    '09:05',
    { timer: '03:00', current: 'w', mode: 'clock' },
  ],
  [
    'hold with no item running holds the timer',
    day,
    0,
    [
      ['08:00', 'timerSet', { kind: 'up' }],
      ['08:01:30', 'toggleHold'],
    ],
    '08:30',
    { timer: '01:30', current: null },
  ],
  [
    'a timer to a time of day that has passed counts the time since',
    day,
    0,
    [['19:45', 'until', '19:30']],
    '19:46',
    { timer: '+16:00' },
  ],
  [
    'a timer to an early time of day counts to the next morning',
    day,
    0,
    [['19:45', 'until', '07:00']],
    '19:45',
    { timer: '11:15:00' },
  ],
  [
    'a reset countdown waits at its length until started',
    day,
    0,
    [
      ['09:00', 'timerSet', { kind: 'down', lengthMs: 90000 }],
      ['09:01', 'timerReset'],
    ],
    '09:05',
    { timer: '01:30' },
  ],
  [
    'GO across midnight: the item after midnight runs by cue from before it',
    night,
    0,
    [['23:55', 'go']],
    '+00:05',
    { current: 'b', digits: '20:00', late: -15 },
  ],
  [
    'a version 1 schedule reads as the clock and goes out as version 2 at the first change',
    day,
    0,
    [['09:12', 'hold']],
    '09:12',
    {
      wire: (w) => {
        assert.equal(w.version, 2);
        assert.deepEqual(Object.keys(w.run), [
          'revision',
          'mode',
          'item',
          'started',
          'held',
          'pausedMs',
          'addedMs',
          'actual',
          'timer',
        ]);
        assert.equal(w.run.held, '2026-12-15T09:12:00.000Z');
      },
    },
  ],
  [
    'members a page does not know are kept through a change',
    {
      ...day,
      version: 2,
      venue: 'Hall A',
      run: cueRun({ cueColour: 'blue', timer: { kind: 'up', started: '2026-12-15T09:12:00Z', lamp: 3 } }),
    },
    0,
    [['09:13', 'go']],
    '09:14',
    {
      current: 'c',
      digits: '14:00',
      wire: (w) => {
        assert.equal(w.venue, 'Hall A');
        assert.equal(w.run.cueColour, 'blue');
        assert.equal(w.run.timer.lamp, 3);
        assert.equal(w.run.revision, 5);
      },
    },
  ],
  [
    'a running state with an unknown mode falls back to the clock',
    { ...day, run: cueRun({ mode: 'tape' }) },
    0,
    [],
    '09:13',
    { current: 'k', mode: 'clock', problem: /unknown mode "tape"/ },
  ],
  [
    'a running item that is gone falls back to the clock',
    { ...day, run: cueRun({ item: 'x' }) },
    0,
    [],
    '09:13',
    { current: 'k', problem: /running item "x" is not in the schedule/ },
  ],
  [
    'a negative timer length falls back to the clock',
    { ...day, run: cueRun({ timer: { kind: 'down', lengthMs: -5 } }) },
    0,
    [],
    '09:13',
    { problem: /negative/ },
  ],
  [
    'an instant years away falls back to the clock',
    { ...day, run: cueRun({ started: '2019-01-01T09:00:00Z' }) },
    0,
    [],
    '09:13',
    { current: 'k', digits: '17:00', problem: /days from now/ },
  ],
  [
    'a hold before the start falls back to the clock',
    { ...day, run: cueRun({ held: '2026-12-15T09:00:00Z' }) },
    0,
    [],
    '09:13',
    { problem: /held before it started/ },
  ],
  [
    'a malformed state is written back as it came until an operator acts',
    { ...day, run: cueRun({ mode: 'tape' }) },
    0,
    [],
    '09:13',
    { problem: /unknown mode/, wire: (w) => assert.equal(w.run.mode, 'tape') },
  ],
];

test('the running state: actions, figures and wire form', async (t) => {
  for (const [name, raw, offsetMin, steps, time, expected] of cases) {
    await t.test(name, () => {
      let { schedule } = readSchedule(raw);
      for (const [stepTime, action, value] of steps) {
        const now = at(stepTime);
        const { timing } = timingOf(schedule, now, 0);
        const context = { now, items: schedule.items, timing };
        const next = withRun(schedule, STEPS[action](schedule.run, context, value));
        if (action === 'edit') next.items = readSchedule({ items: value }).schedule.items;
        schedule = readSchedule(JSON.parse(JSON.stringify(toWire(next)))).schedule;
      }
      const now = at(time);
      const { problem, timing, timer } = timingOf(schedule, now, offsetMin);
      const current =
        timing.index >= 0 && !['before', 'ended'].includes(timing.phase) ? schedule.items[timing.index].id : null;
      if ('problem' in expected) assert.match(problem ?? '', expected.problem);
      else assert.equal(problem, null);
      if ('current' in expected) assert.equal(current, expected.current);
      if ('phase' in expected) assert.equal(timing.phase, expected.phase);
      if ('digits' in expected) assert.equal(mainDigits(timing), expected.digits);
      if ('held' in expected) assert.equal(timing.held, expected.held);
      if ('mode' in expected) assert.equal(timing.mode, expected.mode);
      if ('late' in expected) assert.equal(timing.lateMs / MIN, expected.late);
      if ('untilNext' in expected) assert.equal(timing.untilNextMs / MIN, expected.untilNext);
      if ('timer' in expected) assert.equal(mainDigits(timer), expected.timer);
      if ('revision' in expected) assert.equal(schedule.run.revision, expected.revision);
      if ('actual' in expected) {
        const actual = Object.fromEntries(Object.entries(expected.actual).map(([id, hm]) => [id, at(hm)]));
        assert.deepEqual(schedule.run.actual, actual);
        for (const [id, ms] of Object.entries(actual))
          assert.equal(timing.rows[schedule.items.findIndex((i) => i.id === id)].actualStart, ms);
      }
      if (expected.wire) expected.wire(toWire(schedule));
    });
  }
});
