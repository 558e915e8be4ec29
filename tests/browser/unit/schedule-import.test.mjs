// Loading a running order made elsewhere: the headings people use, and files that are no CSV.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { scheduleFromCsv } from '../../../dist/public/schedule-csv.js';
import { columnOfHeading } from '../../../dist/public/schedule-columns.js';
import { readTextFile } from '../../../dist/public/file-kind.js';
import { durationText } from '../../../dist/public/format.js';
import { parseDuration } from '../../../dist/public/schedule.js';

describe('headings', () => {
  const cases = [
    ['start', 'start'],
    ['Start', 'start'],
    ['Start time', 'start'],
    ['START_TIME', 'start'],
    ['Starts at', 'start'],
    ['Time', 'start'],
    ['Begin', 'start'],
    ['Start (HH:MM)', 'start'],
    ['duration', 'duration'],
    ['Duration (min)', 'duration'],
    ['Minutes', 'duration'],
    ['Length', 'duration'],
    ['Mins.', 'duration'],
    ['Title', 'title'],
    ['Name', 'title'],
    ['Session', 'title'],
    ['Topic', 'title'],
    ['  Item ', 'title'],
    ['Speaker', 'speaker'],
    ['Speakers', 'speaker'],
    ['Presenter', 'speaker'],
    ['Host', 'speaker'],
    ['note', 'note'],
    ['Notes', 'note'],
    ['NOTES:', 'note'],
    ['Comments', 'note'],
    ['Crew notes', 'note'],
    ['Remarks', 'note'],
    ['id', 'id'],
    ['ID', 'id'],
    ['Room', null],
    ['Notebook', null],
    ['', null],
    ['Start date', null],
  ];
  for (const [heading, column] of cases) {
    test(`${JSON.stringify(heading)} is ${column ?? 'no column'}`, () =>
      assert.equal(columnOfHeading(heading), column));
  }

  test('a sheet under its own headings loads every column and names those it leaves out', () => {
    const result = scheduleFromCsv(
      'Session,Start time,Duration (min),Presenter,Notes,Room\n' +
        'Welcome,09:00,10,Ada,Lectern mic,Hall A\nKeynote,09:10,45,Grace,"Q&A, 10 min",Hall A\n',
      null,
    );
    assert.equal(result.ok, true);
    assert.deepEqual(
      result.schedule.items.map((i) => [i.title, i.start, i.duration, i.speaker, i.note]),
      [
        ['Welcome', '09:00', 10, 'Ada', 'Lectern mic'],
        ['Keynote', '09:10', 45, 'Grace', 'Q&A, 10 min'],
      ],
    );
    assert.deepEqual(result.notes, ['Not used: the column “Room”.']);
  });

  test('a sheet pasted from a spreadsheet is tab separated; the first of two note columns is used', () => {
    const result = scheduleFromCsv('Title\tStart\tNote\tComments\nLunch\t12:00\tBuffet\tupstairs\n', null);
    assert.deepEqual(
      result.schedule.items.map((i) => [i.title, i.start, i.note]),
      [['Lunch', '12:00', 'Buffet']],
    );
    assert.deepEqual(result.notes, ['Not used: the column “Comments”.']);
  });
});

describe('durations', () => {
  test('minutes or h:mm[:ss], from a field, a sheet or the wire', () => {
    const cases = [
      ['45', 45],
      [' 7,5 ', 7.5],
      ['0', 0],
      ['1:30', 90],
      ['0:45', 45],
      ['10:05', 605],
      ['1:30:30', 90.5],
      [90, 90],
      ['', null],
      [null, null],
    ];
    for (const [value, minutes] of cases) assert.equal(parseDuration(value), minutes, JSON.stringify(value));
    for (const junk of ['1:75', '1:3', ':30', '1h30', '-5', 'soon', '1:30:99']) {
      assert.throws(() => parseDuration(junk), /not a number of minutes/, junk);
    }
    const sheet = scheduleFromCsv('start,title,duration\n09:00,Workshop,1:30\n10:30,Break,15\n', null);
    assert.deepEqual(
      sheet.schedule.items.map((i) => i.duration),
      [90, 15],
    );
  });

  test('a sheet on a 12-hour clock, with durations in words, loads as the item form reads it', () => {
    const sheet = scheduleFromCsv(
      'Start,Title,Duration\n9:00 AM,Doors,15 min\n9:15 AM,Workshop,1 h 30 min\n12:00 PM,Lunch,45 minutes\n',
      null,
    );
    assert.equal(sheet.ok, true, sheet.error);
    assert.deepEqual(
      sheet.schedule.items.map((i) => [i.start, i.duration]),
      [
        ['09:00', 15],
        ['09:15', 90],
        ['12:00', 45],
      ],
    );
    const refused = scheduleFromCsv('Start,Title,Duration\n9:00 AM,Doors,15 mn\n', null);
    assert.equal(refused.ok, false);
    assert.match(refused.error, /Item 1 \("Doors"\): duration "15 mn" is not a number of minutes/);
  });

  test('shown as minutes below an hour and as h:mm from there', () => {
    assert.deepEqual([5, 59, 60, 90, 605, 7.5].map(durationText), [
      '5 min',
      '59 min',
      '1:00 h',
      '1:30 h',
      '10:05 h',
      '7.5 min',
    ]);
  });
});

describe('files', () => {
  const bytes = (...parts) =>
    new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p, 'latin1')] : p)));
  const refused = [
    [
      'agenda.xlsx',
      bytes([0x50, 0x4b, 0x03, 0x04], 'rest of a zip'),
      /“agenda.xlsx” is not a CSV or JSON file: it is a spreadsheet workbook\. Save it .* as CSV/,
    ],
    [
      'agenda.csv',
      bytes([0x50, 0x4b, 0x03, 0x04], 'a zip misnamed'),
      /it is a zip archive\. Load a schedule saved as CSV or JSON/,
    ],
    ['agenda.xls', bytes([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1]), /it is a spreadsheet workbook/],
    [
      'photo.png',
      bytes([0x89], 'PNG\r\n', [0x1a, 0x0a, 0, 0, 0, 0x0d], 'IHDR'),
      /“photo.png” is not a CSV or JSON file: it is a PNG image\./,
    ],
    ['scan.jpg', bytes([0xff, 0xd8, 0xff, 0xe0]), /a JPEG image/],
    ['plan.pdf', bytes('%PDF-1.7\n'), /a PDF document/],
    ['data.bin', bytes('start,title\n', [0, 1, 2]), /a binary file/],
  ];
  for (const [name, content, message] of refused) {
    test(`${name} is refused with what it is`, () => {
      const result = readTextFile(content, name);
      assert.equal(result.ok, false);
      assert.match(result.error, message);
    });
  }

  test('a text file reads as UTF-8, or as Windows-1252 when it is not UTF-8', () => {
    assert.deepEqual(readTextFile(bytes([0xef, 0xbb, 0xbf], 'start,title\n09:00,Caf', [0xc3, 0xa9], '\n'), 'a.csv'), {
      ok: true,
      text: 'start,title\n09:00,Café\n',
    }); // the mark is dropped
    assert.deepEqual(readTextFile(bytes('start,title\n09:00,Caf', [0xe9], '\n'), 'a.csv'), {
      ok: true,
      text: 'start,title\n09:00,Café\n',
    });
    assert.deepEqual(readTextFile(bytes(''), 'empty.csv'), { ok: true, text: '' });
  });
});
