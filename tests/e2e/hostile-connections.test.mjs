// Holding connections, against the real binary: one address (an IPv6 /64 counting as one) gets
// a bounded number of connections, others still get theirs, and a channel connection that
// never sends init is let go; one that sends an init without data stays.
import assert from 'node:assert/strict';
import http from 'node:http';
import { test } from 'node:test';

import { openDisplay, register } from '../support/channel-protocol.mjs';
import { startWithSettings } from '../support/marvolt-process.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';

/** A server with its limits lowered (MARVOLT_TEST_LIMITS), stopped after test t. */
async function startWith(t, testLimits) {
  const { server } = await startWithSettings(t, {}, { env: { MARVOLT_TEST_LIMITS: testLimits } });
  return server;
}

/** Opens a channel connection from the loopback address from, closed after test t. */
async function opened(t, server, from = '127.0.0.1') {
  const display = await openDisplay(server, { localAddress: from });
  t.after(() => display.close());
  return display;
}

/** The status of GET path from the loopback address from; rejects when the connection is cut. */
function statusFrom(server, from, path) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port: server.port, path, localAddress: from, timeout: 2000 });
    request.once('response', (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.once('timeout', () => request.destroy(new Error('no answer')));
    request.once('error', reject);
  });
}

test('past its connections one address is refused at once, and other addresses are not', async (t) => {
  const server = await startWith(t, 'connectionsPerAddress=20');
  const held = [];
  for (let i = 0; i < 20; i++) held.push(await opened(t, server));
  await assert.rejects(openDisplay(server), 'the 21st connection from 127.0.0.1');
  await assert.rejects(statusFrom(server, '127.0.0.1', '/api/v1/time'), 'nor HTTP from it');

  // Another address of the loopback network is another device.
  const other = await opened(t, server, '127.0.0.2');
  await register(other, { name: 'stage' });
  assert.equal(await statusFrom(server, '127.0.0.2', '/api/v1/time'), 200);

  // A connection that ends gives its place back.
  await Promise.all(held.slice(0, 5).map((display) => display.close()));
  await waitFor(async () => {
    try {
      const again = await openDisplay(server);
      t.after(() => again.close());
      return true;
    } catch {
      return false;
    }
  }, 'a place again for 127.0.0.1');
});

test('a channel connection that sends no init is let go; an init without data keeps it', async (t) => {
  const server = await startWith(t, 'initTime=500');
  const silent = await opened(t, server);
  const quiet = await opened(t, server);
  quiet.send('init', null);
  const { code } = await Promise.race([silent.closed, sleep(5000).then(() => ({ code: 'still open' }))]);
  assert.notEqual(code, 'still open');
  await sleep(500);
  assert.equal(quiet.isClosed, undefined, 'the connection that sent init stays');
  const state = await (await fetch(`${server.url}/api/v1/state`)).json();
  assert.equal(state.displays.connected, 0, 'an init without data makes no record');
});
