// The channel's events end to end: dispatch by name, who receives what, what is stored.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, test } from 'node:test';

import { openDisplay, recordIn, timeOf, timeTextPattern } from '../support/channel-protocol.mjs';
import { channelFixture } from '../support/channel-fixture.mjs';
import { programVersion, startMarvolt } from '../support/marvolt-process.mjs';

// A test sends events faster than a page does: the broadcast budget is full from the start, so
// that no answer is merged into a later one (the budget has tests of its own).
const fixture = channelFixture({ testLimits: 'broadcastStart=40' });
const { open, registered } = fixture;

/** Two registered displays (stage, desk) and one unregistered connection (guest). */
async function venue() {
  const { display: stage, record: stageRecord } = await registered({ name: 'Stage' });
  const { display: desk, record: deskRecord } = await registered({ name: 'Desk' });
  await stage.next(1); // "clients" for the desk's registration
  const guest = await open();
  return { stage, desk, guest, stageRecord, deskRecord };
}

async function settingsFile() {
  return JSON.parse(await readFile(fixture.server.configPath, 'utf8'));
}

describe('dispatch', () => {
  test('"-" and "_" are the same, letter case is not, unknown names are ignored', async () => {
    const { stage, guest, stageRecord } = await venue();
    const cases = [
      ['force_time_sync', true],
      ['force-time-sync', true],
      ['force-time_sync', true],
      ['Force_time_sync', false],
      ['FORCE-TIME-SYNC', false],
      ['event_force_time_sync', false],
      ['force time sync', false],
      ['', false],
      ['nothing', false],
    ];
    for (const [event, answered] of cases) {
      guest.send(event);
      // One connection's messages are handled in order: the identify after it ends its answer.
      guest.send('client_identify', { id: stageRecord.id });
      const received = await stage.until('client-identify');
      assert.deepEqual(
        received.slice(0, -1).map((m) => m.event),
        answered ? ['time-sync'] : [],
        event,
      );
    }
    assert.deepEqual(await guest.drain(50), [], 'the unregistered sender gets none');
  });

  test('bad messages are ignored and the connection stays usable', async () => {
    const { stage, guest } = await venue();
    const bad = [
      'not json',
      '',
      '[1,2]',
      '"init"',
      '{"event":"init"',
      '{"data":{"name":"x"}}',
      '{"event":5}',
      '{"event":null}',
      '{"event":"init","data":{"id":null}} trailing',
      '\ufeff{"event":"init"}',
      '{"event":"time_sync","data":5}',
      '{"event":"time_sync"}',
      '{"event":"client_admin_update","data":null}',
      '{"event":"client_identify","data":[]}',
      '{"event":"config_update","data":null}',
    ];
    for (const text of bad) guest.sendRaw(text);
    guest.sendRaw(Buffer.from('{"event":"force_time_sync"}'), { binary: true });
    assert.deepEqual(await guest.drain(300), []);
    assert.deepEqual(await stage.drain(0), []);

    guest.send('init', { name: 'Late' });
    assert.deepEqual(await guest.nextEvents(5), ['time-sync', 'client-settings', 'config', 'clients', 'ipaddresses']);
    assert.deepEqual(await stage.nextEvents(1), ['clients']);
  });

  test('an event name with "-" written by the server reaches the handler', async () => {
    const { stage, desk, deskRecord } = await venue();
    stage.send('client-identify', { id: deskRecord.id });
    assert.deepEqual(await desk.next(1), [{ event: 'client-identify', data: null }]);
  });
});

describe('displays', () => {
  test('client_admin_update: client-settings to the named display, clients to all', async () => {
    const { stage, desk, guest, deskRecord } = await venue();
    guest.send('client_admin_update', { id: deskRecord.id, name: 'Renamed', showClock: true, extra: 1 });
    const [settings, clients] = await desk.next(2);
    assert.equal(settings.event, 'client-settings');
    assert.deepEqual(settings.data, { ...deskRecord, name: 'Renamed', showClock: true });
    assert.equal(clients.event, 'clients');
    assert.deepEqual(recordIn(clients.data, deskRecord.id), settings.data);
    assert.deepEqual(await stage.next(1), [clients], 'the same list to every connected display');
    assert.deepEqual(await guest.drain(), [], 'the unregistered sender gets nothing');

    // No change (same values or nulls): no client-settings, "clients" all the same.
    guest.send('client_admin_update', { id: deskRecord.id, name: 'Renamed', showClock: null });
    assert.deepEqual(await desk.nextEvents(1), ['clients']);
    assert.deepEqual(await stage.nextEvents(1), ['clients']);
    assert.deepEqual(await desk.drain(), []);

    // An id that names no record, or none at all: nothing.
    guest.send('client_admin_update', { id: 'NOSUCHRECORD1', name: 'x' });
    guest.send('client_admin_update', { name: 'x' });
    guest.send('client_admin_update', { id: 5, name: 'x' });
    assert.deepEqual([...(await desk.drain()), ...(await stage.drain(0))], []);
  });

  test('client_admin_update for a disconnected display changes its record only', async () => {
    const { stage, desk, deskRecord } = await venue();
    await desk.close();
    await stage.next(1);
    stage.send('client_admin_update', { id: deskRecord.id, backstageMode: true });
    const [clients] = await stage.next(1);
    assert.equal(clients.event, 'clients');
    assert.equal(recordIn(clients.data, deskRecord.id).backstageMode, true);

    // When it comes back, its own settings win over the change made while it was away.
    const back = await open();
    back.send('init', { id: deskRecord.id, backstageMode: false });
    const replies = await back.next(5);
    assert.equal(replies[1].data.backstageMode, false);
  });

  test('client_identify: client-identify to the named display only', async () => {
    const { stage, desk, guest, stageRecord } = await venue();
    desk.send('client_identify', { id: stageRecord.id });
    assert.deepEqual(await stage.next(1), [{ event: 'client-identify', data: null }]);
    guest.send('client_identify', { id: 'NOSUCHRECORD1' });
    assert.deepEqual([...(await desk.drain()), ...(await guest.drain(0)), ...(await stage.drain(0))], []);
  });
});

describe('settings', () => {
  test('config_update stores both settings and sends config to every connected display', async () => {
    const { stage, desk, guest } = await venue();
    desk.send('config_update', { scheduleOffset: 1.5, warnTime: 10, timeOffset: 99, schedule: ['no'] });
    for (const display of [stage, desk]) {
      const [config] = await display.next(1);
      assert.equal(config.event, 'config');
      assert.deepEqual(config.data, {
        ignoreDisconnectAfter: 300000,
        timeOffset: 0,
        schedule: [],
        scheduleOffset: 1.5,
        warnTime: 10,
        version: programVersion,
      });
    }
    assert.deepEqual(await guest.drain(), []);
    assert.deepEqual(await settingsFile(), {
      ignoreDisconnectAfter: 300000,
      timeOffset: 0,
      schedule: [],
      scheduleOffset: 1.5,
      warnTime: 10,
      version: programVersion,
    });

    // Neither member: nothing stored, "config" all the same.
    guest.send('config_update', { schedule: [1] });
    assert.deepEqual(await stage.nextEvents(1), ['config']);
    assert.deepEqual(await desk.nextEvents(1), ['config']);
  });

  test('schedule_update: stored, and relayed to every other connected display', async () => {
    const { stage, desk, guest } = await venue();
    const schedule = [{ title: 'Opening', duration: 600, note: 'é ü \u2028' }, { title: 'Talk' }];
    desk.send('schedule_update', schedule);
    assert.deepEqual(await stage.next(1), [{ event: 'schedule', data: schedule }]);
    assert.deepEqual([...(await desk.drain()), ...(await guest.drain(0))], [], 'not back to the sender');
    assert.deepEqual((await settingsFile()).schedule, schedule);

    // From an unregistered connection every connected display gets it.
    guest.send('schedule_update', null);
    assert.deepEqual(await stage.next(1), [{ event: 'schedule', data: null }]);
    assert.deepEqual(await desk.next(1), [{ event: 'schedule', data: null }]);
    assert.equal((await settingsFile()).schedule, null);
  });

  test('time_sync sets the offset and sends time-sync to every connected display', async () => {
    const { stage, desk, guest } = await venue();
    const aheadMs = 1500;
    guest.send('time_sync', new Date(Date.now() + aheadMs).toISOString());
    for (const display of [stage, desk]) {
      const [sync] = await display.next(1);
      assert.equal(sync.event, 'time-sync');
      assert.match(sync.data, timeTextPattern);
      assert.ok(Math.abs(timeOf(sync.data) - Date.now() - aheadMs) < 300, sync.data);
    }
    assert.deepEqual(await guest.drain(), []);
    const { timeOffset } = await settingsFile();
    assert.ok(Math.abs(timeOffset - aheadMs) < 300, String(timeOffset));
    assert.ok(Number.isInteger(timeOffset));

    // A text not of the accepted form: nothing stored or sent.
    for (const text of ['2024-01-01T00:00:00+00:00', 'yesterday', '2024-01-01T00:00:00.5z']) {
      guest.send('time-sync', text);
    }
    assert.deepEqual([...(await stage.drain()), ...(await desk.drain(0))], []);
    assert.equal((await settingsFile()).timeOffset, timeOffset);
  });

  test('force_time_sync reaches every connected display, not an unregistered sender', async () => {
    const { stage, desk, guest } = await venue();
    guest.send('force_time_sync', { ignored: true });
    assert.deepEqual(await stage.nextEvents(1), ['time-sync']);
    assert.deepEqual(await desk.nextEvents(1), ['time-sync']);
    assert.deepEqual(await guest.drain(), []);
    desk.send('force-time-sync');
    assert.deepEqual(await stage.nextEvents(1), ['time-sync']);
    assert.deepEqual(await desk.nextEvents(1), ['time-sync']);
  });
});

test('settings survive a restart', async () => {
  const { desk } = await venue();
  desk.send('config_update', { scheduleOffset: -30, warnTime: 2.5 });
  await desk.next(1);
  desk.send('schedule_update', [{ title: 'Kept' }]);
  desk.send('time_sync', new Date(Date.now() - 60000).toISOString());
  await desk.next(1);
  await fixture.closeDisplays();

  const first = fixture.server;
  await first.kill('SIGINT');
  fixture.server = await startMarvolt({ config: first.configPath });
  try {
    const display = await openDisplay(fixture.server);
    display.send('init');
    const [sync, config] = await display.next(2);
    assert.ok(Math.abs(timeOf(sync.data) - (Date.now() - 60000)) < 1000, sync.data);
    assert.equal(config.data.scheduleOffset, -30);
    assert.equal(config.data.warnTime, 2.5);
    assert.deepEqual(config.data.schedule, [{ title: 'Kept' }]);
    assert.ok(Math.abs(config.data.timeOffset + 60000) < 1000);
    await display.close();
  } finally {
    await first.stop();
  }
});
