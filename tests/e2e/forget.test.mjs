// Forgetting a display through the control API: an offline record goes and every display
// gets the list; a connected display or an unknown id is refused and nothing changes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openRegistered, recordIn, recordKeys } from '../support/channel-protocol.mjs';
import { startMarvolt } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscMessage, oscSender } from '../support/osc.mjs';

async function post(server, action, body) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

async function known(server) {
  return (await (await fetch(`${server.url}/api/v1/state`)).json()).displays;
}

/** Registers a display and closes it; waits until the watcher hears that it is offline. */
async function offlineDisplay(server, watcher, name) {
  const { display, record } = await openRegistered(server, { name });
  await display.close();
  for (;;) {
    const [message] = await watcher.next(1);
    if (message.event === 'clients' && recordIn(message.data, record.id)?.disconnected) return record.id;
  }
}

test('forget removes an offline display and sends the list; a connected or unknown one is refused', async () => {
  const oscPort = await freeUdpPort();
  const server = await startMarvolt({ env: { ...process.env, MARVOLT_OSC_PORT: String(oscPort) } });
  const osc = await oscSender(oscPort);
  const { display: stage, record: stageRecord } = await openRegistered(server, { name: 'Stage' });
  try {
    await stage.drain(50);
    const lobbyId = await offlineDisplay(server, stage, 'Lobby');
    const foyerId = await offlineDisplay(server, stage, 'Foyer');
    assert.deepEqual(await known(server), { connected: 1, known: 3 });

    const answer = await post(server, 'forget', { id: lobbyId });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    assert.deepEqual(answer.body.displays, { connected: 1, known: 2 });
    const [list] = await stage.next(1);
    assert.equal(list.event, 'clients');
    assert.deepEqual(
      list.data.map((r) => r.id),
      [stageRecord.id, foyerId],
    );
    for (const record of list.data) assert.deepEqual(Object.keys(record), recordKeys);

    // the OSC form, with the id as its argument
    await osc.send(oscMessage('/marvolt/forget', foyerId));
    const [viaOsc] = await stage.next(1);
    assert.equal(viaOsc.event, 'clients');
    assert.deepEqual(
      viaOsc.data.map((r) => r.id),
      [stageRecord.id],
    );

    const refused = [
      [{ id: stageRecord.id }, 409, /connected: only an offline display can be forgotten/],
      [{ id: lobbyId }, 400, /^id: no display has this id/],
      [{ id: 'NOSUCHDISPLAY' }, 400, /^id: no display has this id/],
      [{}, 400, /^id: missing/],
      [{ id: ['x'] }, 400, /^id: not a text/],
    ];
    for (const [body, status, error] of refused) {
      const result = await post(server, 'forget', body);
      assert.equal(result.status, status, JSON.stringify(body));
      assert.match(result.body.error, error, JSON.stringify(body));
    }
    assert.deepEqual(await known(server), { connected: 1, known: 1 });
    // Nothing was sent for the refusals: the next event is the resync asked for now.
    await post(server, 'sync', {});
    assert.deepEqual(await stage.nextEvents(1), ['time-sync']);
  } finally {
    osc.close();
    await stage.close();
    await server.stop();
  }
});
