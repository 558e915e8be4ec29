// The shared table of show cases (tests/shared/show-cases.json), which the server's own
// tests read as well: the page's schedule, running state and timing code must give the
// figures that the table holds, so that the server and the displays agree.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import * as runState from '../../../dist/public/run-state.js';
import { computeTiming, numberSetting, offsetSetting } from '../../../dist/public/timing.js';
import { parseStart, readSchedule, toWire, withRun } from '../../../dist/public/schedule.js';
import { parseTimeText } from '../../../dist/public/clock.js';
import { wallClockMs } from '../../../dist/public/zone.js';
import { latenessOf, readLateness } from '../../../dist/public/lateness.js';
import { wordingFor } from '../../../dist/public/wording.js';

const table = JSON.parse(readFileSync(new URL('../../shared/show-cases.json', import.meta.url), 'utf8'));

/** The show at the shared time now, as the page's app computes it. */
function showAt(wire, settings, now) {
  const read = readSchedule(wire);
  assert.ok(read.ok, read.error);
  const { schedule } = read;
  const wall = wallClockMs(now, schedule.timeZone);
  const problem = schedule.runProblem ?? runState.checkRunAt(schedule.run, now);
  const run = problem ? null : schedule.run;
  const timing = computeTiming({
    items: schedule.items,
    nowWall: wall,
    now,
    offsetMin: offsetSetting(settings.scheduleOffset),
    warnMin: numberSetting(settings.warnTime, 5),
    date: schedule.date,
    run,
  });
  return {
    schedule,
    problem,
    wall,
    timing,
    timer: run ? runState.timerTiming(run.timer, now, wall - now) : null,
    actOn: problem ? runState.clockRun(schedule.run.revision + 1) : schedule.run,
    context: { now: Math.round(now), items: schedule.items, timing },
  };
}

/** One step of the table: the page's action on the run; the offset also sets the setting. */
function act(show, step, settings) {
  const { actOn: run, context } = show;
  switch (step.action) {
    case 'jump':
      return runState.jump(run, context, step.id);
    case 'addTime':
      return runState.addTime(run, context, step.ms);
    case 'timerShow':
      return runState.timerShow(run, context, step.show);
    case 'offset':
      settings.scheduleOffset = step.minutes;
      return runState.keepReached(run, context);
    case 'timerSet': {
      const request = { kind: step.kind, label: step.label, lengthMs: step.lengthMs ?? 0, show: step.show };
      if (step.kind === 'until')
        request.until = runState.timeOfDayInstant(parseStart(step.time), show.context.now, show.wall);
      return runState.timerSet(run, context, request);
    }
    default:
      assert.ok(runState[step.action], `unknown action ${step.action}`);
      return runState[step.action](run, context);
  }
}

const instantOrNull = (ms) => (ms === null ? null : new Date(ms).toISOString());

function currentOf(show) {
  const current = runState.currentItem(show.context);
  return (
    current && {
      index: current.index,
      id: current.id,
      started: instantOrNull(current.started),
      end: instantOrNull(current.end),
    }
  );
}

function timerOf(show) {
  const t = show.timer;
  if (!t) return null;
  const remainingMs = t.kind === 'up' ? null : t.main.direction === 'down' ? t.main.ms : -t.main.ms;
  const elapsedMs = t.kind === 'up' ? t.main.ms : null;
  return { remainingMs, elapsedMs, level: t.level, held: t.held, running: t.running };
}

/** Each item's actual start as an instant, as the displays show it. */
function actualStartsOf(show) {
  const { rows, shift } = show.timing;
  return rows.map((row) => instantOrNull(row.actualStart === null ? null : Math.round(row.actualStart - shift)));
}

/** A lateness reading with the English text that every screen shows for it. */
const withText = (reading) => reading && { ...reading, text: wordingFor().lateness(reading) };

/** The expected members only. */
function pick(actual, expected) {
  if (expected === null || actual === null || typeof expected !== 'object' || Array.isArray(expected)) return actual;
  return Object.fromEntries(Object.keys(expected).map((k) => [k, pick(actual[k] ?? null, expected[k])]));
}

for (const c of table.cases) {
  test(c.name, () => {
    let wire = typeof c.schedule === 'string' ? table.schedules[c.schedule] : c.schedule;
    const settings = { ...c.settings };
    const applied = [];
    for (const step of c.steps ?? []) {
      const show = showAt(wire, settings, parseTimeText(step.at));
      const next = act(show, step, settings);
      applied.push(next !== show.actOn);
      if (next !== show.actOn) wire = toWire(withRun(show.schedule, next));
    }
    const show = showAt(wire, settings, parseTimeText(c.at));
    const seen = {
      applied,
      problem: show.problem !== null,
      current: currentOf(show),
      timer: timerOf(show),
      timing: { ...show.timing, held: show.timing.held },
      run: runState.writeRun(show.schedule.run),
      actualStarts: actualStartsOf(show),
      lateness: withText(latenessOf(show.timing)),
    };
    for (const [key, expected] of Object.entries(c.expect)) {
      assert.deepEqual(pick(seen[key], expected), expected, `${key} of "${c.name}"`);
    }
  });
}

test('lateness: whole seconds, then whole minutes toward zero; the same words for it', () => {
  for (const row of table.lateness.readings) {
    const ended = row.ended ?? false;
    const { ms, ...expected } = row;
    assert.deepEqual(
      withText(readLateness(ms, ended)),
      { ...expected, ms: Math.round(ms), ended },
      JSON.stringify(row),
    );
  }
});
