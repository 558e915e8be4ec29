// A value sent and not yet confirmed is shown instead of the server's until the echo or the
// time limit.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { PENDING_MS, pendingValues } from '../../../dist/public/pending-values.js';

test('the sent value shows until the server echoes it or the time runs out', () => {
  const cases = [
    // [what the server says, ms after sending, shown]
    { server: 5, after: 10, shown: 7, why: 'the old value: still on the way' },
    { server: 7, after: 10, shown: 7, why: 'the echo' },
    { server: 5, after: PENDING_MS + 1, shown: 5, why: 'no echo in time: the server wins' },
  ];
  for (const c of cases) {
    let now = 1000;
    const pending = pendingValues(() => now);
    pending.sent('warn', 7);
    now += c.after;
    assert.equal(pending.shown('warn', c.server), c.shown, c.why);
  }
});

test('once confirmed, later server values show; keys wait apart', () => {
  const now = 0;
  const pending = pendingValues(() => now);
  pending.sent('name', 'Stage');
  pending.sent('locked', true);
  assert.equal(pending.shown('name', 'Stage'), 'Stage');
  assert.equal(pending.shown('name', 'Lobby'), 'Lobby', 'confirmed: another operator may change it again');
  assert.equal(pending.shown('locked', false), true, 'the other key still waits');
  assert.equal(pending.shown('clock', false), false, 'a key never sent shows the server');
});
