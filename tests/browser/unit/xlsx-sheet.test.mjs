// A workbook's rows: number formats read as the spreadsheet shows them, and one column mapping
// for sheets and CSV alike.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { columnIndex, formatKind, numberText } from '../../../dist/public/xlsx-sheet.js';
import { scheduleFromRows } from '../../../dist/public/schedule-columns.js';
import { scheduleFromCsv } from '../../../dist/public/schedule-csv.js';

test('number formats: built-in and written ones, with quoted text and colours left aside', () => {
  const cases = [
    [0, undefined, null],
    [2, undefined, null],
    [14, undefined, 'date'],
    [20, undefined, 'time'],
    [22, undefined, 'datetime'],
    [164, 'hh:mm', 'time'],
    [165, '[h]:mm:ss', 'time'],
    [166, 'h:mm AM/PM', 'time'],
    [167, 'yyyy-mm-dd hh:mm', 'datetime'],
    [168, 'dd/mm/yyyy', 'date'],
    [169, '0.00', null],
    [170, '"hours" 0', null],
    [171, '[Red]0', null],
    [172, '#,##0 "days"', null],
    [173, '[$-409]h:mm', 'time'],
    [174, 'mm:ss', 'time'],
  ];
  for (const [id, code, kind] of cases) assert.equal(formatKind(id, code), kind, `${id} ${code}`);
});

test('numbers as the format shows them: times, durations past a day, the time of a date, dates', () => {
  const cases = [
    [0.375, 'time', '9:00'],
    [(9 * 3600 + 5 * 60 + 30) / 86400, 'time', '9:05:30'],
    [75 / 1440, 'time', '1:15'],
    [1.5, 'time', '36:00'],
    [46007.5625, 'datetime', '13:30'],
    [46007, 'date', '2025-12-16'],
    [45, null, '45'],
    [7.5, null, '7.5'],
  ];
  for (const [value, kind, text] of cases) assert.equal(numberText(value, kind), text, `${value} ${kind}`);
  assert.deepEqual(['A1', 'b7', 'Z3', 'AA1', 'AB12', '12'].map(columnIndex), [0, 1, 25, 26, 27, -1]);
});

test('a sheet\u2019s rows and the same CSV map to the same items under every spelling of the headings', () => {
  const headings = [
    ['Start', 'Title', 'Duration', 'Speaker', 'Note'],
    ['Start time', 'Session', 'Duration (min)', 'Presenter', 'Notes'],
    ['begins', 'TOPIC', 'Mins.', 'hosts', 'Crew notes'],
    ['Time', 'Item', 'Length', 'Who', 'Remarks'],
  ];
  const body = [
    ['09:00', 'Welcome', '10', 'Ada', 'Lectern mic'],
    ['9:10', 'Keynote', '1:15', '', ''],
    ['', '', '', '', ''],
  ];
  for (const header of headings) {
    const rows = [header, ...body];
    const fromSheet = scheduleFromRows(rows, null, 'the sheet \u201cS\u201d');
    const fromCsv = scheduleFromCsv(rows.map((r) => r.join(',')).join('\n'), null);
    assert.equal(fromSheet.ok, true, `${header}: ${fromSheet.error}`);
    assert.deepEqual(
      fromSheet.schedule.items.map((i) => [i.start, i.title, i.duration, i.speaker, i.note]),
      [
        ['09:00', 'Welcome', 10, 'Ada', 'Lectern mic'],
        ['09:10', 'Keynote', 75, '', ''],
      ],
      header.join(),
    );
    assert.deepEqual(fromSheet.schedule.items, fromCsv.schedule.items, header.join());
  }
  const cases = [
    [[], /^The sheet “S” holds no rows\.$/],
    [
      [
        ['Start', 'Speaker'],
        ['09:00', 'Ada'],
      ],
      /^The first row must name the columns; "start" and "title" are needed \(it holds “Start”, “Speaker”\)\.$/,
    ],
    [
      [
        ['Title', 'Start'],
        ['Lunch', 'noon'],
      ],
      /^In the sheet “S” \(item 1 is the row after the header\): Item 1 \("Lunch"\) has no valid start/,
    ],
  ];
  for (const [rows, error] of cases) assert.match(scheduleFromRows(rows, null, 'the sheet \u201cS\u201d').error, error);
});
