// A schedule of about 2 KB, as an operator's display sends it, marked with a round token.
const TITLES = ['Doors open', 'Welcome and introduction', 'Opening keynote', 'Panel: live production',
  'Coffee break', 'Workshop: stage timing', 'Lunch', 'Lightning talks', 'Closing remarks'];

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
