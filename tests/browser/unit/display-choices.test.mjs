// The operator's choices per display, kept in the schedule's "displays" member.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readSchedule, toWire } from '../../../dist/public/schedule.js';
import { resolveChoices, withDisplayChoices } from '../../../dist/public/display-choices.js';

const base = { version: 2, items: [{ id: 'a', title: 'Keynote', start: '09:00' }] };
const read = (raw) => {
  const result = readSchedule(raw);
  assert.ok(result.ok, result.error);
  return result.schedule;
};

test('unused, the member is not written; once used it is, and it goes again when emptied', () => {
  const plain = read(base);
  assert.equal('displays' in toWire(plain), false);
  const chosen = withDisplayChoices(plain, 'd1', { language: 'de', hour12: true, hideNext: true });
  assert.deepEqual(toWire(read(toWire(chosen))).displays, { d1: { language: 'de', hour12: true, hideNext: true } });
  const emptied = withDisplayChoices(chosen, 'd1', { language: null, hour12: null, hideNext: false });
  assert.equal('displays' in toWire(emptied), false);
});

test('a change keeps the other displays and the keys this page does not know; bad values are dropped', () => {
  const kept = read({ ...base, displays: { d1: { language: 'fr', glow: 3 }, d2: { hideSpeaker: true } } });
  const cases = [
    [{ language: 'it' }, { language: 'it', glow: 3 }],
    [{ language: 'klingon' }, { glow: 3 }],
    [{ hour12: 'yes' }, { language: 'fr', glow: 3 }],
    [
      { hideLateness: true, hour12: false },
      { language: 'fr', glow: 3, hideLateness: true, hour12: false },
    ],
    [{ role: 'confidence' }, { language: 'fr', glow: 3, role: 'confidence' }],
    [{ role: 'lectern' }, { language: 'fr', glow: 3 }],
  ];
  for (const [changes, expected] of cases) {
    const wire = toWire(withDisplayChoices(kept, 'd1', changes));
    assert.deepEqual(wire.displays.d1, expected, JSON.stringify(changes));
    assert.deepEqual(wire.displays.d2, { hideSpeaker: true });
  }
});

test('a display has the role the operator gave it, and none without a known one', () => {
  const schedule = read({
    ...base,
    displays: { d1: { role: 'audience' }, d2: { role: 'Audience' }, d3: { language: 'de' } },
  });
  const cases = [
    ['d1', 'audience'],
    ['d2', null],
    ['d3', null],
    ['d9', null],
  ];
  for (const [id, role] of cases) assert.equal(resolveChoices(schedule, id, null).role, role, id);
  const cleared = toWire(withDisplayChoices(schedule, 'd1', { role: null }));
  assert.equal('d1' in cleared.displays, false);
});

test('a member that is not a set of choices is named and not used', () => {
  const result = readSchedule({ ...base, displays: ['d1'] });
  assert.equal(result.ok, true);
  assert.equal(result.schedule.displays, null);
  assert.match(result.notes.join(' '), /choices per display are a list/);
});
