// What the page keeps from the server's events, and what it sends with init.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  applyServerEvent,
  displayLabel,
  displayName,
  displaySettings,
  initData,
  initialSession,
  linkAddress,
  pageAddresses,
} from '../../../dist/public/session.js';
import { shortcutAction } from '../../../dist/public/shortcuts.js';

test('init carries the kept id, proof and settings, or null and defaults on a first visit', () => {
  assert.deepEqual(initData(initialSession(null).self), {
    id: null,
    proof: null,
    name: null,
    showClock: false,
    backstageMode: false,
    disableAdmin: false,
  });
  const proof = 'p'.repeat(22);
  const kept = { id: 'ABC123', proof, name: 'Stage left', showClock: true, backstageMode: false, disableAdmin: true };
  assert.deepEqual(initData(initialSession({ ...kept, ip: 'x' }).self), kept);
  // A display named by its id sends no name: a new record would take the old id as a name.
  assert.equal(initData(initialSession({ ...kept, name: 'ABC123' }).self).name, null);
  assert.equal(displaySettings({ id: '' }).id, null);
});

test("client-settings replaces the display's own settings but its proof; junk is ignored", () => {
  let s = initialSession({ proof: 'q'.repeat(22) });
  s = applyServerEvent(s, 'client-settings', {
    id: 'K2J',
    ip: '127.0.0.1',
    name: 'Lobby',
    showClock: 1,
    backstageMode: 'true',
    disableAdmin: false,
    disconnected: null,
  });
  assert.deepEqual(s.self, {
    id: 'K2J',
    proof: 'q'.repeat(22),
    name: 'Lobby',
    showClock: true,
    backstageMode: true,
    disableAdmin: false,
  });
  assert.equal(applyServerEvent(s, 'client-settings', null), s);
  assert.equal(applyServerEvent(s, 'client-settings', { name: 'no id' }), s);
});

test('config sets the offset, the warning time and the schedule, leniently', () => {
  const s = applyServerEvent(initialSession(null), 'config', {
    ignoreDisconnectAfter: 300000,
    timeOffset: 0,
    schedule: [],
    scheduleOffset: '4',
    warnTime: 'ten',
    version: '1.1.0',
  });
  assert.equal(s.offsetMin, 4);
  assert.equal(s.warnMin, 5);
  assert.equal(s.schedule.ok, true);
  assert.deepEqual(s.schedule.schedule.items, []);
  const bad = applyServerEvent(s, 'config', { scheduleOffset: -2.5, warnTime: 0, schedule: 'garbage' });
  assert.equal(bad.offsetMin, -2.5);
  assert.equal(bad.warnMin, 0);
  assert.equal(bad.schedule.ok, false);
  assert.equal(applyServerEvent(s, 'config', [1, 2]), s);
});

test('schedule, clients and ipaddresses', () => {
  let s = initialSession(null);
  s = applyServerEvent(s, 'schedule', { version: 1, items: [{ id: 'a', title: 'A', start: '10:00' }] });
  assert.equal(s.schedule.schedule.items[0].title, 'A');
  s = applyServerEvent(s, 'schedule', { items: 'broken' });
  assert.equal(s.schedule.ok, false);
  s = applyServerEvent(s, 'clients', [{ id: 'A' }, null, 'x']);
  assert.deepEqual(s.clients, [{ id: 'A' }]);
  s = applyServerEvent(s, 'ipaddresses', ['192.168.1.20', 7, '10.0.0.2']);
  assert.deepEqual(s.addresses, ['192.168.1.20', '10.0.0.2']);
  assert.equal(applyServerEvent(s, 'unknown-event', {}), s);
});

test("page addresses use the page's scheme and port, once per address", () => {
  assert.deepEqual(pageAddresses(['192.168.1.20', '10.0.0.2', '192.168.1.20'], { protocol: 'http:', port: '2359' }), [
    'http://192.168.1.20:2359/',
    'http://10.0.0.2:2359/',
  ]);
  assert.deepEqual(pageAddresses(['10.0.0.2'], { protocol: 'https:', port: '' }), ['https://10.0.0.2/']);
});

test("links give one address: this page's when others can reach it, else the computer's first", () => {
  const at = (origin) => {
    const url = new URL(origin);
    return { origin: url.origin, hostname: url.hostname, protocol: url.protocol, port: url.port };
  };
  const cases = [
    ['http://localhost:2359', ['10.0.0.5', '192.168.1.20'], 'http://10.0.0.5:2359/'],
    ['http://127.0.0.1:2359', ['10.0.0.5'], 'http://10.0.0.5:2359/'],
    ['http://[::1]:2359', ['10.0.0.5'], 'http://10.0.0.5:2359/'],
    ['http://192.168.1.20:2359', ['10.0.0.5', '192.168.1.20'], 'http://192.168.1.20:2359/'],
    ['http://timer.local:2359', ['10.0.0.5'], 'http://timer.local:2359/'],
    ['http://localhost:2359', [], null],
  ];
  for (const [page, addresses, expected] of cases) assert.equal(linkAddress(addresses, at(page)), expected, page);
});

test('names: the name, else the id; names of other kinds as JSON', () => {
  assert.equal(displayName({ id: 'ID1', name: 'Stage' }), 'Stage');
  assert.equal(displayName({ id: 'ID1', name: null }), 'ID1');
  assert.equal(displayName({ id: 'ID1', name: 42 }), '42');
});

test('labels: a display without a name is "Display N" by its place in the list; the record stays as it is', () => {
  const clients = [{ id: 'A', name: 'Stage' }, { id: 'B', name: null }, { id: 'C', name: '' }, { id: 'D' }];
  const cases = [
    [{ id: 'A', name: 'Stage' }, 'Stage'],
    [{ id: 'B', name: null }, 'Display 2'],
    [{ id: 'C', name: '' }, 'Display 3'],
    [{ id: 'D' }, 'Display 4'],
    [{ id: 'E', name: null }, 'E'],
    [{ id: 'B', name: 'B' }, 'Display 2'],
    [{ id: 'A', name: 7 }, '7'],
  ];
  for (const [record, expected] of cases) assert.equal(displayLabel(record, clients), expected, JSON.stringify(record));
  assert.deepEqual(clients[1], { id: 'B', name: null });
});

test('shortcuts: off while typing, operator keys only where allowed', () => {
  const key = (k, extra = {}) => ({ key: k, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...extra });
  const admin = { admin: true, typing: false };
  const cases = [
    [key('f'), admin, { type: 'fullscreen' }],
    [key('f'), { admin: false, typing: false }, { type: 'fullscreen' }],
    [key('+'), admin, { type: 'offset-add', minutes: 1 }],
    [key('-'), admin, { type: 'offset-add', minutes: -1 }],
    [key('ArrowUp', { shiftKey: true }), admin, { type: 'offset-add', minutes: 5 }],
    [key('ArrowDown'), admin, null],
    [key('b'), admin, { type: 'blackout-toggle' }],
    [key('m'), admin, { type: 'message-toggle' }],
    [key('i'), admin, { type: 'identify-all' }],
    [key(' '), admin, { type: 'run', name: 'go', value: undefined }],
    [key('H'), admin, { type: 'run', name: 'hold-toggle', value: undefined }],
    [key('p'), admin, { type: 'run', name: 'previous', value: undefined }],
    [key('ArrowRight'), admin, { type: 'run', name: 'add-time', value: 60000 }],
    [key('ArrowLeft', { shiftKey: true }), admin, { type: 'run', name: 'add-time', value: -300000 }],
    [key(' '), { ...admin, control: true }, null],
    [key('h'), { ...admin, control: true }, null],
    [key(' '), { admin: false, typing: false }, null],
    [key('b'), { ...admin, control: true }, { type: 'blackout-toggle' }],
    [key('b'), { admin: false, typing: false }, null],
    [key('b'), { admin: true, typing: true }, null],
    [key('f', { ctrlKey: true }), admin, null],
    [key('Escape'), admin, { type: 'escape' }],
  ];
  for (const [event, context, expected] of cases)
    assert.deepEqual(shortcutAction(event, context), expected, JSON.stringify([event.key, context]));
});
