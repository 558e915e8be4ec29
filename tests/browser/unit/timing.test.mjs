// Where the show stands: current item, remaining time, warning, overtime, offset, day wrap.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  DAY_MS,
  ENDED_OVERTIME_LIMIT_MS,
  computeTiming,
  countdownEnded,
  numberSetting,
  plannedTimeline,
} from '../../../dist/public/timing.js';
import { parseStart } from '../../../dist/public/schedule.js';

const MIN = 60000;
const DAY = Date.UTC(2026, 11, 15); // a midnight on the wall axis

function items(...specs) {
  return specs.map(([start, duration = null], i) => ({
    id: `i${i}`,
    title: `Item ${i}`,
    startSec: parseStart(start),
    duration,
  }));
}

/** The wall time at "HH:MM" of day dayOffset (0 = DAY). */
function at(hm, dayOffset = 0) {
  return DAY + dayOffset * DAY_MS + parseStart(hm) * 1000;
}

describe('one day: 09:00 open, 09:30 for 20 min, 10:00 for 30 min', () => {
  const day = items(['09:00'], ['09:30', 20], ['10:00', 30]);
  const cases = [
    // now, offset, warn, phase, level, index, main direction, main minutes
    ['08:00', 0, 5, 'before', 'normal', -1, 'down', 60],
    ['09:10', 0, 5, 'running', 'normal', 0, 'down', 20],
    ['09:26', 0, 5, 'running', 'warning', 0, 'down', 4],
    ['09:29', 0, 0, 'running', 'normal', 0, 'down', 1],
    ['09:44', 0, 5, 'running', 'normal', 1, 'down', 6],
    ['09:45', 0, 5, 'running', 'warning', 1, 'down', 5],
    ['09:55', 0, 5, 'overtime', 'overtime', 1, 'up', 5],
    ['10:40', 0, 5, 'ended', 'overtime', 2, 'up', 10],
    ['11:40', 0, 5, 'ended', 'idle', 2, null, null],
    ['09:05', 10, 5, 'before', 'normal', -1, 'down', 5],
    ['09:45', 10, 5, 'running', 'normal', 1, 'down', 15],
    ['08:58', -5, 5, 'running', 'normal', 0, 'down', 27],
    ['09:53', 2.5, 5, 'overtime', 'overtime', 1, 'up', 0.5],
    ['10:03', 2.5, 5, 'running', 'normal', 2, 'down', 29.5],
  ];
  for (const [now, offsetMin, warnMin, phase, level, index, direction, minutes] of cases) {
    test(`${now} offset ${offsetMin} warn ${warnMin}: ${phase} ${level}`, () => {
      const t = computeTiming({ items: day, nowWall: at(now), offsetMin, warnMin });
      assert.equal(t.phase, phase);
      assert.equal(t.level, level);
      assert.equal(t.index, index);
      if (direction === null) assert.equal(t.main, null);
      else assert.deepEqual(t.main, { direction, ms: minutes * MIN });
    });
  }

  test('rows carry planned and projected times and statuses', () => {
    const t = computeTiming({ items: day, nowWall: at('09:50'), offsetMin: 5, warnMin: 5 });
    assert.equal(t.index, 1);
    assert.deepEqual(
      t.rows.map((r) => r.status),
      ['done', 'current', 'next'],
    );
    assert.deepEqual(
      t.rows.map((r) => [r.plannedStart, r.plannedEnd]),
      [
        [at('09:00'), at('09:30')],
        [at('09:30'), at('09:50')],
        [at('10:00'), at('10:30')],
      ],
    );
    assert.deepEqual(
      t.rows.map((r) => [r.projectedStart, r.projectedEnd]),
      [
        [at('09:05'), at('09:35')],
        [at('09:35'), at('09:55')],
        [at('10:05'), at('10:35')],
      ],
    );
    assert.deepEqual(t.end, { planned: at('10:30'), projected: at('10:35') });
    assert.equal(t.remainingMs, 5 * MIN);
    assert.equal(t.progress, 0.75);
    assert.equal(t.target, at('09:55'));
    assert.equal(t.untilNextMs, 15 * MIN);
  });

  test('the overtime in a gap also counts down to the next item', () => {
    const t = computeTiming({ items: day, nowWall: at('09:52'), offsetMin: 0, warnMin: 5 });
    assert.equal(t.phase, 'overtime');
    assert.equal(t.overtimeMs, 2 * MIN);
    assert.equal(t.untilNextMs, 8 * MIN);
    assert.equal(t.target, null);
  });

  test('the overtime after the last item stops counting after the limit', () => {
    const end = at('10:30');
    const just = computeTiming({ items: day, nowWall: end + ENDED_OVERTIME_LIMIT_MS - 1000 });
    const past = computeTiming({ items: day, nowWall: end + ENDED_OVERTIME_LIMIT_MS });
    assert.equal(just.level, 'overtime');
    assert.equal(past.level, 'idle');
    assert.ok(past.rows.every((r) => r.status === 'done'));
  });
});

describe('item ends', () => {
  test('a duration that runs past the next start ends at the next start', () => {
    const list = items(['09:00', 60], ['09:30', 10]);
    assert.equal(plannedTimeline(list)[0].end, 30 * MIN + 9 * 60 * MIN);
    const t = computeTiming({ items: list, nowWall: at('09:20'), warnMin: 0 });
    assert.equal(t.index, 0);
    assert.equal(t.remainingMs, 10 * MIN);
    assert.equal(computeTiming({ items: list, nowWall: at('09:31') }).index, 1);
  });

  test('the last item without a duration runs open, counting up', () => {
    const t = computeTiming({ items: items(['09:00', 30], ['10:00']), nowWall: at('11:00') });
    assert.equal(t.phase, 'running');
    assert.equal(t.index, 1);
    assert.deepEqual(t.main, { direction: 'up', ms: 60 * MIN });
    assert.equal(t.progress, null);
    assert.equal(t.end, null);
  });

  test('of two items with the same start the later one is current', () => {
    const t = computeTiming({ items: items(['10:00'], ['10:00', 15]), nowWall: at('10:05') });
    assert.equal(t.index, 1);
    assert.equal(t.remainingMs, 10 * MIN);
  });

  test('an empty schedule has no phase', () => {
    const t = computeTiming({ items: [], nowWall: at('10:00') });
    assert.equal(t.phase, 'empty');
    assert.equal(t.main, null);
  });
});

describe('day wrap: 23:00, 23:50, then 00:30 for 30 min on the next day', () => {
  const night = items(['23:00'], ['23:50'], ['00:30', 30]);
  const cases = [
    // now, day, phase, index, main ms
    ['23:55', 0, 'running', 1, 35 * MIN],
    ['00:10', 1, 'running', 1, 20 * MIN],
    ['00:45', 1, 'running', 2, 15 * MIN],
    ['01:10', 1, 'ended', 2, 10 * MIN],
    ['11:00', 1, 'ended', 2, null], // ten hours after the end, twelve before the next start
    ['13:00', 1, 'before', -1, 10 * 60 * MIN],
    ['22:00', 0, 'before', -1, 60 * MIN],
  ];
  for (const [now, dayOffset, phase, index, ms] of cases) {
    test(`${now} on day ${dayOffset}: ${phase}`, () => {
      const t = computeTiming({ items: night, nowWall: at(now, dayOffset), warnMin: 0 });
      assert.equal(t.phase, phase);
      assert.equal(t.index, index);
      assert.equal(t.main?.ms ?? null, ms);
    });
  }

  test('the item after midnight is on the next day in planned and projected times', () => {
    const t = computeTiming({ items: night, nowWall: at('00:10', 1), offsetMin: 15 });
    assert.deepEqual(
      t.rows.map((r) => r.day),
      [0, 0, 1],
    );
    assert.equal(t.rows[2].plannedStart, at('00:30', 1));
    assert.equal(t.rows[2].projectedStart, at('00:45', 1));
    assert.equal(t.rows[0].plannedStart, at('23:00', 0));
  });

  test('an offset that pushes the run past midnight keeps the same run', () => {
    const t = computeTiming({ items: items(['23:30', 20]), nowWall: at('00:25', 1), offsetMin: 40 });
    assert.equal(t.phase, 'running');
    assert.equal(t.remainingMs, 5 * MIN);
  });
});

test('a dated schedule runs on its date only', () => {
  const list = items(['09:00', 30]);
  const before = computeTiming({ items: list, nowWall: at('09:10'), date: '2026-12-17' });
  assert.equal(before.phase, 'before');
  assert.equal(before.main.ms, 2 * DAY_MS - 10 * MIN);
  const after = computeTiming({ items: list, nowWall: at('09:10', 1), date: '2026-12-15' });
  assert.equal(after.phase, 'ended');
  assert.equal(after.main, null);
});

test('a countdown ends once when the time passes its target', () => {
  const cases = [
    [{ now: 999, target: 1000 }, { now: 1003 }, true],
    [{ now: 1000, target: 1000 }, { now: 2003 }, false],
    [{ now: 500, target: null }, { now: 1500 }, false],
    [{ now: 999, target: 1000 }, { now: 7000 }, false], // woke long after: no late chime
    [null, { now: 1000 }, false],
  ];
  for (const [previous, current, expected] of cases) assert.equal(countdownEnded(previous, current), expected);
});

test('settings from the server are read leniently as numbers', () => {
  const cases = [
    [5, 5],
    [2.5, 2.5],
    ['7', 7],
    [' -3 ', -3],
    ['ten', 9],
    [null, 9],
    [true, 9],
    [Infinity, 9],
    ['', 9],
  ];
  for (const [value, expected] of cases) assert.equal(numberSetting(value, 9), expected, JSON.stringify(value));
});
