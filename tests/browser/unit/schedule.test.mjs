// The schedule form: tolerant reading, the wire form, editing, and CSV.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  cutShort,
  emptySchedule,
  itemFromFields,
  moveItem,
  parseStart,
  putItem,
  putItemRippling,
  readSchedule,
  removeItem,
  scheduleFromJson,
  suggestStart,
  toWire,
  DEFAULT_PRESETS,
  presetsOf,
  withPresets,
} from '../../../dist/public/schedule.js';
import { parseCsv, scheduleFromCsv, scheduleToCsv } from '../../../dist/public/schedule-csv.js';

const full = {
  version: 2,
  title: 'Conference',
  date: '2026-12-15',
  timeZone: 'Europe/Berlin',
  items: [
    { id: 'a', title: 'Opening', speaker: 'Ada', note: 'Mic 1', start: '09:00', duration: 15, color: 'red' },
    { id: 'b', title: 'Keynote', start: '09:15:30' },
  ],
  message: { text: 'Wrap up', visible: true, blink: true },
  blackout: false,
  run: {
    revision: 3,
    mode: 'cue',
    item: 'b',
    started: '2026-12-15T08:16:02.500Z',
    held: null,
    pausedMs: 1200,
    addedMs: -60000,
    actual: { a: '2026-12-15T08:00:00.000Z', b: '2026-12-15T08:16:02.500Z' },
    timer: {
      kind: 'until',
      label: 'Doors',
      lengthMs: 0,
      until: '2026-12-15T09:30:00.000Z',
      started: '2026-12-15T08:20:00.000Z',
      held: null,
      pausedMs: 0,
      show: 'backstage',
    },
  },
  theme: { kept: true },
};

describe('reading', () => {
  test('the wire form reads back to itself, unknown members included', () => {
    const result = readSchedule(full);
    assert.equal(result.ok, true);
    assert.deepEqual(result.notes, []);
    assert.deepEqual(toWire(result.schedule), full);
  });

  const readable = [
    ['null (nothing stored yet)', null, 0],
    ['the server default []', [], 0],
    ['a bare list of items', [{ title: 'A', start: '9:05' }], 1],
    ['no version', { items: [{ title: 'A', start: '10:00' }] }, 1],
    ['version as text', { version: '1', items: [] }, 0],
    ['a message as plain text', { items: [], message: 'Hello' }, 0],
  ];
  for (const [name, raw, count] of readable) {
    test(`reads ${name}`, () => {
      const result = readSchedule(raw);
      assert.equal(result.ok, true, result.error);
      assert.equal(result.schedule.items.length, count);
    });
  }

  const unreadable = [
    ['a text', 'garbage', /is a text, not a schedule/],
    ['a number', 42, /is a number, not a schedule/],
    ['items that are not a list', { version: 1, items: 'x' }, /items are a text, not a list/],
    ['an item that is not an object', { items: [3] }, /Item 1 is a number/],
    ['an item without a start', { items: [{ title: 'Keynote' }] }, /Item 1 \("Keynote"\) has no valid start/],
    [
      'a start out of range',
      { items: [{ start: '09:00' }, { start: '25:99' }] },
      /Item 2 has no valid start time.*25:99/,
    ],
    ['a negative duration', { items: [{ start: '09:00', duration: -3 }] }, /duration -3/],
    ['a duration in words', { items: [{ start: '09:00', duration: 'long' }] }, /duration "long"/],
    ['a version that is no number', { version: 'abc', items: [] }, /unknown form version/],
    ['a title that is an object', { items: [{ start: '09:00', title: {} }] }, /title is not text/],
    ['a newer form that changed the items', { version: 3, items: { a: 1 } }, /form version 3/],
  ];
  for (const [name, raw, message] of unreadable) {
    test(`refuses ${name} with a message`, () => {
      const result = readSchedule(raw);
      assert.equal(result.ok, false);
      assert.match(result.error, message);
    });
  }

  test('fills in ids, makes them unique and normalises times and durations', () => {
    const { schedule } = readSchedule({
      items: [
        { title: 'A', start: '9:05', duration: '15' },
        { id: 'x', title: 'B', start: '10.30' },
        { id: 'x', title: 'C', start: '11:00:00', duration: 2.5 },
        { id: 7, title: 'D', start: '12:00' },
      ],
    });
    assert.deepEqual(
      schedule.items.map((i) => [i.id, i.start, i.startSec, i.duration]),
      [
        ['item-1', '09:05', 32700, 15],
        ['x', '10:30', 37800, null],
        ['item-3', '11:00', 39600, 2.5],
        ['7', '12:00', 43200, null],
      ],
    );
  });

  test('a newer form that still reads shows with a note', () => {
    const result = readSchedule({ version: 3, items: [{ start: '09:00', title: 'A' }] });
    assert.equal(result.ok, true);
    assert.match(result.notes[0], /newer form \(version 3\)/);
  });

  test('a bad date or an unknown zone is left out with a note', () => {
    const result = readSchedule({ items: [], date: '2026-02-30', timeZone: 'Mars/Olympus' });
    assert.equal(result.ok, true);
    assert.equal(result.schedule.date, null);
    assert.equal(result.schedule.timeZone, null);
    assert.equal(result.notes.length, 2);
  });

  test('JSON text that does not parse gives a message', () => {
    const result = scheduleFromJson('{"items": [');
    assert.equal(result.ok, false);
    assert.match(result.error, /not valid JSON/);
  });

  test('start times', () => {
    const cases = [
      ['09:00', 32400],
      ['9:00', 32400],
      ['23:59:59', 86399],
      ['00:00', 0],
      ['12.30', 45000],
      ['24:00', null],
      ['12:60', null],
      ['12:00:60', null],
      ['noon', null],
      ['', null],
      [900, null],
    ];
    for (const [input, expected] of cases) assert.equal(parseStart(input), expected, String(input));
  });
});

describe('editing', () => {
  const base = readSchedule(full).schedule;

  test('put, move and remove leave the old schedule as it was', () => {
    const item = itemFromFields({ start: '10:00', duration: '30', title: ' Panel ', speaker: '', note: '' }, 'c');
    assert.deepEqual([item.title, item.start, item.duration], ['Panel', '10:00', 30]);
    const added = putItem(base, item);
    assert.deepEqual(
      added.items.map((i) => i.id),
      ['a', 'b', 'c'],
    );
    const moved = moveItem(added, 'c', -1);
    assert.deepEqual(
      moved.items.map((i) => i.id),
      ['a', 'c', 'b'],
    );
    assert.equal(moveItem(moved, 'a', -1), moved); // already first
    const removed = removeItem(moved, 'a');
    assert.deepEqual(
      removed.items.map((i) => i.id),
      ['c', 'b'],
    );
    assert.deepEqual(
      base.items.map((i) => i.id),
      ['a', 'b'],
    );
  });

  test('a new item goes where its start fits on the day the items run', () => {
    const ids = (schedule) => schedule.items.map((i) => i.id).join(' ');
    const day = readSchedule({
      items: [
        { id: 'a', start: '09:00' },
        { id: 'b', start: '10:00' },
        { id: 'c', start: '11:00' },
      ],
    }).schedule;
    // A show from 22:00 to 02:00: an earlier start than the one before is on the next day.
    const night = readSchedule({
      items: [
        { id: 'a', start: '22:00' },
        { id: 'b', start: '23:00' },
        { id: 'c', start: '00:30' },
        { id: 'd', start: '02:00' },
      ],
    }).schedule;
    const cases = [
      [day, '08:00', 'n a b c', 'before the first'],
      [day, '10:00', 'a b n c', 'after an item of the same start'],
      [day, '10:30', 'a b n c', 'between two'],
      [day, '12:00', 'a b c n', 'after the last'],
      [night, '23:52', 'a b n c d', 'before midnight, within the show'],
      [night, '01:00', 'a b c n d', 'after midnight, within the show'],
      [night, '21:00', 'n a b c d', 'just before the show'],
      [night, '03:00', 'a b c d n', 'just after the show'],
      [night, '15:00', 'n a b c d', 'nearer to the start than to the end'],
      [night, '10:00', 'a b c d n', 'nearer to the end than to the start'],
    ];
    for (const [schedule, start, order, what] of cases) {
      assert.equal(ids(putItem(schedule, itemFromFields({ start, title: 'New' }, 'n'))), order, `${start}: ${what}`);
    }
    // An edited item stays in its place while its start stays, and moves with a new start.
    const renamed = putItem(night, itemFromFields({ start: '00:30', title: 'Renamed' }, 'c'));
    assert.equal(ids(renamed), 'a b c d');
    assert.equal(ids(putItem(night, itemFromFields({ start: '22:30', title: 'Earlier' }, 'c'))), 'a c b d');
  });

  test('moving the later items back works across midnight', () => {
    const night = readSchedule({
      items: [
        { id: 'a', start: '22:00', duration: 60 },
        { id: 'b', start: '23:00', duration: 90 },
        { id: 'c', start: '00:30', duration: 90 },
        { id: 'd', start: '02:00' },
      ],
    }).schedule;
    const added = itemFromFields({ start: '00:30', duration: '30', title: 'Surprise' }, 'n');
    assert.deepEqual(
      cutShort(night.items, putItem(night, added).items).map((c) => c.item.id),
      ['c'],
    );
    const rippled = putItemRippling(night, added);
    assert.deepEqual(
      rippled.items.map((i) => `${i.id} ${i.start}`),
      ['a 22:00', 'b 23:00', 'n 00:30', 'c 01:00', 'd 02:30'],
    );
    assert.deepEqual(cutShort(night.items, rippled.items), []);
  });

  test('editing an item keeps the members this page does not know', () => {
    const edited = putItem(base, itemFromFields({ start: '09:01', title: 'Hello' }, 'a'));
    assert.deepEqual(toWire(edited).items[0], { id: 'a', title: 'Hello', start: '09:01', color: 'red' });
  });

  test('fields the editor cannot read are refused with a message', () => {
    assert.throws(() => itemFromFields({ start: '9', title: 'x' }, 'a'), /HH:MM/);
    assert.throws(() => itemFromFields({ start: '09:00', duration: 'soon', title: 'x' }, 'a'), /minutes/);
  });

  test('a new item starts where the last one ends, or on the next quarter hour', () => {
    assert.equal(suggestStart(base, 0), '09:45:30'); // the keynote has no duration: 30 min
    assert.equal(suggestStart(emptySchedule(), Date.UTC(2026, 0, 1, 10, 7)), '10:15');
    assert.equal(suggestStart(emptySchedule(), Date.UTC(2026, 0, 1, 23, 50)), '00:00');
  });
});

describe('CSV', () => {
  test('splits quoted fields with separators, quotes and line breaks', () => {
    assert.deepEqual(parseCsv('a,"b, c","say ""hi""","two\r\nlines"\r\n\r\nx,,y\n'), [
      ['a', 'b, c', 'say "hi"', 'two\r\nlines'],
      ['x', '', 'y'],
    ]);
    assert.throws(() => parseCsv('a,"open'), /not closed/);
  });

  test('the running order goes out and comes back unchanged', () => {
    const base = readSchedule(full).schedule;
    const text = scheduleToCsv(base);
    assert.match(text, /^start,duration,title,speaker,note,id\r\n09:00,15,Opening,Ada,Mic 1,a\r\n/);
    const back = scheduleFromCsv(text, base);
    assert.equal(back.ok, true);
    assert.deepEqual(
      back.schedule.items.map(({ extra, ...rest }) => rest),
      base.items.map(({ extra, ...rest }) => rest),
    );
    assert.deepEqual(back.schedule.message, base.message);
    assert.equal(back.schedule.title, 'Conference');
  });

  test('reads semicolon files with columns in any order and no ids', () => {
    const result = scheduleFromCsv('\uFEFFTitle;Start;Duration\r\n"Coffee; cake";10:30;20\r\nLunch;12:00;\r\n', null);
    assert.equal(result.ok, true);
    assert.deepEqual(
      result.schedule.items.map((i) => [i.id, i.title, i.start, i.duration]),
      [
        ['item-1', 'Coffee; cake', '10:30', 20],
        ['item-2', 'Lunch', '12:00', null],
      ],
    );
  });

  test('refuses a file without the needed columns or with a bad row', () => {
    assert.match(
      scheduleFromCsv('room,seats\nA,10\n').error,
      /"start" and "title" are needed \(it holds “room”, “seats”\)/,
    );
    assert.match(scheduleFromCsv('start,title\n10:00,A\nlater,B\n').error, /Item 2 \("B"\) has no valid start/);
    assert.match(scheduleFromCsv('').error, /no rows/);
  });
});

describe('preset messages', () => {
  test('a schedule without presets offers the defaults and writes none back', () => {
    const result = readSchedule({ items: [] });
    assert.deepEqual(presetsOf(result.schedule), DEFAULT_PRESETS);
    assert.equal('presets' in toWire(result.schedule), false);
  });

  const cases = [
    ['kept as given', ['Wrap up', 'Mic check'], ['Wrap up', 'Mic check']],
    ['an empty list stays empty, not the defaults', [], []],
    ['trimmed, blanks, repeats and non-texts left out', ['  Go  ', '', 'Go', 3, null, 'Stop'], ['Go', 'Stop']],
    ['at most twelve', Array.from({ length: 20 }, (_, i) => `m${i}`), Array.from({ length: 12 }, (_, i) => `m${i}`)],
    ['a long text cut', ['x'.repeat(500)], ['x'.repeat(200)]],
    [
      'for some displays keep their targets, each once; for none they are texts',
      [
        { text: ' Wrap up ', to: ['confidence', 'confidence', 7, 'd4'] },
        { text: 'Mic check', to: [] },
        { text: 'Doors', to: 'audience' },
        { text: 'Wrap up', to: ['d4', 'confidence'] },
        'Wrap up',
        { to: ['stage'] },
      ],
      [{ text: 'Wrap up', to: ['confidence', 'd4'] }, 'Mic check', 'Doors', 'Wrap up'],
    ],
  ];
  for (const [name, given, kept] of cases) {
    test(`presets ${name}, and written back so`, () => {
      const result = readSchedule({ items: [], presets: given });
      assert.deepEqual(presetsOf(result.schedule), kept);
      assert.deepEqual(toWire(result.schedule).presets, kept);
      assert.deepEqual(readSchedule(toWire(result.schedule)).schedule.presets, kept);
    });
  }

  test('presets that are not a list give a note and the defaults', () => {
    const result = readSchedule({ items: [], presets: 'Wrap up' });
    assert.ok(result.ok);
    assert.match(result.notes.join(' '), /preset messages are a text/);
    assert.deepEqual(presetsOf(result.schedule), DEFAULT_PRESETS);
  });

  test('withPresets cleans the list and leaves the rest of the schedule', () => {
    const base = readSchedule({ items: [{ id: 'a', title: 'A', start: '09:00' }], custom: 1 }).schedule;
    const changed = withPresets(base, ['Wrap up', ' Wrap up ', 'Applause']);
    assert.deepEqual(changed.presets, ['Wrap up', 'Applause']);
    assert.deepEqual(toWire(changed), { ...toWire(base), presets: ['Wrap up', 'Applause'] });
  });
});
