// Registering, reattaching and closing displays on the channel, end to end with compression.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { test } from 'node:test';

import { recordIn, recordKeys, register, settingsKeys, timeOf, timeTextPattern } from '../support/channel-protocol.mjs';
import { channelFixture } from '../support/channel-fixture.mjs';
import { programVersion } from '../support/marvolt-process.mjs';

const hasIpv6 = existsSync('/proc/net/if_inet6');
const fixture = channelFixture();
const { open, registered } = fixture;

test('a registration answers in order: time-sync, client-settings, config, clients, ipaddresses', async () => {
  const display = await open();
  assert.match(display.extensions, /permessage-deflate/);
  const before = Date.now();
  display.send('init', { id: null, name: 'Stage', showClock: true });
  const [timeSync, settings, config, clients, addresses] = await display.next(5);

  assert.deepEqual(
    [timeSync, settings, config, clients, addresses].map((m) => Object.keys(m)),
    Array(5).fill(['event', 'data']),
  );
  assert.equal(timeSync.event, 'time-sync');
  assert.match(timeSync.data, timeTextPattern);
  assert.ok(Math.abs(timeOf(timeSync.data) - before) < 5000, timeSync.data);

  assert.equal(settings.event, 'client-settings');
  assert.deepEqual(Object.keys(settings.data), recordKeys);
  assert.match(settings.data.id, /^[A-Z0-9]{13}$/);
  assert.deepEqual(settings.data, {
    id: settings.data.id,
    ip: '127.0.0.1',
    name: 'Stage',
    showClock: true,
    backstageMode: false,
    disableAdmin: false,
    disconnected: null,
  });

  assert.equal(config.event, 'config');
  assert.deepEqual(Object.keys(config.data), settingsKeys);
  assert.deepEqual(config.data, {
    ignoreDisconnectAfter: 300000,
    timeOffset: 0,
    schedule: [],
    scheduleOffset: 0,
    warnTime: 5,
    version: programVersion,
  });

  assert.equal(clients.event, 'clients');
  assert.deepEqual(clients.data, [settings.data]);

  assert.equal(addresses.event, 'ipaddresses');
  assert.ok(Array.isArray(addresses.data));
  assert.ok(
    addresses.data.every((a) => typeof a === 'string' && a !== '127.0.0.1'),
    JSON.stringify(addresses.data),
  );
  assert.deepEqual(await display.drain(), []);
});

test('init without data registers nothing, yet every connected display gets "clients"', async () => {
  const { display: stage, record } = await registered({ name: 'Stage' });
  for (const data of [undefined, null, {}, [], '', 0, false]) {
    const newcomer = await open();
    newcomer.send('init', data);
    assert.deepEqual(await newcomer.nextEvents(3), ['time-sync', 'config', 'ipaddresses'], JSON.stringify(data));
    const [clients] = await stage.next(1);
    assert.equal(clients.event, 'clients');
    assert.deepEqual(clients.data, [record], 'no second record');
    assert.deepEqual(await newcomer.drain(50), []);
  }
});

test('a display registers twice with its id and keeps its one record', async () => {
  const display = await open();
  const first = await register(display, { name: 'A' });
  const second = await register(display, { id: first.id, name: 'B' });
  assert.equal(second.id, first.id);
  assert.equal(second.name, 'B');
  display.send('init', { id: first.id });
  const replies = await display.next(5);
  assert.deepEqual(replies[3].data, [second], 'still one record');
});

test('a newer connection with the id takes the record over; the old one gets nothing more', async () => {
  const { display: old, record } = await registered({ name: 'Stage' });
  const { display: other, record: otherRecord } = await registered({ name: 'Desk' });
  await old.next(1); // "clients" for the desk's registration

  const newer = await open();
  const taken = await register(newer, { id: record.id });
  assert.deepEqual(taken, record, 'the same record, settings kept');
  const [clients] = await other.next(1);
  assert.deepEqual(
    clients.data.map((r) => r.id),
    [record.id, otherRecord.id],
  );
  assert.deepEqual(await old.drain(), [], 'the old connection is no longer registered');

  other.send('force_time_sync');
  assert.deepEqual(await newer.nextEvents(1), ['time-sync']);
  assert.deepEqual(await other.nextEvents(1), ['time-sync']);
  assert.deepEqual(await old.drain(), []);

  // Closing the old connection marks no record, and everyone connected hears of it.
  await old.close();
  for (const display of [newer, other]) {
    const [message] = await display.next(1);
    assert.equal(message.event, 'clients');
    assert.equal(recordIn(message.data, record.id).disconnected, null);
  }
});

test('the same id from another address makes a new record', { skip: !hasIpv6 }, async () => {
  const { display: v4, record } = await registered({ name: 'Stage' });
  const v6 = await open({ host: '::1' });
  const fresh = await register(v6, { id: record.id, name: 'Other' });
  assert.notEqual(fresh.id, record.id);
  assert.equal(fresh.ip, '::1');
  const [clients] = await v4.next(1);
  assert.deepEqual(clients.data, [record, fresh], 'the old record stays as it was');
});

test('a close marks the record disconnected and tells the others; the record stays', async () => {
  const { display: stage, record } = await registered({ name: 'Stage' });
  const { display: desk, record: deskRecord } = await registered({ name: 'Desk' });
  await stage.next(1);

  const before = Date.now();
  await desk.close();
  const [clients] = await stage.next(1);
  assert.equal(clients.event, 'clients');
  assert.equal(recordIn(clients.data, record.id).disconnected, null);
  const gone = recordIn(clients.data, deskRecord.id);
  assert.match(gone.disconnected, timeTextPattern);
  assert.ok(Math.abs(timeOf(gone.disconnected) - before) < 5000);

  // The display comes back with its id and is connected again.
  const back = await open();
  const again = await register(back, { id: deskRecord.id });
  assert.equal(again.id, deskRecord.id);
  assert.equal(again.disconnected, null);
});

test('an unregistered connection that closes still sends "clients" to every connected display', async () => {
  const { display: stage, record } = await registered({ id: null });
  const passer = await open();
  await passer.close();
  const [clients] = await stage.next(1);
  assert.deepEqual(clients, { event: 'clients', data: [record] });
});

test('IPv4 peers are known by dotted-quad text, IPv6 peers by theirs', { skip: !hasIpv6 }, async () => {
  const { record: v4 } = await registered({ id: null });
  const { record: v6 } = await registered({ id: null }, { host: '::1' });
  assert.equal(v4.ip, '127.0.0.1');
  assert.equal(v6.ip, '::1');
});
