// A schedule of about 2 KB, as an operator's display sends it, marked with a round token.
const TITLES = [
  'Doors open',
  'Welcome and introduction',
  'Opening keynote',
  'Panel: live production',
  'Coffee break',
  'Workshop: stage timing',
  'Lunch',
  'Lightning talks',
  'Closing remarks',
];

export function scheduleFor(round) {
  const items = [];
  for (let i = 0; items.length === 0 || JSON.stringify(items).length < 1900; i++) {
    items.push({
      id: `item-${round}-${i}`,
      title: `${TITLES[i % TITLES.length]} ${round}.${i}`,
      duration: 300000 + ((round * 7919 + i * 104729) % 3600) * 1000,
      type: i % 3 === 0 ? 'countdown' : 'clock',
      notes: i % 2 === 0 ? 'Speaker on stage two minutes before' : '',
    });
  }
  return items;
}

export function roundToken(round) {
  return `item-${round}-0`;
}

/// The same size of schedule in the page's own form (version 2, start times, a show running
/// by cue), so that the server's state reads a real show; its first item holds the token.
export function showScheduleFor(round, now = Date.now()) {
  const items = [];
  const startMinute = 9 * 60;
  for (let i = 0; items.length === 0 || JSON.stringify(items).length < 1500; i++) {
    const minute = startMinute + i * 20;
    items.push({
      id: `item-${round}-${i}`,
      title: `${TITLES[i % TITLES.length]} ${round}.${i}`,
      speaker: i % 2 === 0 ? 'Ada Lovelace' : '',
      start: `${String(Math.floor(minute / 60) % 24).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`,
      duration: 15 + (i % 3) * 5,
    });
  }
  const started = new Date(now - 60000).toISOString();
  return {
    version: 2,
    title: `Conference ${round}`,
    timeZone: 'Europe/Berlin',
    items,
    message: { text: 'Two minutes', visible: round % 2 === 0, blink: false },
    blackout: false,
    run: {
      revision: round,
      mode: 'cue',
      item: items[1].id,
      started,
      held: null,
      pausedMs: 0,
      addedMs: 60000,
      actual: { [items[0].id]: started, [items[1].id]: started },
      timer: null,
    },
  };
}
