// Texts for durations, times of day and the offset.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  formatClock,
  formatDuration,
  formatOffset,
  formatSince,
  formatSpan,
  formatTimeOfDay,
} from '../../../dist/public/format.js';

test('durations: a countdown rounds up, a count-up rounds down', () => {
  const cases = [
    [0, 'down', '00:00'],
    [1, 'down', '00:01'],
    [999, 'down', '00:01'],
    [1000, 'down', '00:01'],
    [1001, 'down', '00:02'],
    [59999, 'up', '00:59'],
    [60000, 'up', '01:00'],
    [3599000, 'down', '59:59'],
    [3600000, 'down', '1:00:00'],
    [36000000 + 61000, 'up', '10:01:01'],
    [-5000, 'down', '00:00'],
    [NaN, 'up', '00:00'],
  ];
  for (const [ms, direction, expected] of cases)
    assert.equal(formatDuration(ms, direction), expected, `${ms} ${direction}`);
});

test('times of day, spans and the offset', () => {
  const t = Date.UTC(2026, 11, 15, 9, 5, 7);
  assert.equal(formatClock(t), '09:05:07');
  assert.equal(formatClock(t, false), '09:05');
  assert.equal(formatTimeOfDay(t - 7000), '09:05');
  assert.equal(formatTimeOfDay(t), '09:05:07');
  assert.deepEqual([40000, 12 * 60000, 65 * 60000].map(formatSpan), ['40 s', '12 min', '1 h 05 min']);
  assert.deepEqual([0, 5, -3, 1.5].map(formatOffset), [
    'No offset',
    'Planned times 5 min later',
    'Planned times 3 min earlier',
    'Planned times 1.5 min later',
  ]);
  assert.equal(formatSince(t, t + 3600000), 'since 09:05');
  assert.equal(formatSince(t, t + 86400000), 'since 2026-12-15 09:05');
});
