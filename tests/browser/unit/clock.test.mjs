// Time texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { deviceTimeText, parseTimeText } from '../../../dist/public/clock.js';

test("reads the server's time texts and other ISO instants", () => {
  const base = Date.UTC(2026, 11, 15, 10, 11, 12);
  const cases = [
    ['2026-12-15T10:11:12+00:00', base],
    ['2026-12-15T10:11:12.500000+00:00', base + 500],
    ['2026-12-15T10:11:12.000001+00:00', base + 0.001],
    ['2026-12-15T10:11:12.345Z', base + 345],
    ['2026-12-15T12:11:12.345+02:00', base + 345],
    ['2026-12-15T05:41:12+0530', base - 10 * 3600000],
    ['2026-12-15T10:11:12-00:00', base],
    ['0999-01-02T03:04:05+00:00', Date.UTC(999, 0, 2, 3, 4, 5)],
  ];
  for (const [text, expected] of cases) assert.equal(parseTimeText(text), expected, text);
});

test('refuses what is not an instant', () => {
  for (const text of [
    '',
    'now',
    '2026-02-30T10:00:00+00:00',
    '2026-12-15T24:00:00Z',
    '2026-12-15T10:60:00Z',
    '2026-12-15T10:11:12',
    '2026-12-15',
    null,
    12345,
    ['2026-12-15T10:11:12Z'],
  ]) {
    assert.ok(Number.isNaN(parseTimeText(text)), String(text));
  }
});

test('the text sent to set the clock always has a fraction and reads back', () => {
  for (const ms of [Date.UTC(2026, 11, 15, 10, 11, 12), Date.UTC(2026, 11, 15, 10, 11, 12, 345), 1e12 + 0.7]) {
    const text = deviceTimeText(ms);
    assert.match(text, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    assert.equal(parseTimeText(text), Math.floor(ms));
  }
});
