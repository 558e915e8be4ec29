// A page keeps a token of its own instead of the operator key: given for the key or an
// operator link's code, good across restarts under the same key, and nothing under another.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { showFolder, startMarvolt } from '../support/marvolt-process.mjs';
import { waitFor } from '../support/waiting.mjs';

const KEY = 'stage-crew-42';
const TOKEN = /^[A-Za-z0-9_-]{43}$/;

/** A display presenting query (an object of key, token, code) on server; resolves to it and
 *  its "access". */
async function openWith(t, server, query = {}) {
  const search = new URLSearchParams(query).toString();
  const display = await connectChannel(`${server.channelUrl}${search ? `?${search}` : ''}`);
  t.after(() => display.close());
  const [message] = await display.next(1);
  assert.equal(message.event, 'access');
  return { display, access: message.data };
}

/** Waits until the tokens' file holds count tokens (it is written off the event loop). */
async function tokensKept(config, count) {
  await waitFor(async () => {
    const text = await readFile(`${config}.page-tokens`, 'utf8').catch(() => '');
    return text.split('\n').filter((line) => /^[0-9a-f]{64}$/.test(line)).length === count;
  }, `${count} tokens in the file`);
}

async function post(server, authorization) {
  const response = await fetch(`${server.url}/api/v1/blackout`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(authorization ? { authorization } : {}) },
    body: '{"on": true}',
  });
  return response.status;
}

test('a token for the key outlives a restart under the same key and counts for nothing under another', async (t) => {
  const { folder, start } = await showFolder(t);
  const config = path.join(folder, 'marvolt.conf');
  let server = await start({ MARVOLT_OPERATOR_KEY: KEY });
  const { access } = await openWith(t, server, { key: KEY });
  assert.equal(access.operator, true);
  assert.match(access.token, TOKEN);
  const token = access.token;
  await tokensKept(config, 1);
  const kept = await readFile(`${config}.page-tokens`, 'utf8');
  assert.ok(!kept.includes(token) && !kept.includes(KEY), 'digests and a hash only');

  // The token works over the control API too; a wrong one does not.
  assert.equal(await post(server, `Bearer ${token}`), 200);
  assert.equal(await post(server, `Bearer ${token.slice(1)}x`), 401);

  await server.kill();
  server = await start({ MARVOLT_OPERATOR_KEY: KEY });
  const back = await openWith(t, server, { token });
  assert.deepEqual(back.access, { operator: true, keySet: true, fixed: true, problem: null });

  await server.kill();
  server = await start({ MARVOLT_OPERATOR_KEY: 'another-key-9' });
  const after = await openWith(t, server, { token });
  assert.deepEqual(after.access, { operator: false, keySet: true, fixed: true, problem: 'expired' });
  assert.equal(await post(server, `Bearer ${token}`), 401);
});

test("wrong tokens and codes hold back no one's key", async (t) => {
  const server = await startMarvolt({
    env: { ...process.env, MARVOLT_OPERATOR_KEY: KEY, MARVOLT_TEST_LIMITS: 'wrongKeys=2' },
  });
  t.after(() => server.stop());
  for (let i = 0; i < 20; i++) {
    const { access } = await openWith(t, server, i % 2 ? { token: `forged-${i}` } : { code: `forged-${i}` });
    assert.equal(access.problem, 'expired');
  }
  const { access } = await openWith(t, server, { key: KEY });
  assert.equal(access.operator, true);
});

test("an operator's page gets link codes; a code opens an operator's page once or many times", async (t) => {
  const server = await startMarvolt({ env: { ...process.env, MARVOLT_OPERATOR_KEY: KEY } });
  t.after(() => server.stop());
  const viewer = await openWith(t, server);
  viewer.display.send('link_code', null);
  const operator = await openWith(t, server, { key: KEY });
  operator.display.send('link_code', null);
  const [answer] = await operator.display.next(1);
  assert.equal(answer.event, 'link-code');
  assert.match(answer.data.code, /^[A-Za-z0-9_-]{22}$/);
  assert.equal(answer.data.expiresInMs, 600000);
  assert.deepEqual(await viewer.display.drain(200), [], 'a viewer gets no code');

  const tokens = new Set();
  for (let i = 0; i < 2; i++) {
    const opened = await openWith(t, server, { code: answer.data.code });
    assert.equal(opened.access.operator, true);
    assert.match(opened.access.token, TOKEN);
    tokens.add(opened.access.token);
  }
  assert.equal(tokens.size, 2, 'a token for each page');
});

test('a kept key presented after a restart is checked off the loop, and what the page sent meanwhile counts', async (t) => {
  const { folder, start } = await showFolder(t);
  const config = path.join(folder, 'marvolt.conf');
  // Two slow checks a minute from all addresses: a kept key's first check takes one.
  const limits = { MARVOLT_TEST_LIMITS: 'slowKeyChecks=2' };
  let server = await start(limits);
  const desk = await connectChannel(server.channelUrl);
  t.after(() => desk.close());
  desk.send('operator_key', { key: 'front-of-house' });
  await desk.until('access');
  await server.kill();
  server = await start(limits);

  // The kept key has not matched on this run yet: its check hashes, off the event loop, while
  // the page's first messages wait for the answer.
  const page = await connectChannel(`${server.channelUrl}?key=front-of-house`);
  t.after(() => page.close());
  page.send('init', { name: 'Desk' });
  page.send('config_update', { warnTime: 3 });
  const messages = await page.until('config');
  assert.equal(messages[0].event, 'access');
  assert.equal(messages[0].data.operator, true);
  await waitFor(
    async () => JSON.parse(await readFile(config, 'utf8').catch(() => '{}')).warnTime === 3,
    "the page's change, taken as an operator's",
  );
  // Over HTTP the same.
  assert.equal(await post(server, 'Bearer front-of-house'), 200);
  assert.equal(await post(server, 'Bearer front-of-housf'), 401);

  // Once it has matched, a key is checked at once: wrong keys from many addresses, past the
  // slow checks' budget, hold back no one with the right key.
  for (let i = 2; i < 8; i++) {
    const guess = await connectChannel(`${server.channelUrl}?key=guess-${i}`, { localAddress: `127.0.0.${i}` });
    t.after(() => guess.close());
    assert.equal((await guess.next(1))[0].data.problem, 'wrong-key', `guess from 127.0.0.${i}`);
  }
  const again = await connectChannel(`${server.channelUrl}?key=front-of-house`, { localAddress: '127.0.0.9' });
  t.after(() => again.close());
  assert.equal((await again.next(1))[0].data.operator, true);
});
