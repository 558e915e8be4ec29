// Items taken out of the running order on this device, kept across a reload so that Undo can
// still put them back: the newest few removals, each with its items and the place of each, and
// the event's title and date when clearing the schedule took them too.

import { putItem, readSchedule, wireItem, withItems } from './schedule.js';

export const KEPT_REMOVALS = 5;
const KEPT_MS = 24 * 3600000;

/** What to keep of taking the items ids out of schedule: what says it for people, at is when
 *  (this device's time); withEvent: the event's title and date go too. */
export function removalOf(schedule, ids, what, at, { withEvent = false } = {}) {
  const items = [];
  schedule.items.forEach((item, i) => {
    if (ids.includes(item.id)) items.push({ item: wireItem(item), after: i > 0 ? schedule.items[i - 1].id : null });
  });
  return withEvent ? { what, at, items, title: schedule.title, date: schedule.date } : { what, at, items };
}

/** Whether some of the removal's items are not in the schedule. */
export function stillRemoved(schedule, removal) {
  const ids = new Set(schedule.items.map((item) => item.id));
  return removal.items.some(({ item }) => !ids.has(item.id));
}

/** The schedule with the removal's items back: each after the item it followed (the first
 *  in front), or by its start once that one is gone; an item the schedule holds again stays as
 *  it is. The event's title and date come back where the schedule has none. */
export function putBack(schedule, removal) {
  const read = readSchedule({ items: removal.items.map(({ item }) => item) });
  if (!read.ok) return schedule;
  let next = schedule;
  read.schedule.items.forEach((item, i) => {
    if (next.items.some((other) => other.id === item.id)) return;
    const { after } = removal.items[i];
    const at = after === null ? 0 : next.items.findIndex((other) => other.id === after) + 1;
    if (after !== null && at === 0) {
      next = putItem(next, item);
      return;
    }
    const items = next.items.slice();
    items.splice(at, 0, item);
    next = withItems(next, items);
  });
  return {
    ...next,
    title: next.title || (removal.title ?? ''),
    date: next.date ?? removal.date ?? null,
  };
}

/** The removals as kept in storage that can be used at now: well formed, made within a day of
 *  it, the newest KEPT_REMOVALS of them, newest last. */
export function keptRemovals(raw, now) {
  if (!Array.isArray(raw)) return [];
  return raw.filter((r) => isRemoval(r) && Math.abs(now - r.at) <= KEPT_MS).slice(-KEPT_REMOVALS);
}

function isRemoval(r) {
  return (
    r !== null &&
    typeof r === 'object' &&
    typeof r.what === 'string' &&
    Number.isFinite(r.at) &&
    Array.isArray(r.items) &&
    r.items.length > 0 &&
    r.items.every(
      (entry) =>
        entry !== null &&
        typeof entry?.item?.id === 'string' &&
        (entry.after === null || typeof entry.after === 'string'),
    )
  );
}
