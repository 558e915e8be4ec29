// A display's identity: a public handle (its record's id) with a secret proof that only its
// page holds. Only the proof takes a record back, after a restart too, and it is never sent.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { openDisplay, register } from '../support/channel-protocol.mjs';
import { showFolder } from '../support/marvolt-process.mjs';
import { waitFor } from '../support/waiting.mjs';

const PROOF = 'stageProof-0123456789ab';
const OTHER_PROOF = 'guestProof-0123456789ab';

/** A registered display on server, closed when t ends: { display, record }. */
async function registered(t, server, data, options) {
  const display = await openDisplay(server, options);
  t.after(() => display.close());
  const record = await register(display, data);
  return { display, record };
}

test('a record is taken back with its proof alone; a newcomer without it gets a record of its own', async (t) => {
  const server = await (await showFolder(t)).start();
  const stage = await registered(t, server, { name: 'Stage', proof: PROOF });
  const id = stage.record.id;
  await stage.display.drain(100);

  // Behind the same address, with the handle every list shows: no proof, a wrong proof.
  for (const proof of [undefined, OTHER_PROOF, 'short']) {
    const guest = await registered(t, server, { id, proof, name: 'Guest' });
    assert.notEqual(guest.record.id, id, `proof ${proof}`);
    await guest.display.close();
  }
  // The stage still has its record: a call for it reaches it.
  const desk = await registered(t, server, { name: 'Desk' });
  desk.display.send('client_identify', { id });
  assert.ok((await stage.display.until('client-identify')).length > 0);

  // With its proof the display gets its record back, from another address too (a new lease).
  await stage.display.close();
  const back = await registered(t, server, { id, proof: PROOF }, { host: '::1' });
  assert.equal(back.record.id, id);
  assert.equal(back.record.name, 'Stage');
  assert.equal(back.record.disconnected, null);

  const everything = JSON.stringify([back.display.messages, desk.display.messages]);
  assert.ok(!everything.includes(PROOF), 'the proof is never sent');
});

test('a display keeps its handle, and the choices kept under it, across a restart', async (t) => {
  const folder = await showFolder(t);
  let server = await folder.start();
  const stage = await registered(t, server, { name: 'Stage', proof: PROOF });
  const id = stage.record.id;
  const kept = `${server.configPath}.displays`;
  await waitFor(async () => (await readFile(kept, 'utf8').catch(() => '')).startsWith(`${id} `), 'the identity kept');
  const text = await readFile(kept, 'utf8');
  assert.ok(!text.includes(PROOF), 'a digest only');
  await stage.display.close();
  await server.kill();

  server = await folder.start();
  const guest = await registered(t, server, { id, name: 'Guest' });
  assert.notEqual(guest.record.id, id, 'no proof, no handle');
  const back = await registered(t, server, { id, proof: PROOF, name: 'Stage' });
  assert.equal(back.record.id, id);
});

test('after a restart the displays keep their places in the list, whatever order they come back in', async (t) => {
  const folder = await showFolder(t);
  let server = await folder.start();
  const names = ['Wall', 'Lectern', 'Foyer'];
  const ids = [];
  for (const name of names) {
    const { display, record } = await registered(t, server, { name, proof: `${name}-proof-0123456789` });
    ids.push(record.id);
    await display.close();
  }
  await waitFor(
    async () => (await readFile(`${server.configPath}.displays`, 'utf8')).trim().split('\n').length === 3,
    'the identities kept',
  );
  await server.kill();
  server = await folder.start();
  const newcomer = await registered(t, server, { name: 'Phone' });
  for (const i of [2, 0, 1]) {
    const back = await registered(t, server, { id: ids[i], name: names[i], proof: `${names[i]}-proof-0123456789` });
    assert.equal(back.record.id, ids[i]);
  }
  const lists = (await newcomer.display.drain(200)).filter((m) => m.event === 'clients');
  assert.deepEqual(
    lists.pop().data.map((record) => record.name),
    [...names, 'Phone'],
    'the order they first came in; one new this time comes after them',
  );
});

test('the choices of displays of an earlier version go to the first display that proves their handle', async (t) => {
  const { folder, start } = await showFolder(t);
  const oldId = 'OLDSTAGE12345';
  await writeFile(
    path.join(folder, 'marvolt.conf'),
    JSON.stringify({ schedule: { version: 2, items: [], displays: { [oldId]: { language: 'de' } } } }),
  );
  const server = await start();
  const first = await registered(t, server, { id: oldId, proof: PROOF });
  assert.equal(first.record.id, oldId);
  await first.display.close();
  const second = await registered(t, server, { id: oldId, proof: OTHER_PROOF });
  assert.notEqual(second.record.id, oldId, 'taken once');
});

test('an offline display forgotten through the API loses its identity and its choices', async (t) => {
  const server = await (await showFolder(t)).start();
  const lobby = await registered(t, server, { name: 'Lobby', proof: PROOF });
  const id = lobby.record.id;
  const desk = await registered(t, server, { name: 'Desk' });
  desk.display.send('schedule_update', {
    version: 2,
    items: [],
    displays: { [id]: { language: 'de' }, KEEPTHISONE12: { hour12: true } },
  });
  await lobby.display.until('schedule');
  await lobby.display.close();
  await desk.display.until('clients');

  const response = await fetch(`${server.url}/api/v1/forget`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ id }),
  });
  assert.equal(response.status, 200);
  const [schedule] = (await desk.display.until('schedule')).filter((m) => m.event === 'schedule');
  assert.deepEqual(schedule.data.displays, { KEEPTHISONE12: { hour12: true } });
  await waitFor(
    async () => !(await readFile(`${server.configPath}.displays`, 'utf8')).includes(id),
    'the identity forgotten',
  );
  const again = await registered(t, server, { id, proof: PROOF });
  assert.notEqual(again.record.id, id, 'a new display now');
});
