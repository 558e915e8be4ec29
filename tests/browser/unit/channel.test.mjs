// The channel: init first on every connection, the envelope, reconnecting with backoff.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { channelUrl, openChannel, reconnectDelay } from '../../../dist/public/channel.js';

/** Timers that run only when the test says so. */
class ManualTimers {
  constructor() {
    this.now = 0;
    this.queue = [];
    this.nextId = 1;
  }
  setTimeout(fn, ms) {
    const id = this.nextId++;
    this.queue.push({ id, at: this.now + ms, fn });
    return id;
  }
  clearTimeout(id) {
    this.queue = this.queue.filter((t) => t.id !== id);
  }
  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      this.queue.sort((a, b) => a.at - b.at);
      const t = this.queue[0];
      if (!t || t.at > end) break;
      this.queue.shift();
      this.now = t.at;
      t.fn();
    }
    this.now = end;
  }
  pending() {
    return this.queue.map((t) => t.at - this.now);
  }
}

function fakeSockets() {
  const sockets = [];
  class FakeSocket {
    constructor(url) {
      this.url = url;
      this.sent = [];
      this.readyState = 0;
      sockets.push(this);
    }
    send(text) {
      this.sent.push(JSON.parse(text));
    }
    close() {
      this.readyState = 3;
    }
    // test side
    open() {
      this.readyState = 1;
      this.onopen?.();
    }
    receive(value) {
      this.onmessage?.({ data: typeof value === 'string' ? value : JSON.stringify(value) });
    }
    drop() {
      this.readyState = 3;
      this.onclose?.();
    }
  }
  return { sockets, FakeSocket };
}

function setup() {
  const { sockets, FakeSocket } = fakeSockets();
  const timers = new ManualTimers();
  const events = [];
  const statuses = [];
  let id = null;
  const channel = openChannel({
    url: 'ws://example.test:2359/marvolt',
    WebSocketImpl: FakeSocket,
    timers,
    random: () => 0.5,
    initData: () => ({ id, name: 'Stage' }),
    onEvent: (event, data) => events.push([event, data]),
    onStatus: (s) => statuses.push(s),
  });
  return {
    sockets,
    timers,
    events,
    statuses,
    channel,
    setId: (v) => {
      id = v;
    },
  };
}

test('every connection sends init first, with the id known at that moment', () => {
  const t = setup();
  assert.equal(t.sockets.length, 1);
  assert.equal(t.channel.send('force_time_sync', null), false); // not open yet
  t.sockets[0].open();
  assert.deepEqual(t.sockets[0].sent, [{ event: 'init', data: { id: null, name: 'Stage' } }]);
  t.sockets[0].receive({ event: 'client-settings', data: { id: 'NEWID' } });
  t.setId('NEWID');
  assert.equal(t.channel.send('schedule_update', { items: [] }), true);
  t.sockets[0].drop();
  t.timers.advance(500);
  assert.equal(t.sockets.length, 2);
  t.sockets[1].open();
  assert.deepEqual(t.sockets[1].sent, [{ event: 'init', data: { id: 'NEWID', name: 'Stage' } }]);
  assert.deepEqual(t.statuses, ['connecting', 'open', 'offline', 'connecting', 'open']);
});

test('decodes envelopes and skips what is not one', () => {
  const t = setup();
  t.sockets[0].open();
  t.sockets[0].receive({ event: 'time-sync', data: '2026-12-15T10:00:00+00:00' });
  t.sockets[0].receive('not json');
  t.sockets[0].receive({ data: 1 });
  t.sockets[0].receive({ event: 'client-identify', data: null });
  t.sockets[0].receive({ event: 'schedule' });
  assert.deepEqual(t.events, [
    ['time-sync', '2026-12-15T10:00:00+00:00'],
    ['client-identify', null],
    ['schedule', null],
  ]);
});

test('failed attempts wait longer each time, up to a cap, and a message resets the wait', () => {
  const t = setup();
  const waits = [];
  for (let i = 0; i < 6; i++) {
    t.sockets[t.sockets.length - 1].drop();
    waits.push(t.timers.pending()[0]);
    t.timers.advance(waits[waits.length - 1]);
  }
  assert.deepEqual(waits, [500, 1000, 2000, 4000, 5000, 5000]);
  const last = t.sockets[t.sockets.length - 1];
  last.open();
  last.receive({ event: 'time-sync', data: 'x' });
  last.drop();
  assert.deepEqual(t.timers.pending(), [500]);
});

test('a silent connection is given up and opened again', () => {
  const t = setup();
  t.sockets[0].open();
  t.timers.advance(149000);
  t.sockets[0].receive({ event: 'time-sync', data: 'x' });
  t.timers.advance(149000);
  assert.equal(t.sockets.length, 1);
  t.timers.advance(1000 + 500);
  assert.equal(t.sockets[0].readyState, 3);
  assert.equal(t.sockets.length, 2);
});

test('reconnectNow skips the wait; close stops for good', () => {
  const t = setup();
  t.sockets[0].drop();
  t.channel.reconnectNow();
  assert.equal(t.sockets.length, 2);
  t.channel.close();
  t.sockets[1].drop();
  t.timers.advance(60000);
  assert.equal(t.sockets.length, 2);
});

test('delays and addresses', () => {
  assert.equal(
    reconnectDelay(0, () => 0),
    400,
  );
  assert.equal(
    reconnectDelay(0, () => 1),
    600,
  );
  assert.equal(
    reconnectDelay(20, () => 0.5),
    5000,
  );
  assert.equal(channelUrl({ protocol: 'http:', host: '10.0.0.2:2359' }), 'ws://10.0.0.2:2359/marvolt');
  assert.equal(channelUrl({ protocol: 'https:', host: 'timer.example' }), 'wss://timer.example/marvolt');
});

test('an address given as a function is asked for on each connection', () => {
  const { sockets, FakeSocket } = fakeSockets();
  const timers = new ManualTimers();
  let key = 'first-key';
  openChannel({
    url: () => `ws://example.test:2359/marvolt?key=${key}`,
    WebSocketImpl: FakeSocket,
    timers,
    random: () => 0.5,
    initData: () => ({}),
    onEvent: () => {},
  });
  sockets[0].open();
  key = 'second-key';
  sockets[0].drop();
  timers.advance(500);
  assert.deepEqual(
    sockets.map((s) => s.url),
    ['ws://example.test:2359/marvolt?key=first-key', 'ws://example.test:2359/marvolt?key=second-key'],
  );
});
