// Removed items kept for Undo: each goes back to its place, a cleared schedule comes back
// whole, and what storage gives back is checked before it is used.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { keptRemovals, putBack, removalOf, stillRemoved } from '../../../dist/public/removed-items.js';
import { moveItem, readSchedule, removeItem, toWire } from '../../../dist/public/schedule.js';

const NOW = Date.UTC(2026, 11, 15, 9, 0);
const HOUR = 3600000;

const day = readSchedule({
  title: 'Summit',
  date: '2026-12-15',
  items: [
    { id: 'a', title: 'Doors', start: '09:00', duration: 30 },
    { id: 'b', title: 'Keynote', speaker: 'Ada', note: 'Mic 2', start: '09:30', duration: 45, color: 'red' },
    { id: 'c', title: 'Panel', start: '10:15' },
    { id: 'd', title: 'Lunch', start: '12:00' },
  ],
}).schedule;

const ids = (schedule) => schedule.items.map((item) => item.id);

/** The removal as it comes back from storage. */
const stored = (removal) => JSON.parse(JSON.stringify(removal));

/** Removes ids from schedule; gives the schedule after and the removal kept. */
function removed(schedule, removeIds, options) {
  const removal = stored(removalOf(schedule, removeIds, 'Removed.', NOW, options));
  return { after: removeIds.reduce(removeItem, schedule), removal };
}

describe('putting back', () => {
  test('each item goes back after the one it followed, the first in front', () => {
    for (const [id, order] of [
      ['a', 'abcd'],
      ['c', 'abcd'],
      ['d', 'abcd'],
    ]) {
      const { after, removal } = removed(day, [id]);
      assert.equal(stillRemoved(after, removal), true, id);
      const back = putBack(after, removal);
      assert.deepEqual(ids(back), [...order], id);
      assert.equal(stillRemoved(back, removal), false, id);
    }
  });

  test('an item keeps its place out of the order of starts, and all its members', () => {
    const moved = moveItem(day, 'b', 1); // a c b d: the keynote runs after the panel
    const { after, removal } = removed(moved, ['b']);
    const back = putBack(after, removal);
    assert.deepEqual(ids(back), ['a', 'c', 'b', 'd']);
    assert.deepEqual(toWire(back).items, toWire(moved).items);
  });

  test('once the item it followed is gone too, an item goes back by its start', () => {
    const { removal } = removed(day, ['c']); // it followed the keynote
    const withoutBoth = removeItem(removeItem(day, 'c'), 'b');
    assert.deepEqual(ids(putBack(withoutBoth, removal)), ['a', 'c', 'd']);
    assert.deepEqual(ids(putBack(removeItem(withoutBoth, 'a'), removal)), ['c', 'd']);
  });

  test('an item the schedule holds again is left as it is there', () => {
    const { after, removal } = removed(day, ['b']);
    const again = readSchedule({
      ...toWire(after),
      items: [...toWire(after).items, { id: 'b', title: 'Keynote, moved', start: '13:00' }],
    }).schedule;
    const back = putBack(again, removal);
    assert.deepEqual(ids(back), ['a', 'c', 'd', 'b']);
    assert.equal(back.items[3].title, 'Keynote, moved');
  });

  test('a cleared schedule comes back whole with its title and date, before items added since', () => {
    const { removal } = removed(day, ids(day), { withEvent: true });
    const cleared = { ...day, items: [], title: '', date: null };
    const back = putBack(cleared, removal);
    assert.deepEqual(toWire(back), toWire(day));

    const fresh = readSchedule({ title: 'New day', items: [{ id: 'x', title: 'Fresh start', start: '08:00' }] });
    const onTop = putBack(fresh.schedule, removal);
    assert.deepEqual(ids(onTop), ['a', 'b', 'c', 'd', 'x']);
    assert.equal(onTop.title, 'New day');
    assert.equal(onTop.date, '2026-12-15');
  });
});

describe('kept in storage', () => {
  const removal = (at, what = 'Removed.') => ({ ...stored(removalOf(day, ['b'], what, at)) });

  test('the newest five of a day are used, newest last', () => {
    const list = [1, 2, 3, 4, 5, 6].map((n) => removal(NOW - n * HOUR, `Removed ${n}.`)).reverse();
    assert.deepEqual(
      keptRemovals([removal(NOW - 25 * HOUR, 'Too old.'), ...list], NOW).map((r) => r.what),
      ['Removed 5.', 'Removed 4.', 'Removed 3.', 'Removed 2.', 'Removed 1.'],
    );
  });

  test('what is not a removal is left out', () => {
    const good = removal(NOW);
    const junk = [
      null,
      'text',
      { ...good, what: 3 },
      { ...good, at: 'now' },
      { ...good, items: [] },
      { ...good, items: [null] },
      { ...good, items: [{ item: { title: 'No id' }, after: null }] },
      { ...good, items: [{ item: { id: 'b' }, after: 7 }] },
    ];
    assert.deepEqual(keptRemovals([...junk, good], NOW), [good]);
    for (const raw of [null, {}, 'removals']) assert.deepEqual(keptRemovals(raw, NOW), []);
  });

  test('an item that no longer reads as one leaves the schedule as it is', () => {
    const broken = { ...removal(NOW), items: [{ item: { id: 'b', title: 'No start' }, after: 'a' }] };
    const { after } = removed(day, ['b']);
    assert.equal(putBack(after, broken), after);
  });
});
