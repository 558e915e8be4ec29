// Messages and blackouts for chosen roles or displays: only their targets hear of them, never
// in the schedule every display receives, and a restart keeps them.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { openDisplay, register } from '../support/channel-protocol.mjs';
import { showFolder } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscMessage, oscSender } from '../support/osc.mjs';
import { waitFor } from '../support/waiting.mjs';

const KEY = 'crew-key-0123456789';

/** A registered display ({ display, id }), closed when t ends. key: the operator key it presents;
 *  keySet: the server has one (and tells each page its access first). */
async function displayOn(t, server, name, { key, keySet = Boolean(key) } = {}) {
  const display = key ? await connectChannel(`${server.channelUrl}?key=${key}`) : await openDisplay(server);
  t.after(() => display.close());
  if (keySet) assert.equal((await display.until('access')).pop().data.operator, Boolean(key));
  const record = await register(display, { name, proof: `${name}-proof-0123456789` });
  return { display, id: record.id };
}

/** The roles given to displays, as the operator page stores them with the schedule. */
function scheduleWithRoles(roles) {
  const displays = {};
  for (const [id, role] of Object.entries(roles)) displays[id] = { role };
  return {
    version: 2,
    title: 'Day one',
    timeZone: 'UTC',
    items: [],
    message: { text: '', visible: false, blink: false },
    blackout: false,
    displays,
  };
}

async function post(server, action, body, headers = {}) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

/** The next "cues" a display is told. */
async function nextCues(display) {
  const taken = await display.until('cues');
  return taken[taken.length - 1].data;
}

/** The room: a confidence monitor, an audience wall, a display without a role, and the desk. */
async function room(t, server) {
  const confidence = await displayOn(t, server, 'Confidence');
  const audience = await displayOn(t, server, 'Wall');
  const plain = await displayOn(t, server, 'Lobby');
  const desk = await displayOn(t, server, 'Desk');
  desk.display.send('schedule_update', scheduleWithRoles({ [confidence.id]: 'confidence', [audience.id]: 'audience' }));
  for (const { display } of [confidence, audience, plain]) await display.until('schedule');
  await desk.display.drain(100);
  return { confidence, audience, plain, desk };
}

test('a message for confidence monitors reaches them alone; a blackout for the audience blacks out only it', async (t) => {
  const server = await (await showFolder(t)).start();
  const { confidence, audience, plain, desk } = await room(t, server);
  desk.display.send('watch_cues', true);
  const nothingYet = { message: null, blackout: false, targeted: { messages: [], blackout: [] } };
  assert.deepEqual(await nextCues(desk.display), nothingYet, 'told at once, nothing though it is');

  const shown = await post(server, 'message', { text: 'Wrap up', to: ['confidence'] });
  assert.equal(shown.status, 200, JSON.stringify(shown.body));
  assert.deepEqual(await nextCues(confidence.display), { message: { text: 'Wrap up', blink: false }, blackout: false });
  const listed = await nextCues(desk.display);
  assert.deepEqual(listed.targeted, { messages: [{ to: 'confidence', text: 'Wrap up', blink: false }], blackout: [] });
  assert.equal(listed.message, null, 'the desk has no role');

  assert.equal((await post(server, 'blackout', { on: true, to: 'audience' })).status, 200);
  assert.deepEqual(await nextCues(audience.display), { message: null, blackout: true });
  // One display by its id, whatever its role.
  assert.equal((await post(server, 'message/show', { text: 'Doors open', to: [plain.id] })).status, 200);
  assert.equal((await nextCues(plain.display)).message.text, 'Doors open');

  const state = await (await fetch(`${server.url}/api/v1/state`)).text();
  await new Promise((resolve) => setTimeout(resolve, 150));
  for (const [name, { display }] of Object.entries({ audience, plain })) {
    const heard = JSON.stringify(display.messages);
    assert.ok(!heard.includes('Wrap up'), `${name} never hears of it`);
  }
  for (const { display } of [confidence, audience, plain, desk]) {
    for (const message of display.messages.filter((m) => m.event === 'schedule')) {
      assert.ok(!JSON.stringify(message.data).includes('Wrap up'), 'never in the schedule');
    }
  }
  assert.ok(!state.includes('Wrap up'), 'nor in the open state');

  // Hidden for its target; a display's own message wins over its role's.
  assert.equal((await post(server, 'message', { text: 'Mic 2', to: [confidence.id] })).status, 200);
  assert.equal((await nextCues(confidence.display)).message.text, 'Mic 2');
  assert.equal((await post(server, 'message/hide', { to: [confidence.id] })).status, 200);
  assert.equal((await nextCues(confidence.display)).message.text, 'Wrap up');
  assert.equal((await post(server, 'message/toggle', { to: 'confidence' })).status, 200);
  assert.deepEqual(await nextCues(confidence.display), { message: null, blackout: false });
});

test('targets that are neither roles nor known displays are refused, and so is a viewer', async (t) => {
  const server = await (await showFolder(t)).start({ MARVOLT_OPERATOR_KEY: KEY });
  const auth = { authorization: `Bearer ${KEY}` };
  for (const to of [['foyer-7'], ['confidence', 3], 'a b'.repeat(40), { role: 'stage' }, ['x'.repeat(65)]]) {
    const answer = await post(server, 'message', { text: 'Hi', to }, auth);
    assert.equal(answer.status, 400, JSON.stringify(to));
    assert.match(answer.body.error, /to/);
  }
  const viewer = await displayOn(t, server, 'Guest', { keySet: true });
  const operator = await displayOn(t, server, 'Desk', { key: KEY });
  assert.equal((await post(server, 'timer', { seconds: 60, to: ['backstage', viewer.id] }, auth)).status, 200);
  const schedule = (await viewer.display.until('schedule')).pop().data;
  assert.deepEqual(schedule.run.timer.to, ['backstage', viewer.id], 'the timer says who shows it');

  viewer.display.send('show_action', { action: 'message', parameters: { text: 'Hacked', to: ['stage'] } });
  viewer.display.send('watch_cues', true);
  await operator.display.drain(100);
  operator.display.send('show_action', { action: 'message', parameters: { text: 'Hi', to: ['nowhere'] } });
  const refused = (await operator.display.until('refused')).pop().data;
  assert.equal(refused.event, 'show_action');
  assert.match(refused.reason, /nowhere/);
  // The viewer's action did nothing: the operator lists nothing targeted.
  operator.display.send('watch_cues', true);
  assert.deepEqual((await nextCues(operator.display)).targeted, { messages: [], blackout: [] });
  operator.display.send('show_action', { action: 'blackout', parameters: { on: true, to: ['stage'] } });
  const listed = await nextCues(operator.display);
  assert.deepEqual(listed.targeted, { messages: [], blackout: ['stage'] });
  const heard = JSON.stringify(viewer.display.messages);
  assert.ok(!heard.includes('"cues"'), heard);
});

test('a restart keeps targeted messages and roles; OSC and a page target the same way', async (t) => {
  const folder = await showFolder(t);
  const oscPort = await freeUdpPort();
  let server = await folder.start({ MARVOLT_OSC_PORT: String(oscPort) });
  const { confidence, audience, desk } = await room(t, server);
  const osc = await oscSender(oscPort);
  t.after(() => osc.close());
  await osc.send(oscMessage('/marvolt/message/to', 'confidence', 'Five minutes'));
  assert.equal((await nextCues(confidence.display)).message.text, 'Five minutes');
  desk.display.send('show_action', { action: 'blackout', parameters: { to: [audience.id] } });
  assert.equal((await nextCues(audience.display)).blackout, true);

  const kept = `${server.configPath}.cues`;
  await waitFor(async () => (await readFile(kept, 'utf8').catch(() => '')).includes(audience.id), 'the cues kept');
  await server.kill();
  server = await folder.start();
  for (const [name, was, expected] of [
    ['Confidence', confidence, { message: { text: 'Five minutes', blink: false }, blackout: false }],
    ['Wall', audience, { message: null, blackout: true }],
  ]) {
    const display = await openDisplay(server);
    t.after(() => display.close());
    const record = await register(display, { id: was.id, name, proof: `${name}-proof-0123456789` });
    assert.equal(record.id, was.id);
    // Right after the replies to init.
    const [cues] = await display.next(1);
    assert.equal(cues.event, 'cues');
    assert.deepEqual(cues.data, expected, name);
  }
  // A display with nothing targeted hears nothing more than before.
  const lobby = await openDisplay(server);
  t.after(() => lobby.close());
  await register(lobby, { name: 'Lobby' });
  assert.deepEqual(await lobby.drain(200), []);
});
