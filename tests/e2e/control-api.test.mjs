// The control API against the real binary: every action over HTTP and over OSC reaches each
// connected display once and in order, is saved, and survives a restart; bad parameters and
// malformed OSC packets change nothing; a page's stale running state does not undo an action.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, test } from 'node:test';

import { openRegistered } from '../support/channel-protocol.mjs';
import { fixedClock } from '../support/fixed-clock.mjs';
import { makeTempFolder, removeFolder, startMarvolt, startWithSettings } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscArguments, oscMessage, oscSender } from '../support/osc.mjs';
import { writeFile } from 'node:fs/promises';

const MIN = 60000;
const hhmm = (ms) => new Date(ms).toISOString().slice(11, 16);
const hms = (ms) => new Date(ms).toISOString().slice(11, 19);

/** Four items in UTC, the first started 90 s ago: a, b, c (30 min each), d (open). Not on a
 *  whole minute: with the offset of 2 minutes that a step sets, a's moved start stays 30 s
 *  ahead while the steps run, whatever second of the minute the test starts at. */
function showSchedule() {
  const base = Math.floor(Date.now() / 1000) * 1000 - 90000;
  return {
    version: 1,
    title: 'Conference',
    timeZone: 'UTC',
    items: [
      { id: 'a', title: 'Welcome', start: hms(base), duration: 30 },
      { id: 'b', title: 'Keynote', speaker: 'Ada', start: hms(base + 30 * MIN), duration: 30 },
      { id: 'c', title: 'Panel', start: hms(base + 60 * MIN), duration: 30 },
      { id: 'd', title: 'Lunch', start: hms(base + 90 * MIN) },
    ],
  };
}

const folders = [];
after(() => Promise.all(folders.map(removeFolder)));

async function startWithShow({ schedule = showSchedule(), configPath } = {}) {
  let config = configPath;
  if (!config) {
    const folder = await makeTempFolder();
    folders.push(folder);
    config = path.join(folder, 'marvolt.conf');
    await writeFile(config, JSON.stringify({ schedule }));
  }
  const oscPort = await freeUdpPort();
  const server = await startMarvolt({ config, env: { ...process.env, MARVOLT_OSC_PORT: String(oscPort) } });
  return { server, oscPort, config };
}

async function getState(server) {
  const response = await fetch(`${server.url}/api/v1/state`);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('access-control-allow-origin'), null);
  return response.json();
}

async function post(server, action, body, { type = 'application/json' } = {}) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: type ? { 'content-type': type } : {},
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json(), headers: response.headers };
}

async function stored(config) {
  return JSON.parse(await readFile(config, 'utf8'));
}

/** Waits until the OSC listener has taken in count packets. */
async function oscReceived(server, count) {
  for (;;) {
    const state = await getState(server);
    if (state.osc.received >= count) return state;
    await new Promise((resolve) => setImmediate(resolve));
  }
}

const later = hhmm(Date.now() + 10 * MIN);

// The steps run in this order on one server; each names its HTTP call, its OSC message, the
// events every display receives and what the state shows afterwards.
const steps = [
  {
    name: 'offset: the running item is kept, then the setting',
    http: ['offset', { minutes: 2 }],
    osc: ['/marvolt/offset', 2],
    events: ['schedule', 'config'],
    check: (s) =>
      s.offsetMinutes === 2 && s.current.id === 'a' && s.mode === 'clock' && s.lateness.text === '+2 min late',
  },
  {
    name: 'offset by minutes',
    http: ['offset', { by: -2 }],
    osc: ['/marvolt/offset/by', { type: 'f', value: -2 }],
    events: ['config'],
    check: (s) => s.offsetMinutes === 0,
  },
  {
    name: 'GO',
    http: ['go'],
    osc: ['/marvolt/go'],
    events: ['schedule'],
    check: (s) =>
      s.mode === 'cue' &&
      s.current.id === 'b' &&
      s.next.id === 'c' &&
      s.current.phase === 'running' &&
      s.lateness.status === 'early' &&
      s.lateness.text === `${s.lateness.minutes} min early`,
  },
  { name: 'hold', http: ['hold'], osc: ['/marvolt/hold'], events: ['schedule'], check: (s) => s.held === true },
  { name: 'resume', http: ['resume'], osc: ['/marvolt/resume'], events: ['schedule'], check: (s) => s.held === false },
  {
    name: 'toggle-hold holds',
    http: ['toggle-hold'],
    osc: ['/marvolt/toggle-hold'],
    events: ['schedule'],
    check: (s) => s.held,
  },
  {
    name: 'toggle-hold resumes',
    http: ['toggle-hold'],
    osc: ['/marvolt/toggle-hold'],
    events: ['schedule'],
    check: (s) => !s.held,
  },
  {
    name: 'add time',
    http: ['add', { seconds: 60 }],
    osc: ['/marvolt/add', 60],
    events: ['schedule'],
    check: (s) => s.current.remainingMs > 30.5 * MIN,
    saved: (run) => run.addedMs === 60000,
  },
  {
    name: 'take time, seconds as text',
    http: ['add?seconds=-30'],
    osc: ['/marvolt/add', '-30'],
    events: ['schedule'],
    saved: (run) => run.addedMs === 30000,
  },
  {
    name: 'previous',
    http: ['previous'],
    osc: ['/marvolt/previous'],
    events: ['schedule'],
    check: (s) => s.current.id === 'a' && s.lateness.status === 'late',
  },
  {
    name: 'goto by id',
    http: ['goto', { id: 'c' }],
    osc: ['/marvolt/goto', 'c'],
    events: ['schedule'],
    check: (s) => s.current.id === 'c',
  },
  {
    name: 'goto by index',
    http: ['goto?index=1'],
    osc: ['/marvolt/goto', 1],
    events: ['schedule'],
    check: (s) => s.current.id === 'b',
  },
  {
    name: 'back to the clock',
    http: ['clock'],
    osc: ['/marvolt/clock'],
    events: ['schedule'],
    check: (s) => s.mode === 'clock',
  },
  {
    name: 'a countdown timer',
    http: ['timer', { seconds: 300, label: 'Doors' }],
    osc: ['/marvolt/timer', 300, 'Doors'],
    events: ['schedule'],
    check: (s) => s.timer.kind === 'down' && s.timer.label === 'Doors' && s.timer.running,
  },
  {
    name: 'timer hold',
    http: ['timer/hold'],
    osc: ['/marvolt/timer/hold'],
    events: ['schedule'],
    check: (s) => s.timer.held,
  },
  {
    name: 'timer resume',
    http: ['timer/resume'],
    osc: ['/marvolt/timer/resume'],
    events: ['schedule'],
    check: (s) => !s.timer.held,
  },
  {
    name: 'timer toggle',
    http: ['timer/toggle'],
    osc: ['/marvolt/timer/toggle'],
    events: ['schedule'],
    check: (s) => s.timer.held,
  },
  {
    name: 'timer reset',
    http: ['timer/reset'],
    osc: ['/marvolt/timer/reset'],
    events: ['schedule'],
    check: (s) => !s.timer.running && s.timer.remainingMs === 300000,
  },
  {
    name: 'a timer to a time of day',
    http: ['timer', { until: later }],
    osc: ['/marvolt/timer/until', later],
    events: ['schedule'],
    check: (s) => s.timer.kind === 'until' && s.timer.remainingMs > 8 * MIN,
  },
  {
    name: 'a count-up timer',
    http: ['timer', { up: true, label: 'Q&A' }],
    osc: ['/marvolt/timer/up', 'Q&A'],
    events: ['schedule'],
    check: (s) => s.timer.kind === 'up' && s.timer.elapsedMs >= 0,
  },
  {
    name: 'timer dismiss',
    http: ['timer/dismiss'],
    osc: ['/marvolt/timer/dismiss'],
    events: ['schedule'],
    check: (s) => s.timer === null,
  },
  {
    name: 'a message',
    http: ['message', { text: 'Wrap up' }],
    osc: ['/marvolt/message', 'Wrap up'],
    events: ['schedule'],
    check: (s) => s.message.text === 'Wrap up' && s.message.visible && !s.message.blink,
  },
  {
    name: 'message hide',
    http: ['message/hide'],
    osc: ['/marvolt/message/hide'],
    events: ['schedule'],
    check: (s) => !s.message.visible,
  },
  {
    name: 'message show',
    http: ['message/show'],
    osc: ['/marvolt/message/show'],
    events: ['schedule'],
    check: (s) => s.message.visible,
  },
  {
    name: 'message toggle',
    http: ['message/toggle'],
    osc: ['/marvolt/message/toggle'],
    events: ['schedule'],
    check: (s) => !s.message.visible,
  },
  {
    name: 'a blinking message',
    http: ['message', { text: 'Now!', blink: true }],
    osc: ['/marvolt/message', 'Now!', true],
    events: ['schedule'],
    check: (s) => s.message.visible && s.message.blink && s.message.text === 'Now!',
  },
  {
    name: 'blackout on',
    http: ['blackout', { on: true }],
    osc: ['/marvolt/blackout', 1],
    events: ['schedule'],
    check: (s) => s.blackout,
  },
  {
    name: 'blackout toggle',
    http: ['blackout', { on: 'toggle' }],
    osc: ['/marvolt/blackout'],
    events: ['schedule'],
    check: (s) => !s.blackout,
  },
  {
    name: 'blackout off when off changes nothing',
    http: ['blackout?on=false'],
    osc: ['/marvolt/blackout', 'off'],
    events: [],
    check: (s) => !s.blackout,
  },
  { name: 'identify all displays', http: ['identify'], osc: ['/marvolt/identify'], events: ['client-identify'] },
  {
    name: 'identify one display by name',
    http: ['identify', { name: 'Stage' }],
    osc: ['/marvolt/identify', 'Stage'],
    events: ['client-identify'],
    only: 'Stage',
  },
  { name: 'a clock resync', http: ['sync'], osc: ['/marvolt/sync'], events: ['time-sync'] },
];

for (const transport of ['http', 'osc']) {
  test(`every action over ${transport.toUpperCase()} reaches each display once, in order, is saved and survives a restart`, async () => {
    let { server, oscPort, config } = await startWithShow();
    const osc = await oscSender(oscPort);
    const stage = (await openRegistered(server, { name: 'Stage' })).display;
    const lobby = (await openRegistered(server, { name: 'Lobby' })).display;
    const displays = { Stage: stage, Lobby: lobby };
    await Promise.all([stage.drain(50), lobby.drain(50)]);
    let sent = 0;
    try {
      for (const step of steps) {
        let state;
        if (transport === 'http') {
          const [action, body] = step.http;
          const answer = await post(server, action, body);
          assert.equal(answer.status, 200, `${step.name}: ${JSON.stringify(answer.body)}`);
          state = answer.body;
        } else {
          const [address, ...args] = step.osc;
          await osc.send(oscMessage(address, ...args));
          state = await oscReceived(server, ++sent);
          assert.equal(state.osc.refused, 0, step.name);
        }
        for (const [name, display] of Object.entries(displays)) {
          const expected = step.only && step.only !== name ? [] : step.events;
          const got = expected.length ? await display.next(expected.length) : [];
          assert.deepEqual(
            got.map((m) => m.event),
            expected,
            `${step.name} on ${name}`,
          );
          const file = await stored(config);
          for (const message of got) {
            if (message.event === 'schedule')
              assert.deepEqual(message.data, file.schedule, `${step.name}: saved as sent`);
            if (message.event === 'config') assert.deepEqual(message.data.scheduleOffset, file.scheduleOffset);
          }
        }
        if (transport === 'osc') state = await getState(server);
        if (step.check) assert.ok(step.check(state), `${step.name}: ${JSON.stringify(state)}`);
        if (step.saved) assert.ok(step.saved((await stored(config)).schedule.run), `${step.name}: saved run`);
      }
      // Nothing more came: the next event each display gets is the resync sent now.
      await post(server, 'sync');
      for (const display of [stage, lobby]) assert.deepEqual(await display.nextEvents(1), ['time-sync']);

      const before = await getState(server);
      await server.kill();
      ({ server } = await startWithShow({ configPath: config }));
      const afterRestart = await getState(server);
      for (const key of ['mode', 'held', 'offsetMinutes', 'message', 'blackout', 'timer', 'revision', 'title']) {
        assert.deepEqual(afterRestart[key], before[key], key);
      }
      assert.equal(afterRestart.current.id, before.current.id);
    } finally {
      osc.close();
      await Promise.all([stage.close(), lobby.close()]);
      await server.stop();
    }
  });
}

test('an item in overtime reports the time since its start, beyond its duration', async (t) => {
  const clock = fixedClock('10:00');
  const at = (minutes) => hms(clock.now() + minutes * MIN);
  const schedule = {
    version: 1,
    timeZone: 'UTC',
    items: [
      { id: 'a', title: 'Welcome', start: at(-15), duration: 10 },
      { id: 'b', title: 'Keynote', start: at(15), duration: 30 },
    ],
  };
  const { server } = await startWithSettings(t, { schedule }, { env: clock.env });
  const { current } = await getState(server);
  assert.equal(current.id, 'a');
  assert.equal(current.phase, 'overtime');
  assert.equal(current.remainingMs, 0);
  // Both figures at one instant: they differ by the item's duration.
  assert.ok(current.overtimeMs >= 4 * MIN && current.overtimeMs < 6 * MIN, String(current.overtimeMs));
  assert.equal(current.elapsedMs - current.overtimeMs, 10 * MIN);
});

test('bad parameters, wrong methods and cross-site forms change nothing', async () => {
  const { server, config } = await startWithShow();
  const display = (await openRegistered(server, { name: 'Stage' })).display;
  await display.drain(50);
  const fileBefore = await readFile(config, 'utf8');
  const cases = [
    ['add', {}, 400, /^seconds/],
    ['add', { seconds: 'x' }, 400, /^seconds: not a number/],
    ['add', { seconds: 1e9 }, 400, /^seconds: out of range/],
    ['add?seconds=', {}, 400, /^seconds/],
    ['goto', { id: 'nope' }, 400, /^id/],
    ['goto', { index: 9 }, 400, /^index/],
    ['goto', { index: 1.5 }, 400, /^index/],
    ['offset', {}, 400, /^minutes/],
    ['offset', { minutes: 1, by: 1 }, 400, /^minutes/],
    ['offset', { minutes: 'late' }, 400, /^minutes: not a number/],
    ['timer', {}, 400, /^seconds/],
    ['timer', { until: '25:00' }, 400, /^until/],
    ['timer', { seconds: 10, show: 'lobby' }, 400, /^show/],
    ['timer', { seconds: 10, label: 7 }, 400, /^label/],
    ['message', {}, 400, /^text/],
    ['message', { text: 5 }, 400, /^text/],
    ['blackout', { on: 'maybe' }, 400, /^on/],
    ['identify', { name: 'Nobody' }, 400, /^name/],
    ['resume', {}, 409, /not held/],
    ['timer/hold', {}, 409, /no timer/],
    ['message/show', {}, 409, /no message text/],
    ['jump', {}, 404, /unknown action/],
    ['go', '[1]', 400, /not a JSON object/],
    ['go', '{"seconds":', 400, /not JSON/],
  ];
  for (const [action, body, status, error] of cases) {
    const answer = await post(server, action, body);
    assert.equal(answer.status, status, `${action} ${JSON.stringify(body)}`);
    assert.match(answer.body.error, error, `${action} ${JSON.stringify(body)}`);
    assert.equal(answer.headers.get('access-control-allow-origin'), null);
  }
  // A plain cross-site form cannot send JSON.
  for (const type of ['text/plain', 'application/x-www-form-urlencoded', 'multipart/form-data; boundary=x', null]) {
    assert.equal((await post(server, 'go', 'x=1', { type })).status, 415, String(type));
  }
  const wrongMethod = await fetch(`${server.url}/api/v1/go`);
  assert.equal(wrongMethod.status, 405);
  assert.equal(wrongMethod.headers.get('allow'), 'POST');
  assert.equal(
    (await fetch(`${server.url}/api/v1/state`, { method: 'POST', headers: { 'content-type': 'application/json' } }))
      .status,
    405,
  );

  assert.equal(await readFile(config, 'utf8'), fileBefore);
  await post(server, 'sync');
  assert.deepEqual(await display.nextEvents(1), ['time-sync']);
  const state = await getState(server);
  assert.equal(state.mode, 'clock');
  assert.equal(state.revision, 0);
  await display.close();
  await server.stop();
});

test('malformed or unknown OSC packets are dropped or refused and counted; the state is answered', async () => {
  const { server, oscPort, config } = await startWithShow();
  const display = (await openRegistered(server, { name: 'Stage' })).display;
  await display.drain(50);
  const osc = await oscSender(oscPort);
  const fileBefore = await readFile(config, 'utf8');
  const go = oscMessage('/marvolt/go');
  const packets = [
    Buffer.from('garbage'),
    go.subarray(0, go.length - 2), // cut short
    Buffer.concat([Buffer.from('/marvolt/add\0\0\0\0,i\0\0'), Buffer.from([0, 0])]), // argument cut off
    Buffer.concat([Buffer.from('#bundle\0'), Buffer.alloc(8), Buffer.alloc(4), go]), // bundles are not taken
    Buffer.alloc(0),
    oscMessage('/marvolt/jump'),
    oscMessage('/other/go'),
    oscMessage('/marvolt/add', 'x'),
    oscMessage('/marvolt/add'),
    oscMessage('/marvolt/resume'),
  ];
  for (const packet of packets) await osc.send(packet);
  const state = await oscReceived(server, packets.length);
  assert.deepEqual(state.osc, { port: oscPort, received: packets.length, dropped: 5, refused: 5 });
  assert.equal(state.revision, 0);
  assert.equal(await readFile(config, 'utf8'), fileBefore);

  await osc.send(oscMessage('/marvolt/state'));
  const reply = oscArguments(await osc.reply());
  assert.equal(reply.address, '/marvolt/state');
  const [remaining, title, phase, held] = reply.args;
  assert.ok(remaining > 27 * 60 && remaining <= 29 * 60, String(remaining));
  assert.deepEqual([title, phase, held], ['Welcome', 'running', 0]);

  await post(server, 'sync');
  assert.deepEqual(await display.nextEvents(1), ['time-sync']);
  osc.close();
  await display.close();
  await server.stop();
});

test('a page that sends a running state made before an action keeps the action; the rest of its change is taken', async () => {
  const schedule = showSchedule();
  const { server, config } = await startWithShow({ schedule });
  const page = (await openRegistered(server, { name: 'Operator' })).display;
  const other = (await openRegistered(server, { name: 'Stage' })).display;
  await Promise.all([page.drain(50), other.drain(50)]);

  const go = await post(server, 'go');
  assert.equal(go.body.current.id, 'b');
  await Promise.all([page.next(1), other.next(1)]);
  // The page had not seen the GO yet: it held item a on revision 0 and showed a message.
  const started = new Date(Date.now() - MIN).toISOString();
  const stale = {
    ...schedule,
    version: 2,
    message: { text: 'Hello', visible: true, blink: false },
    run: {
      revision: 1,
      mode: 'cue',
      item: 'a',
      started,
      held: started,
      pausedMs: 0,
      addedMs: 0,
      actual: { a: started },
      timer: null,
    },
  };
  page.send('schedule_update', stale);
  const [toPage] = await page.next(1);
  const [toOther] = await other.next(1);
  assert.equal(toPage.event, 'schedule');
  assert.deepEqual(toPage.data, toOther.data);
  assert.equal(toPage.data.run.item, 'b');
  assert.equal(toPage.data.run.held, null);
  assert.equal(toPage.data.run.revision, 2);
  assert.equal(toPage.data.message.text, 'Hello');
  assert.deepEqual((await stored(config)).schedule, toPage.data);

  // Made on the stored state, a change is relayed to the others as before.
  const current = { ...toPage.data, message: { text: 'Bye', visible: true, blink: false } };
  page.send('schedule_update', current);
  const [relayed] = await other.next(1);
  assert.deepEqual(relayed.data, current);
  await post(server, 'sync');
  assert.deepEqual(await page.nextEvents(1), ['time-sync']);
  await Promise.all([page.close(), other.close()]);
  await server.stop();
});
