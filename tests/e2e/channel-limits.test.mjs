// What one connection may cost the server: message size, and a reader that falls behind.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { test } from 'node:test';

import { openDisplay, recordIn, timeTextPattern } from '../support/channel-protocol.mjs';
import { channelFixture } from '../support/channel-fixture.mjs';
import { startMarvolt } from '../support/marvolt-process.mjs';

const MiB = 1024 * 1024;
const fixture = channelFixture();
const { registered } = fixture;

/** A schedule_update message of exactly size bytes. */
function scheduleMessageOfSize(size) {
  const frame = JSON.stringify({ event: 'schedule_update', data: [''] });
  return JSON.stringify({ event: 'schedule_update', data: ['x'.repeat(size - frame.length)] });
}

test('a message of up to 1 MiB is handled; a larger one closes only its own connection', async () => {
  const { display: stage } = await registered({ name: 'Stage' });
  const { display: desk } = await registered({ name: 'Desk' });
  await stage.next(1);

  const largest = scheduleMessageOfSize(MiB);
  assert.equal(largest.length, MiB);
  desk.sendRaw(largest);
  const [relayed] = await stage.next(1);
  assert.equal(relayed.event, 'schedule');
  assert.equal(relayed.data[0].length, JSON.parse(largest).data[0].length);

  desk.sendRaw(scheduleMessageOfSize(MiB + 1));
  const { code } = await desk.closed;
  assert.equal(code, 1009);
  const [clients] = await stage.next(1);
  assert.equal(clients.event, 'clients');
  stage.send('force_time_sync');
  assert.deepEqual(await stage.nextEvents(1), ['time-sync'], 'the other connection goes on');
});

test('the size limit holds for the inflated size of a compressed message', async () => {
  const { display: stage } = await registered({ name: 'Stage' });
  const { display: desk } = await registered({ name: 'Desk' });
  await stage.next(1);
  // Some 4 MiB of one letter compresses to a few KiB on the wire.
  desk.sendRaw(scheduleMessageOfSize(4 * MiB));
  assert.equal((await desk.closed).code, 1009);
  assert.deepEqual(await stage.nextEvents(1), ['clients']);
});

test('binary messages are ignored', async () => {
  const { display: stage } = await registered({ name: 'Stage' });
  stage.sendRaw(Buffer.from(JSON.stringify({ event: 'force_time_sync' })), { binary: true });
  assert.deepEqual(await stage.drain(200), []);
  stage.send('force_time_sync');
  assert.deepEqual(await stage.nextEvents(1), ['time-sync']);
});

test('a display that stops reading is disconnected once its backlog passes the bound', async () => {
  // The bound lowered (tests only), so that the kernel's buffers fill before it is reached.
  await fixture.server.stop();
  fixture.server = await startMarvolt({ env: { ...process.env, MARVOLT_TEST_LIMITS: `backlogBytes=${64 * 1024}` } });
  // The slow display offers no compression, so what waits for it is the full text.
  const { display: slow, record: slowRecord } = await registered({ name: 'Slow' }, { perMessageDeflate: false });
  const { display: desk } = await registered({ name: 'Desk' });
  await slow.next(1);
  slow.socket._socket.pause();

  // Schedules of 256 KiB of random text fill the kernel's buffers (each replaces the one
  // waiting before it); then renames of the slow display, whose "client-settings" are never
  // replaced, pile up behind them until the bound.
  for (let sent = 0; sent < 48; sent++) desk.send('schedule_update', [randomBytes(192 * 1024).toString('base64')]);
  let disconnectedSeen = null;
  for (let renames = 0; !disconnectedSeen && renames < 100000; renames += 500) {
    for (let i = 0; i < 500; i++)
      desk.send('client_admin_update', { id: slowRecord.id, name: `${renames + i}`.padEnd(256, '.') });
    for (const message of (await desk.drain(20)).filter((m) => m.event === 'clients')) {
      disconnectedSeen = recordIn(message.data, slowRecord.id).disconnected ?? disconnectedSeen;
    }
  }
  assert.match(disconnectedSeen ?? '', timeTextPattern, 'the slow display was marked disconnected');

  // The desk goes on as before (its own flood merged its broadcasts for a moment); the slow
  // display finds its connection gone.
  desk.send('force_time_sync');
  await desk.until('time-sync');
  slow.socket._socket.resume();
  const { code } = await slow.closed;
  assert.equal(code, 1006);
});

test('many displays come and go without leaving the server behind', async () => {
  const { display: stage } = await registered({ name: 'Stage' });
  const others = await Promise.all(Array.from({ length: 50 }, () => openDisplay(fixture.server)));
  await Promise.all(
    others.map((d) => {
      d.send('init', { id: null });
      return d.next(5);
    }),
  );
  for (const d of others) d.socket.terminate();
  await Promise.all(others.map((d) => d.closed));
  // Each registration and close sends the stage "clients"; the last one shows all 50 gone.
  let last;
  do {
    [last] = await stage.next(1, { timeoutMs: 10000 });
    assert.equal(last.event, 'clients');
  } while (last.data.filter((r) => r.disconnected !== null).length < 50);
  assert.equal(last.data.length, 51);
  // A write that finds a connection gone marks its record before that connection's close is
  // handled, so the list can show all 50 gone while closes still send theirs.
  stage.send('force_time_sync');
  const late = (await stage.until('time-sync')).slice(0, -1);
  assert.ok(
    late.every((m) => m.event === 'clients'),
    JSON.stringify(late.map((m) => m.event)),
  );
});
