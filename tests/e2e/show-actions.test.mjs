// A page's transport goes through the server's actions, as the control API's and OSC's do: a
// GO made on an older state is refused, a hold is not; and Undo steps back through the last
// running states, a restart and the pages' edits of the items included.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { openRegistered } from '../support/channel-protocol.mjs';
import { showFolder } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscMessage, oscSender } from '../support/osc.mjs';
import { waitFor } from '../support/waiting.mjs';

const MIN = 60000;
const hms = (ms) => new Date(ms).toISOString().slice(11, 19);

/** Three items in UTC, the first started at base: a minute ago unless given. */
function threeItems(base = Math.floor(Date.now() / 1000) * 1000 - MIN) {
  return {
    version: 2,
    title: 'Summit',
    timeZone: 'UTC',
    items: [
      { id: 'w', title: 'Welcome', start: hms(base), duration: 20 },
      { id: 'k', title: 'Keynote', start: hms(base + 20 * MIN), duration: 40 },
      { id: 'p', title: 'Panel', start: hms(base + 60 * MIN), duration: 30 },
    ],
  };
}

/** A server on a settings file holding schedule (in a folder that outlives restarts). */
async function showWith(t, schedule, env = {}) {
  const { folder, start } = await showFolder(t);
  await writeFile(path.join(folder, 'marvolt.conf'), JSON.stringify({ schedule }));
  return { start, server: await start(env) };
}

async function post(server, action, body = {}) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

async function stateOf(server) {
  return (await fetch(`${server.url}/api/v1/state`)).json();
}

/** The running state as the settings file holds it. */
async function storedRun(server) {
  const text = await readFile(server.configPath, 'utf8').catch(() => '{}');
  return JSON.parse(text).schedule?.run ?? null;
}

/** The run of the next "schedule" a display hears. */
async function nextRun(display) {
  return (await display.until('schedule')).pop().data.run;
}

test("a page's GO on an older state is refused; its hold acts on the state now", async (t) => {
  const { server } = await showWith(t, threeItems());
  const { display: page } = await openRegistered(server, { name: 'Desk' });
  t.after(() => page.close());

  page.send('show_action', { action: 'go', parameters: {} });
  const first = await nextRun(page);
  assert.equal(first.item, 'k', 'GO from the clock: the item after the current one');
  // A stream deck's GO, then the page's, made on what it saw before.
  assert.equal((await post(server, 'go')).status, 200);
  const second = await nextRun(page);
  assert.equal(second.item, 'p');
  page.send('show_action', { action: 'go', parameters: { revision: first.revision } });
  const refused = (await page.until('refused')).pop().data;
  assert.deepEqual(
    { event: refused.event, revision: refused.revision },
    { event: 'show_action', revision: second.revision },
  );
  assert.match(refused.reason, /changed/);
  page.send('show_action', { action: 'hold', parameters: { revision: first.revision } });
  const held = await nextRun(page);
  assert.equal(held.item, 'p');
  assert.notEqual(held.held, null, 'a hold means the same on any state');
  // The same from OSC-free API callers that name a revision.
  assert.equal((await post(server, 'previous', { revision: first.revision })).status, 409);
});

/** What an action made, with its instants counted from the running item's start, so that GOs
 *  made at different moments compare: the stored running state and the server's view. */
async function madeByGo(server) {
  const run = await waitFor(async () => {
    const stored = await storedRun(server);
    return stored?.item === 'k' ? stored : null;
  }, 'the keynote started');
  const view = await (await fetch(`${server.url}/api/v1/show`)).json();
  const from = Date.parse(run.started);
  const relative = (ms) => (typeof ms === 'number' ? ms - from : ms);
  const instants = (object, keys) =>
    Object.fromEntries(Object.entries(object).map(([k, v]) => [k, keys.includes(k) ? relative(v) : v]));
  const { revision: _run, started: _started, actual, ...runRest } = run;
  const { revision: _view, at: _at, ...viewRest } = view;
  return {
    run: {
      ...runRest,
      actual: Object.fromEntries(Object.entries(actual).map(([id, at]) => [id, Date.parse(at) - from])),
    },
    view: {
      ...viewRest,
      nextChange: relative(view.nextChange),
      // How early the keynote started, against the GO's own moment: GOs a second apart differ.
      lateness: {
        status: view.lateness.status,
        ended: view.lateness.ended,
        besideItsStart: view.lateness.ms - (from - view.items[1].plannedStart),
      },
      current: instants(view.current, ['started', 'end']),
      items: view.items.map((item) => instants(item, ['start', 'end', 'actualStart'])),
    },
  };
}

test('GO from a page, the API and OSC makes the same running state and the same view of the show', async (t) => {
  const oscPort = await freeUdpPort();
  const { server } = await showWith(t, threeItems(), { MARVOLT_OSC_PORT: String(oscPort) });
  const { display: page } = await openRegistered(server, { name: 'Desk' });
  t.after(() => page.close());
  const osc = await oscSender(oscPort);
  t.after(() => osc.close());
  const ways = {
    page: () => page.send('show_action', { action: 'go', parameters: {} }),
    api: () => post(server, 'go'),
    osc: () => osc.send(oscMessage('/marvolt/go')),
  };
  const made = {};
  for (const [way, go] of Object.entries(ways)) {
    await go();
    made[way] = await madeByGo(server);
    assert.equal((await post(server, 'undo')).status, 200);
    await waitFor(async () => (await storedRun(server))?.mode === 'clock', 'back on the clock');
  }
  assert.deepEqual(made.api, made.page);
  assert.deepEqual(made.osc, made.page);
  // The view counts alone: the keynote ends its 40 minutes after its start; the panel follows it.
  const { view } = made.page;
  assert.equal(view.mode, 'cue');
  assert.deepEqual(view.current, { index: 1, id: 'k', started: 0, end: 40 * MIN });
  assert.deepEqual(
    view.items.map((item) => [item.id, item.start, item.follows]),
    [
      ['w', view.items[0].start, null],
      ['k', 0, null],
      ['p', 40 * MIN, 0],
    ],
  );
  assert.equal(view.nextChange, 35 * MIN, 'the warning, five minutes before the end');
  assert.deepEqual(view.lateness, { status: 'early', ended: false, besideItsStart: 0 });
});

test('Undo after a stray Previous and GO brings back the actual start and the time given', async (t) => {
  const oscPort = await freeUdpPort();
  const { server: first, start } = await showWith(t, threeItems(), { MARVOLT_OSC_PORT: String(oscPort) });
  let server = first;
  assert.equal((await post(server, 'goto', { id: 'k' })).status, 200);
  assert.equal((await post(server, 'add', { seconds: 26 * 60 })).status, 200);
  const keynote = await waitFor(async () => {
    const run = await storedRun(server);
    return run?.addedMs === 26 * MIN ? run : null;
  }, 'the keynote given 26 min');
  const { display: page } = await openRegistered(server, { name: 'Desk' });
  t.after(() => page.close());
  page.send('show_action', { action: 'previous', parameters: {} });
  assert.equal((await nextRun(page)).item, 'w');
  page.send('show_action', { action: 'go', parameters: {} });
  const afterGo = await nextRun(page);
  assert.equal(afterGo.item, 'k');
  assert.equal(afterGo.addedMs, 0, 'the stray GO started the keynote afresh');

  // Undo through each way in: the page, the API, OSC (after a restart).
  page.send('show_action', { action: 'undo', parameters: {} });
  const undone = await nextRun(page);
  assert.equal(undone.item, 'w');
  assert.ok(undone.revision > afterGo.revision, 'undo is a change of its own');
  await page.close();
  await server.kill();
  server = await start({ MARVOLT_OSC_PORT: String(oscPort) });
  const osc = await oscSender(oscPort);
  t.after(() => osc.close());
  await osc.send(oscMessage('/marvolt/undo'));
  const back = await waitFor(async () => {
    const run = await storedRun(server);
    return run?.item === 'k' ? run : null;
  }, 'the keynote back');
  assert.equal(back.started, keynote.started, 'its actual start');
  assert.deepEqual(back.actual, keynote.actual);
  assert.equal(back.addedMs, 26 * MIN, 'and its time');

  assert.equal((await post(server, 'undo')).status, 200, 'back to before the +26 min');
  assert.equal((await stateOf(server)).current.id, 'k');
  await waitFor(async () => (await storedRun(server))?.addedMs === 0, 'no time given');
  assert.equal((await post(server, 'undo')).status, 200, 'back to before the goto');
  const none = await post(server, 'undo');
  assert.deepEqual(none, { status: 409, body: { error: 'there is nothing to undo' } });
});

test('an edit that removes an item forgets the states that would bring it back', async (t) => {
  const schedule = threeItems();
  const { server } = await showWith(t, schedule);
  assert.equal((await post(server, 'goto', { id: 'p' })).status, 200);
  assert.equal((await post(server, 'goto', { id: 'k' })).status, 200);
  const { display: page } = await openRegistered(server, { name: 'Desk' });
  t.after(() => page.close());
  // The page removes the panel, keeping the running state as it holds it.
  const stored = structuredClone(page.messages.find((m) => m.event === 'config').data.schedule);
  stored.items = stored.items.filter((item) => item.id !== 'p');
  page.send('schedule_update', stored);
  await waitFor(async () => (await stateOf(server)).next === null, 'the panel gone');
  // Before the second goto the panel ran: that state is gone; before the first, the clock.
  assert.equal((await post(server, 'undo')).status, 200);
  const state = await stateOf(server);
  assert.equal(state.mode, 'clock');
});

test("the running state follows a page's edit of the items, and the shared clock when it is set anew", async (t) => {
  const welcomeStart = Math.floor(Date.now() / 1000) * 1000 - MIN;
  const { server } = await showWith(t, threeItems(welcomeStart));
  const { display: page } = await openRegistered(server, { name: 'Desk' });
  t.after(() => page.close());
  const stored = () => structuredClone(page.messages.findLast((m) => m.event === 'config').data.schedule);
  const scheduleNow = async () => (await page.until('schedule')).pop().data;

  // The welcome runs by the clock; a new duration runs it by cue, for that duration from its start.
  const edited = stored();
  edited.items[0].duration = 30;
  page.send('schedule_update', edited);
  const byCue = (await scheduleNow()).run;
  assert.deepEqual([byCue.mode, byCue.item, Date.parse(byCue.started), byCue.addedMs], ['cue', 'w', welcomeStart, 0]);

  // Removing the running item ends the cue.
  const removed = { ...edited, run: byCue, items: edited.items.filter((item) => item.id !== 'w') };
  page.send('schedule_update', removed);
  const ended = (await scheduleNow()).run;
  assert.deepEqual([ended.mode, ended.item, ended.started], ['clock', null, null]);

  // A cue runs; the shared clock set 10 s ahead moves its start by as much.
  assert.equal((await post(server, 'goto', { id: 'k' })).status, 200);
  const running = (await scheduleNow()).run;
  page.send('time_sync', new Date(Date.now() + 10000).toISOString());
  const moved = (await scheduleNow()).run;
  assert.equal(Date.parse(moved.started) - Date.parse(running.started), 10000);
  assert.equal(Date.parse(moved.actual.k) - Date.parse(running.actual.k), 10000);
});
