// One device on the venue network against everybody else, on the real binary: oversized
// display settings, huge or deeply nested schedules, a slow disk, unfinished and trickled
// messages, floods of records and of events that go to every display. Each case measures the
// sound outcome: the displays still connected and receiving, a new display registers, the
// size of the settings file, the server's memory, the bytes the displays received. Every case
// has a server of its own, its limits lowered (tests only) where a case would otherwise wait.
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { afterEach, describe, test } from 'node:test';

import { startMarvolt } from '../support/marvolt-process.mjs';
import { clientFrame, isSanitized, nextOf, rawChannel, registeredDisplay, rssKiB } from './hostile-support.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';

// A sanitized server keeps freed memory in quarantine; a small one keeps its RSS readable.
process.env.ASAN_OPTIONS = [process.env.ASAN_OPTIONS, 'quarantine_size_mb=16'].filter(Boolean).join(':');

const KiB = 1024;
const MiB = 1024 * KiB;

let server;
const opened = [];

/** A server of its own; limits: the test-only changes of MARVOLT_TEST_LIMITS. */
async function start(limits = {}) {
  const text = Object.entries(limits)
    .map(([name, value]) => `${name}=${value}`)
    .join(',');
  server = await startMarvolt({ env: { ...process.env, MARVOLT_TEST_LIMITS: text } });
  return server;
}

/** A registered display without compression that is closed after the test. */
async function display(name) {
  const opened_ = await registeredDisplay(server.port, name, { perMessageDeflate: false });
  opened.push(opened_);
  return opened_;
}

/** A raw channel (no compression) that counts the bytes it receives. */
async function countingChannel() {
  const channel = await rawChannel(server.port);
  channel.received = 0;
  channel.socket.on('data', (chunk) => {
    channel.received += chunk.length;
  });
  opened.push(channel);
  return channel;
}

/** A raw channel registered with init, its five replies taken. */
async function registeredRaw(name) {
  const channel = await countingChannel();
  channel.send('init', { id: null, name });
  await channel.waitForMessages(5);
  channel.clientId = channel.messages()[1].data.id;
  return channel;
}

/** The milliseconds until display hears "time-sync" after it asks for one. */
async function timeSyncRoundTrip(display_) {
  const started = performance.now();
  display_.send('force_time_sync');
  await nextOf(display_, 'time-sync', { timeoutMs: 20000 });
  return performance.now() - started;
}

/** A display registers: its five replies arrive, and the connection stays open. */
async function assertNewDisplayRegisters() {
  const started = performance.now();
  const newcomer = await display(`newcomer ${Date.now()}`);
  const took = performance.now() - started;
  newcomer.send('force_time_sync');
  await nextOf(newcomer, 'time-sync');
  assert.equal(newcomer.isClosed, undefined, 'the new display was closed');
  return took;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

afterEach(async () => {
  for (const channel of opened.splice(0)) {
    if (channel.close) await channel.close();
    else channel.destroy();
  }
  await server?.stop();
  assert.doesNotMatch(server?.stderr ?? '', /Sanitizer|runtime error/);
  server = undefined;
});

describe('display settings', () => {
  test('oversized settings are refused with nothing sent, and no reader is cut off', async (t) => {
    await start();
    const watcher = await display('watcher');
    const other = await display('other');
    const more = await Promise.all([1, 2, 3].map((i) => registeredRaw(`more ${i}`)));
    const attacker = await countingChannel(); // never registers
    // Five names of a million characters: together a list larger than any backlog bound.
    for (const [i, id] of [watcher.clientId, other.clientId, ...more.map((d) => d.clientId)].entries()) {
      attacker.send('client_admin_update', { id, name: `${i}`.repeat(1000000) });
    }
    attacker.send('client_admin_update', { id: watcher.clientId, name: 'x'.repeat(257) });
    const fitting = 'é'.repeat(256);
    attacker.send('client_admin_update', { id: watcher.clientId, name: fitting });
    const settings = await nextOf(watcher, 'client-settings', { timeoutMs: 20000 });
    const largest = Math.max(...watcher.messages.map((m) => JSON.stringify(m).length));
    t.diagnostic(`largest message the watcher received: ${largest} bytes; watcher closed: ${!!watcher.isClosed}`);
    assert.equal(settings.data.name, fitting, 'the first change the watcher hears of is the one that fits');
    assert.ok(largest < 16 * KiB, `a message of ${largest} bytes`);
    for (const [name, d] of [
      ['watcher', watcher],
      ['other', other],
    ]) {
      assert.ok((await timeSyncRoundTrip(d)) < 5000);
      assert.equal(d.isClosed, undefined, `${name} was closed`);
    }
    assert.ok(
      more.every((d) => !d.isClosed),
      'a display was closed',
    );
    assert.equal(attacker.isClosed, undefined, 'the sender keeps its connection');
    await assertNewDisplayRegisters();
  });
});

describe('the schedule and the settings file', () => {
  test('a schedule whose file form would be huge is refused, and nobody waits', async (t) => {
    await start();
    const operator = await display('operator');
    const watcher = await display('watcher');
    const before = await readFile(server.configPath, 'utf8').catch(() => '');
    // 62 nested arrays around half a million zeros: 1 MB on the wire, over 130 MB as a file.
    const zeros = `[${new Array(500000).fill(0).join(',')}]`;
    const nested = `${'['.repeat(61)}${zeros}${']'.repeat(61)}`;
    const started = performance.now();
    operator.sendRaw(`{"event":"schedule_update","data":${nested}}`);
    const pingMs = await timeSyncRoundTrip(watcher);
    const fileBytes = (await stat(server.configPath).catch(() => ({ size: 0 }))).size;
    t.diagnostic(
      `settings file ${fileBytes} bytes; a display's time-sync took ${pingMs.toFixed(0)} ms ` +
        `(${(performance.now() - started).toFixed(0)} ms after the schedule was sent)`,
    );
    assert.ok(!watcher.messages.some((m) => m.event === 'schedule'), 'the schedule went out');
    assert.equal(await readFile(server.configPath, 'utf8').catch(() => ''), before);
    assert.ok(pingMs < 3000, `time-sync took ${pingMs} ms`);

    // The largest schedule that fits is stored and passed on.
    const flat = ['x'.repeat(MiB - 100)];
    operator.send('schedule_update', flat);
    assert.equal((await nextOf(watcher, 'schedule', { timeoutMs: 20000 })).data[0].length, flat[0].length);
    await assertNewDisplayRegisters();
  });

  test('schedules of 1 MiB in a loop: the others keep their time-sync', async (t) => {
    await start();
    const operator = await display('operator');
    const watcher = await display('watcher');
    const pinger = await display('pinger');
    let sending = true;
    let sent = 0;
    const flood = (async () => {
      while (sending) {
        operator.send('schedule_update', [`${sent++}`, 'y'.repeat(MiB - 200)]);
        while (operator.socket.bufferedAmount > 4 * MiB) await sleep(5);
        await sleep(0);
      }
    })();
    const rounds = [];
    for (let i = 0; i < 15; i++) {
      rounds.push(await timeSyncRoundTrip(pinger));
      await sleep(50);
    }
    sending = false;
    await flood;
    const last = `${sent - 1}`;
    await waitFor(
      () => watcher.messages.some((m) => m.event === 'schedule' && m.data[0] === last),
      'the watcher to get the last schedule',
      { timeoutMs: 30000 },
    );
    t.diagnostic(
      `${sent} schedules of 1 MiB; time-sync round trips: median ${median(rounds).toFixed(1)} ms, ` +
        `max ${Math.max(...rounds).toFixed(1)} ms`,
    );
    assert.ok(median(rounds) < ((await isSanitized(server.process.pid)) ? 400 : 150), `median ${median(rounds)} ms`);
    const stored = JSON.parse(await readFile(server.configPath, 'utf8'));
    assert.equal(stored.schedule[0], last);
  });

  test('a slow disk delays neither time-sync nor registration; a schedule goes out once stored', async (t) => {
    const saveDelayMs = 1000;
    await start({ testSaveDelay: saveDelayMs });
    const operator = await display('operator');
    const watcher = await display('watcher');
    const pinger = await display('pinger');

    const sentAt = performance.now();
    for (let n = 1; n <= 30; n++) operator.send('schedule_update', [{ update: n }]);
    const pingMs = await timeSyncRoundTrip(pinger);
    const registerMs = await assertNewDisplayRegisters();
    const schedule = await nextOf(watcher, 'schedule', { timeoutMs: 10000 });
    const heardAfter = performance.now() - sentAt;
    const stored = JSON.parse(await readFile(server.configPath, 'utf8')).schedule;
    await sleep(saveDelayMs + 500);
    const heard = watcher.messages.filter((m) => m.event === 'schedule').map((m) => m.data[0].update);
    t.diagnostic(
      `save delay ${saveDelayMs} ms: time-sync ${pingMs.toFixed(0)} ms, registration ${registerMs.toFixed(0)} ms, ` +
        `first schedule heard after ${heardAfter.toFixed(0)} ms; schedules heard: ${heard.join(', ')}`,
    );
    assert.ok(pingMs < saveDelayMs / 2, `time-sync took ${pingMs} ms`);
    assert.ok(registerMs < saveDelayMs / 2, `registration took ${registerMs} ms`);
    assert.ok(heardAfter >= saveDelayMs, 'a schedule went out before it was stored');
    assert.ok(stored[0].update >= schedule.data[0].update, 'the file holds what went out, or a later one');
    // One write for the first update, one for the 29 gathered meanwhile: each sends once.
    assert.equal(heard.at(-1), 30);
    assert.ok(heard.length <= 2, `${heard.length} schedules went out`);
  });
});

describe('unfinished messages', () => {
  test('messages held unfinished draw on one budget, and trickled ones end at their time limit', async (t) => {
    const messageTimeMs = 1500;
    const budget = 8 * MiB;
    await start({ messageTime: messageTimeMs, unfinishedBytes: budget });
    const watcher = await display('watcher');
    const operator = await display('operator');
    const sanitized = await isSanitized(server.process.pid);
    const rssBefore = await rssKiB(server.process.pid);

    // 80 connections, each sending all of a 1 MiB frame but its last 100 bytes: ten times
    // what the budget holds.
    const holders = await Promise.all(Array.from({ length: 80 }, () => rawChannel(server.port)));
    for (const holder of holders) holder.write(clientFrame(1, Buffer.alloc(MiB, 0x20)).subarray(0, MiB - 100));
    // Five more that trickle a frame in, one byte each 200 ms.
    const started = performance.now();
    const trickles = await Promise.all(Array.from({ length: 5 }, () => rawChannel(server.port)));
    const frame = clientFrame(1, '{"event":"force_time_sync"}');
    let at = 0;
    const timer = setInterval(() => {
      for (const trickle of trickles)
        if (!trickle.isClosed && at < frame.length) trickle.write(frame.subarray(at, at + 1));
      at++;
    }, 200);
    await sleep(500);
    const rssHeld = await rssKiB(server.process.pid);
    const openHolders = holders.filter((h) => !h.isClosed).length;
    await Promise.all(trickles.map((trickle) => trickle.waitForEnd({ timeoutMs: messageTimeMs + 5000 })));
    const endedAfter = performance.now() - started;
    clearInterval(timer);
    await Promise.all(holders.map((holder) => holder.waitForEnd({ timeoutMs: messageTimeMs + 5000 })));
    t.diagnostic(
      `RSS ${rssBefore} KiB before, ${rssHeld} KiB with 80 unfinished 1 MiB messages ` +
        `(${openHolders} of them still open); trickled messages ended after ${endedAfter.toFixed(0)} ms`,
    );
    assert.ok(rssHeld - rssBefore < (budget / KiB) * (sanitized ? 5 : 1.5), `RSS grew by ${rssHeld - rssBefore} KiB`);
    assert.ok(openHolders <= budget / MiB, `${openHolders} unfinished messages held`);
    assert.ok(endedAfter < messageTimeMs + 4000, `the trickles ended after ${endedAfter} ms`);

    operator.send('schedule_update', ['after']);
    assert.deepEqual((await nextOf(watcher, 'schedule')).data, ['after']);
    await assertNewDisplayRegisters();
  });
});

describe('records', () => {
  test('one connection makes a handful of records; its close marks them all', async (t) => {
    await start();
    const watcher = await display('watcher');
    const flooder = await countingChannel();
    for (let i = 0; i < 50; i++) flooder.send('init', { id: null, name: `flood ${i}` });
    flooder.send('client_identify', { id: 'none' }); // ignored: the inits before it are handled
    await sleep(300);
    watcher.send('force_time_sync');
    await nextOf(watcher, 'time-sync');
    const lists = watcher.messages.filter((m) => m.event === 'clients');
    const flood = lists.at(-1).data.filter((record) => `${record.name}`.startsWith('flood'));
    const replies = flooder.messages().filter((m) => m.event === 'client-settings').length;
    flooder.destroy();
    const after = await waitFor(
      () => {
        const list = watcher.messages.filter((m) => m.event === 'clients').at(-1).data;
        const mine = list.filter((record) => `${record.name}`.startsWith('flood'));
        return mine.length > 0 && mine.every((record) => record.disconnected !== null) ? mine : null;
      },
      'the flood records to be marked disconnected',
      { timeoutMs: 5000 },
    ).catch(() => null);
    t.diagnostic(
      `50 inits on one connection made ${flood.length} records, ${replies} replied to; ` +
        `after its close ${after ? after.length : 'not all'} marked disconnected`,
    );
    assert.equal(flood.length, 4);
    assert.equal(replies, 4, 'the refused inits are not answered');
    assert.ok(after, 'every record of the closed connection is marked disconnected');
    await assertNewDisplayRegisters();
  });

  test('at the bound the longest-disconnected records make room; connected ones stay', async (t) => {
    const bound = 30;
    await start({ records: bound });
    const watcher = await display('watcher');
    for (let i = 0; i < 60; i++) {
      const passing = await registeredRaw(`passing ${i}`);
      passing.destroy();
      await passing.closed;
    }
    const newcomerMs = await assertNewDisplayRegisters();
    await watcher.drain(200);
    watcher.send('client_admin_update', { id: watcher.clientId, showClock: true });
    const list = (await nextOf(watcher, 'clients')).data;
    const names = list.map((record) => record.name);
    t.diagnostic(
      `after 60 displays came and went: ${list.length} records (bound ${bound}); a new display registered in ${newcomerMs.toFixed(0)} ms`,
    );
    assert.ok(list.length <= bound + 1, `${list.length} records`);
    assert.ok(names.includes('watcher'));
    assert.ok(names.includes('passing 59') && !names.includes('passing 0'), names.join());
  });
});

describe('events that go to every display', () => {
  test('what one client makes the server send stays a small multiple of what it sends', async (t) => {
    await start();
    const displays = await Promise.all(Array.from({ length: 20 }, (_, i) => registeredRaw(`display ${i}`)));
    const target = displays[0];
    await sleep(300);
    const listBytes =
      JSON.stringify(
        displays[0]
          .messages()
          .filter((m) => m.event === 'clients')
          .at(-1),
      ).length + 10;
    const burst = 40;
    const periodMs = 100;
    const floods = {
      'client_admin_update toggles': (i) => ({
        event: 'client_admin_update',
        data: { id: target.clientId, showClock: i % 2 === 0 },
      }),
      'init {} messages': () => ({ event: 'init', data: {} }),
    };
    for (const [kind, message] of Object.entries(floods)) {
      const attacker = await countingChannel();
      const receivedBefore = displays.reduce((sum, d) => sum + d.received, 0);
      let sentBytes = 0;
      const started = performance.now();
      for (let i = 0; performance.now() - started < 2000; i++) {
        const frame = clientFrame(1, JSON.stringify(message(i)));
        attacker.write(frame);
        sentBytes += frame.length;
        if (attacker.socket.writableLength > 256 * KiB) await sleep(1);
      }
      const durationMs = performance.now() - started;
      attacker.destroy();
      await sleep(500); // the merged lists and the close's own list arrive
      const received = displays.reduce((sum, d) => sum + d.received, 0) - receivedBefore;
      const allowed =
        2 * sentBytes + displays.length * listBytes * (burst + Math.ceil((durationMs + 500) / periodMs) + 5);
      t.diagnostic(
        `${kind}: the attacker sent ${(sentBytes / MiB).toFixed(2)} MiB in ${durationMs.toFixed(0)} ms, ` +
          `${displays.length} displays received ${(received / MiB).toFixed(2)} MiB (allowed ${(allowed / MiB).toFixed(2)} MiB)`,
      );
      assert.ok(received <= allowed, `${kind}: ${received} bytes received`);
    }
    // The displays still hear each other at once.
    displays[1].send('schedule_update', ['still in step']);
    await waitFor(
      () => displays[2].messages().some((m) => m.event === 'schedule' && m.data[0] === 'still in step'),
      'the schedule to arrive',
    );
  });

  test("a display's own use stays within its budget, and the replies to its init keep their order", async () => {
    await start();
    const operator = await display('operator');
    const watcher = await display('watcher');
    // Quick presses of a key, ten a second: the others hear each one.
    for (let i = 1; i <= 20; i++) {
      const pressed = performance.now();
      operator.send('config_update', { scheduleOffset: i });
      const config = await nextOf(watcher, 'config', { timeoutMs: 2000 });
      assert.equal(config.data.scheduleOffset, i);
      await sleep(100 - (performance.now() - pressed));
    }
    // Past the budget the others hear merged lists, and this display's replies stay whole.
    const again = await registeredRaw('again');
    const listsBefore = watcher.messages.filter((m) => m.event === 'clients').length;
    for (let i = 0; i < 60; i++) again.send('init', { id: again.clientId, name: 'again' });
    await waitFor(() => again.messages().filter((m) => m.event === 'ipaddresses').length === 61, 'the replies', {
      timeoutMs: 10000,
    });
    // Each init's replies come in one piece; merged lists may only come between them.
    const events = ` ${again
      .messages()
      .slice(5)
      .map((m) => m.event)
      .join(' ')}`;
    const groups = events
      .replace(/(^|ipaddresses)( clients)+(?= time-sync|$)/g, '$1')
      .split(' ipaddresses')
      .filter((group) => group.trim());
    assert.equal(groups.length, 60, events);
    for (const group of groups) assert.equal(group.trim(), 'time-sync client-settings config clients', events);
    await sleep(300);
    const lists = watcher.messages.filter((m) => m.event === 'clients').length - listsBefore;
    assert.ok(lists < 60, `the watcher got ${lists} lists`);
  });
});
