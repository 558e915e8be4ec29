// What a schedule, a running state or an action may hold, against the real binary: a time text
// of many thousand blanks and spans of 1e300 minutes are refused or named as a problem, from
// every way in (the control API, OSC, a page, the settings file at start), and the server
// keeps answering.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openRegistered } from '../support/channel-protocol.mjs';
import { startWithSettings } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscMessage, oscSender } from '../support/osc.mjs';
import { waitFor } from '../support/waiting.mjs';

const BLANKS = ' '.repeat(32500);
const MIN = 60000;
const hhmm = (ms) => new Date(ms).toISOString().slice(11, 16);

/** A server with settings written beforehand and OSC on, stopped after test t. */
async function startWith(t, settings = {}) {
  const oscPort = await freeUdpPort();
  const { server } = await startWithSettings(t, settings, { env: { MARVOLT_OSC_PORT: String(oscPort) } });
  return { server, oscPort };
}

/** The state, which must come within two seconds. */
async function state(server) {
  const response = await fetch(`${server.url}/api/v1/state`, { signal: AbortSignal.timeout(2000) });
  assert.equal(response.status, 200);
  return response.json();
}

async function post(server, action, body) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(2000),
  });
  return { status: response.status, body: await response.json() };
}

/** A schedule whose first item started a minute ago (UTC), and the running state given. */
function scheduleWith({ items, run } = {}) {
  const start = hhmm(Date.now() - MIN);
  return {
    version: 2,
    timeZone: 'UTC',
    items: items ?? [{ id: 'k', title: 'Keynote', start, duration: 30 }],
    ...(run ? { run } : {}),
  };
}

const cueRun = (extra) => ({
  revision: 3,
  mode: 'cue',
  item: 'k',
  started: new Date(Date.now() - MIN).toISOString(),
  ...extra,
});

test('a time text of 32,500 blanks is refused over the API and OSC, and the server answers on', async (t) => {
  const { server, oscPort } = await startWith(t, { schedule: scheduleWith() });
  const refused = await post(server, 'timer', { until: `${BLANKS}09:00` });
  assert.equal(refused.status, 400);
  assert.match(refused.body.error, /^until: /);

  const osc = await oscSender(oscPort);
  t.after(() => osc.close());
  const before = (await state(server)).osc.refused;
  await osc.send(oscMessage('/marvolt/timer/until', `${BLANKS.slice(0, 16000)}09:00`));
  await waitFor(async () => (await state(server)).osc.refused === before + 1, 'the OSC message refused');
  assert.equal((await state(server)).timer, null);
  // A well-formed one still works.
  assert.equal((await post(server, 'timer', { until: '  23:59 ' })).status, 200);
});

test('a page whose running state holds a time text of 32,500 blanks is told of a problem', async (t) => {
  const { server } = await startWith(t, { schedule: scheduleWith() });
  const { display } = await openRegistered(server, { name: 'desk' });
  t.after(() => display.close());
  display.send('schedule_update', scheduleWith({ run: cueRun({ started: `${BLANKS}2026-12-15T09:00:00.000Z` }) }));
  const answer = await waitFor(async () => {
    const s = await state(server);
    return s.problem ? s : null;
  }, 'the problem named');
  assert.match(answer.problem, /start is not a time/);
  assert.equal(answer.mode, 'clock');
});

const stored = [
  ['an item start of 32,500 blanks', scheduleWith({ items: [{ id: 'k', start: `${BLANKS}09:00` }] }), /valid start/],
  [
    'a last item of 1e300 minutes',
    scheduleWith({ items: [{ id: 'k', title: 'Keynote', start: '09:00', duration: 1e300 }] }),
    /longer than 7 days/,
  ],
  ['1e300 ms added to the running item', scheduleWith({ run: cueRun({ addedMs: 1e300 }) }), /beyond 7 days/],
  ['1e300 ms held', scheduleWith({ run: cueRun({ pausedMs: 1e300 }) }), /beyond 7 days/],
  [
    'a timer of 1e300 ms',
    scheduleWith({
      run: cueRun({ timer: { kind: 'down', lengthMs: 1e300, started: new Date().toISOString(), pausedMs: 0 } }),
    }),
    /beyond 7 days/,
  ],
];

for (const [what, schedule, problem] of stored) {
  test(`${what} in the settings file at start: the state names it, and actions are answered`, async (t) => {
    const { server } = await startWith(t, { schedule });
    const answer = await state(server);
    assert.match(answer.problem ?? '', problem);
    assert.equal((await fetch(`${server.url}/api/v1/time`, { signal: AbortSignal.timeout(2000) })).status, 200);
    const go = await post(server, 'go', {});
    assert.ok([200, 409].includes(go.status), JSON.stringify(go));
    await state(server);
  });
}

test('an offset of 1e300 minutes in the settings file is not used', async (t) => {
  const { server } = await startWith(t, { schedule: scheduleWith(), scheduleOffset: 1e300 });
  const answer = await state(server);
  assert.equal(answer.offsetMinutes, 0);
  assert.equal(answer.current.id, 'k');
});

test('time added to the running item stops at 7 days in all', async (t) => {
  const { server } = await startWith(t, { schedule: scheduleWith({ run: cueRun({ addedMs: 0 }) }) });
  assert.equal((await post(server, 'add', { seconds: 86400 })).status, 200);
  for (let day = 2; day <= 7; day++) assert.equal((await post(server, 'add', { seconds: 86400 })).status, 200);
  const refused = await post(server, 'add', { seconds: 1 });
  assert.equal(refused.status, 409);
  assert.match(refused.body.error, /more than 7 days/);
  assert.equal((await post(server, 'timer', { seconds: 7 * 86400 + 1 })).status, 400);
  assert.equal((await state(server)).problem, null);
});

test('an action at the last revision is refused, and the state stays usable', async (t) => {
  const { server } = await startWith(t, { schedule: scheduleWith({ run: cueRun({ revision: 9e15 }) }) });
  const refused = await post(server, 'go', {});
  assert.equal(refused.status, 409);
  assert.match(refused.body.error, /last revision/);
  const answer = await state(server);
  assert.equal(answer.problem, null);
  assert.equal(answer.revision, 9e15);
});
