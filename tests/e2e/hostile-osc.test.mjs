// OSC as a reflector, against the real binary: a packet's sender address can be forged, so the
// answers to /marvolt/state stay small whatever the title and few whoever asks.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { startWithSettings } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscArguments, oscMessage, oscSender } from '../support/osc.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';

const hhmm = (ms) => new Date(ms).toISOString().slice(11, 16);

/** A server whose running item has title, OSC on, stopped after test t; and a sender to it. */
async function oscShow(t, title) {
  const start = hhmm(Date.now() - 60000);
  const oscPort = await freeUdpPort();
  const { server } = await startWithSettings(
    t,
    { schedule: { timeZone: 'UTC', items: [{ title, start, duration: 30 }] } },
    { env: { MARVOLT_OSC_PORT: String(oscPort) } },
  );
  const osc = await oscSender(oscPort);
  t.after(() => osc.close());
  return { server, osc, oscPort };
}

test('an answer to /marvolt/state carries at most 64 bytes of the title, cut between characters', async (t) => {
  const title = 'Zoë Müller '.repeat(6000);
  const { osc } = await oscShow(t, title);
  const request = oscMessage('/marvolt/state');
  await osc.send(request);
  const answer = await osc.reply();
  const { address, args } = oscArguments(answer);
  assert.equal(address, '/marvolt/state');
  assert.ok(Buffer.byteLength(args[1]) <= 64, `${Buffer.byteLength(args[1])} bytes of title`);
  assert.ok(title.startsWith(args[1]) && args[1].length > 50, JSON.stringify(args[1]));
  assert.ok(answer.length <= 8 * request.length, `${answer.length} bytes answer ${request.length}`);
});

test('answers to /marvolt/state keep within their budget, from all senders together', async (t) => {
  const { server, osc, oscPort } = await oscShow(t, 'Keynote');
  const other = await oscSender(oscPort);
  t.after(() => other.close());
  const started = Date.now();
  for (let i = 0; i < 200; i++) await (i % 2 ? other : osc).send(oscMessage('/marvolt/state'));
  const state = await waitFor(async () => {
    const s = await (await fetch(`${server.url}/api/v1/state`)).json();
    return s.osc.received >= 200 ? s : null;
  }, 'the 200 requests taken in');
  await sleep(200);
  const seconds = (Date.now() - started) / 1000;
  const answered = osc.received + other.received;
  // A burst of 40, then 20 a second.
  assert.ok(answered >= 40, `${answered} answered`);
  assert.ok(answered <= 40 + Math.ceil(20 * seconds) + 1, `${answered} answered in ${seconds} s`);
  assert.equal(state.osc.refused, 200 - answered);
});
