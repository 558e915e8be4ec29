// The page's estimate of the shared time, against a simulated network and clocks.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ClockEstimator, SLEW_RATE } from '../../../dist/public/clock-estimator.js';

/** A small deterministic random source, so that a failing case can be replayed. */
function random(seed) {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x / 2147483648;
  };
}

/**
 * Runs steps on a simulated world: real time t, the shared time t + shared, the page's
 * monotonic clock t + mono. Steps, one second apart unless they say otherwise:
 * { up, down } a round trip with those one-way delays; { oneWay } a time-sync that took that
 * long; { lost: true } a request that got no answer; { shared } or { mono } a clock that jumps
 * by that much; { wait } ms of nothing. Checks on the way that the shown time never runs
 * backwards (unless a step of a whole second or more was expected) and returns the outcomes and
 * the final error (shown - true) in ms.
 */
function run(steps, { start = 5_000_000 } = {}) {
  const world = { t: 1000, shared: 1_765_000_000_000, mono: start };
  const clock = new ClockEstimator();
  const outcomes = [];
  let lastShown = null;
  const watch = (ms) => {
    for (let i = 0; i < ms; i += 5) {
      world.t += 5;
      const shown = clock.now(world.t + world.mono);
      if (shown !== null && lastShown !== null && shown <= lastShown) {
        throw new Error(`the shown time ran back from ${lastShown} to ${shown}`);
      }
      lastShown = shown;
    }
  };
  for (const step of steps) {
    if (step.up !== undefined) {
      const sent = world.t + world.mono;
      watch(step.up);
      const server = world.t + world.shared;
      watch(step.down);
      outcomes.push(clock.addRoundTrip(sent, world.t + world.mono, server));
    } else if (step.oneWay !== undefined) {
      const server = world.t + world.shared;
      watch(step.oneWay);
      outcomes.push(clock.addOneWay(server, world.t + world.mono));
    } else if (step.lost) {
      outcomes.push(clock.addRoundTrip(world.t + world.mono, world.t + world.mono + 3000, NaN));
    } else if (step.shared !== undefined || step.mono !== undefined) {
      world.shared += step.shared ?? 0;
      world.mono += step.mono ?? 0;
      lastShown = null; // a jump of the world itself may move the shown time either way
    }
    watch(step.wait ?? 1000);
  }
  return { outcomes, error: clock.now(world.t + world.mono) - (world.t + world.shared), clock };
}

const rounds = (n, make) => Array.from({ length: n }, (_, i) => make(i));

test('the estimate of the shared time, case by case', () => {
  const jitter = random(7);
  const cases = [
    {
      name: 'symmetric delays: the midpoint is exact',
      steps: rounds(6, () => ({ up: 40, down: 40 })),
      maxError: 1,
    },
    {
      name: 'asymmetric delays: off by half the difference, never more than half the round trip',
      steps: rounds(6, () => ({ up: 10, down: 70 })),
      check: ({ error }) => assert.ok(Math.abs(error + 30) <= 1, `error ${error}`),
    },
    {
      name: 'jitter and outliers: the smallest round trip wins',
      steps: rounds(12, (i) =>
        i % 4 === 1 ? { up: 400, down: 30 } : { up: 20 + jitter() * 30, down: 20 + jitter() * 30 },
      ),
      maxError: 12,
    },
    {
      name: 'a first time-sync, late by its delay, is slewed away once round trips come in',
      steps: [{ oneWay: 150 }, ...rounds(5, () => ({ up: 150, down: 150 })), { wait: 150 / SLEW_RATE }],
      maxError: 1,
      outcomes: ['first', 'kept', 'kept', 'kept', 'kept', 'kept'],
    },
    {
      name: 'the shared clock is set forward: the next time-sync steps to it at once',
      steps: [...rounds(4, () => ({ up: 30, down: 30 })), { shared: 300000 }, { oneWay: 30 }],
      check: ({ outcomes, error }) => {
        assert.equal(outcomes.at(-1), 'changed');
        assert.ok(error < 0 && error > -31, `error ${error}`); // late by the time-sync's delay at most
      },
    },
    {
      name: 'the shared clock is set back a little: round trips notice it and slew, never stepping back',
      steps: [
        ...rounds(4, () => ({ up: 30, down: 30 })),
        { shared: -400 },
        { oneWay: 30 },
        ...rounds(3, () => ({ up: 30, down: 30 })),
        { wait: 400 / SLEW_RATE },
      ],
      maxError: 1,
      check: ({ outcomes }) => assert.deepEqual(outcomes.slice(4), ['kept', 'changed', 'kept', 'kept']),
    },
    {
      name: 'the monotonic clock jumps (the device slept): the next round trip steps',
      steps: [...rounds(4, () => ({ up: 30, down: 30 })), { mono: -30000 }, { up: 30, down: 30 }],
      maxError: 1,
      check: ({ outcomes }) => assert.equal(outcomes.at(-1), 'changed'),
    },
    {
      name: 'a dropped sample changes nothing',
      steps: [...rounds(3, () => ({ up: 25, down: 25 })), { lost: true }, { up: 25, down: 25 }],
      maxError: 1,
      outcomes: ['first', 'kept', 'kept', 'dropped', 'kept'],
    },
    {
      name: 'no round trips at all: the time-sync that took least sets the estimate',
      steps: [{ oneWay: 200 }, { oneWay: 50 }, { oneWay: 120 }, { wait: 150 / SLEW_RATE }],
      check: ({ error }) => assert.ok(Math.abs(error + 50) <= 1, `error ${error}`),
    },
    {
      name: 'periodic time-syncs that agree leave a round-trip estimate alone',
      steps: [...rounds(3, () => ({ up: 20, down: 20 })), ...rounds(5, (i) => ({ oneWay: 20 + i * 60 }))],
      maxError: 1,
      check: ({ outcomes }) => assert.deepEqual(outcomes.slice(3), ['kept', 'kept', 'kept', 'kept', 'kept']),
    },
  ];
  for (const c of cases) {
    const result = run(c.steps);
    if (c.maxError !== undefined) assert.ok(Math.abs(result.error) <= c.maxError, `${c.name}: error ${result.error}`);
    if (c.outcomes) assert.deepEqual(result.outcomes, c.outcomes, c.name);
    if (c.check) c.check(result);
  }
});

test('a small correction is slewed: every shown second lasts between 0.9 and 1.1 s', () => {
  const clock = new ClockEstimator();
  clock.addOneWay(10_000_000.4, 0); // the shared second boundaries fall on monotonic x.6
  clock.addRoundTrip(100, 140, 10_000_220.4); // 100 ms ahead of the time-sync: slew forward
  let at = 140;
  const flips = [];
  let last = Math.floor(clock.now(at) / 1000);
  for (; at < 6000; at += 1) {
    const second = Math.floor(clock.now(at) / 1000);
    if (second !== last) flips.push(at);
    assert.ok(second - last <= 1, `skipped a second at ${at}`);
    last = second;
  }
  for (let i = 1; i < flips.length; i++) {
    const length = flips[i] - flips[i - 1];
    assert.ok(length >= 900 && length <= 1100, `a second of ${length} ms`);
  }
});

test('the next tick falls on the shown second boundary, while slewing too', () => {
  const clock = new ClockEstimator();
  clock.addOneWay(1_000_000_250, 0);
  for (const at of [0, 10, 999]) {
    assert.ok(Math.abs(clock.now(at + clock.msToNextSecond(at)) % 1000) < 1e-6, `at ${at}`);
  }
  clock.addRoundTrip(1000, 1100, 1_000_001_450); // 150 ms ahead: slewing for 3 s
  for (const at of [1100, 1500, 3900, 4050, 9000]) {
    const next = clock.now(at + clock.msToNextSecond(at)) % 1000;
    assert.ok(next < 1e-6 || 1000 - next < 1e-6, `at ${at}: ${next}`);
  }
  assert.equal(new ClockEstimator().msToNextSecond(0), null);
});
