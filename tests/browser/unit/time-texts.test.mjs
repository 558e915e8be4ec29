// The shared table of time texts (tests/shared/time-text-cases.json), which the server's tests
// read too: the page reads a start, a duration or an instant as the server does, however long
// the text.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { parseTimeText } from '../../../dist/public/clock.js';
import { parseDuration, parseStart } from '../../../dist/public/schedule.js';

const table = JSON.parse(readFileSync(new URL('../../shared/time-text-cases.json', import.meta.url), 'utf8'));
const textOf = (row) => ' '.repeat(row.blanks ?? 0) + row.text;
const label = (text) =>
  text.length > 60 ? `${text.length} characters ending ${text.slice(-30)}` : JSON.stringify(text);

test('starts read as the server reads them', () => {
  for (const row of table.starts) {
    const text = textOf(row);
    assert.equal(parseStart(text), row.seconds, label(text));
  }
});

test('durations read as the server reads them', () => {
  for (const row of table.durations) {
    const text = textOf(row);
    if (row.minutes === null) assert.throws(() => parseDuration(text), /duration/, label(text));
    else assert.equal(parseDuration(text), row.minutes, label(text));
  }
});

test('instants read as the server reads them', () => {
  for (const row of table.instants) {
    const text = textOf(row);
    const ms = parseTimeText(text);
    if (row.ms === null) assert.ok(Number.isNaN(ms), `${label(text)} gave ${ms}`);
    else assert.ok(Math.abs(ms - row.ms) < 0.001, `${label(text)} gave ${ms}, not ${row.ms}`);
  }
});
