// The report of the day: planned against actual starts and ends, from the running state.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readSchedule } from '../../../dist/public/schedule.js';
import { dayReport, reportToCsv } from '../../../dist/public/day-report.js';

const items = [
  { id: 'a', title: 'Welcome', start: '09:00', duration: 10 },
  { id: 'b', title: 'Keynote, main stage', speaker: 'Ada "Countess" L.', start: '09:10', duration: 45 },
  { id: 'c', title: 'Lunch', start: '12:00' },
];

function report(run, zone = 'UTC', list = items) {
  const result = readSchedule({
    version: 2,
    timeZone: zone,
    items: list,
    ...(run ? { run: { revision: 1, held: null, pausedMs: 0, addedMs: 0, ...run } } : {}),
  });
  assert.ok(result.ok && !result.schedule.runProblem, result.error ?? result.schedule.runProblem);
  return reportToCsv(dayReport(result.schedule, zone)).split('\r\n');
}

test('the report has one row per item under a header, texts quoted where needed', () => {
  const lines = report(null);
  assert.equal(
    lines[0],
    'item,title,speaker,planned start,planned end,actual start,actual end,start difference (min),planned length (min),actual length (min)',
  );
  assert.deepEqual(lines.slice(1), [
    '1,Welcome,,09:00,09:10,,,,10,',
    '2,"Keynote, main stage","Ada ""Countess"" L.",09:10,09:55,,,,45,',
    '3,Lunch,,12:00,,,,,,',
    '',
  ]);
});

test('actual starts and ends by cue, in the schedule\u2019s zone, for a show running and a show ended', () => {
  const cases = [
    {
      what: 'b runs now (Berlin, one hour ahead of UTC)',
      zone: 'Europe/Berlin',
      run: { mode: 'cue', item: 'b', started: '2026-12-16T08:14:30.000Z', actual: { a: '2026-12-16T08:02:00.000Z' } },
      rows: [
        '1,Welcome,,09:00,09:10,09:02,09:14:30,+2,10,12.5',
        '2,"Keynote, main stage","Ada ""Countess"" L.",09:10,09:55,09:14:30,,+4.5,45,',
      ],
    },
    {
      what: 'the show ended after c; b started early',
      zone: 'UTC',
      run: {
        mode: 'cue',
        item: null,
        started: '2026-12-16T12:40:00.000Z',
        actual: { a: '2026-12-16T09:00:00.000Z', b: '2026-12-16T09:08:00.000Z', c: '2026-12-16T12:01:00.000Z' },
      },
      rows: [
        '1,Welcome,,09:00,09:10,09:00,09:08,0,10,8',
        '2,"Keynote, main stage","Ada ""Countess"" L.",09:10,09:55,09:08,12:01,-2,45,173',
        '3,Lunch,,12:00,,12:01,12:40,+1,,39',
      ],
    },
    {
      what: 'back on the clock after a cue: the start stays, the end is not known',
      zone: 'UTC',
      run: { mode: 'clock', item: null, started: null, actual: { a: '2026-12-16T09:03:00.000Z' } },
      rows: ['1,Welcome,,09:00,09:10,09:03,,+3,10,'],
    },
  ];
  for (const c of cases) {
    const lines = report(c.run, c.zone);
    for (const [i, row] of c.rows.entries()) assert.equal(lines[i + 1], row, `${c.what}: row ${i + 1}`);
  }
});

test('an item past midnight is measured against its planned time, not a day away', () => {
  const late = [
    { id: 'x', title: 'Late show', start: '23:50', duration: 30 },
    { id: 'y', title: 'Encore', start: '00:20', duration: 10 },
  ];
  const lines = report(
    { mode: 'cue', item: 'y', started: '2026-12-17T00:31:00.000Z', actual: { x: '2026-12-17T00:05:00.000Z' } },
    'UTC',
    late,
  );
  assert.equal(lines[1], '1,Late show,,23:50,00:20,00:05,00:31,+15,30,26');
  assert.equal(lines[2], '2,Encore,,00:20,00:30,00:31,,+11,10,');
});
