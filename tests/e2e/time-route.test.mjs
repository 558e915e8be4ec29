// GET /api/v1/time: the shared time for displays that time the round trip themselves.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { makeTempFolder, removeFolder, startMarvolt } from '../support/marvolt-process.mjs';
import { request } from '../support/raw-http.mjs';

const OFFSET_MS = 90000;
let folder;
let server;

before(async () => {
  folder = await makeTempFolder('marvolt-time-');
  const config = path.join(folder, 'marvolt.conf');
  await writeFile(config, JSON.stringify({ timeOffset: OFFSET_MS }));
  server = await startMarvolt({ config });
});

after(async () => {
  await server?.stop();
  await removeFolder(folder);
});

/** The shared time the route gives, with the host's clock read just before and after. */
async function sharedTime(target = '/api/v1/time') {
  const sent = Date.now();
  const answer = await request(server.port, 'GET', target);
  const received = Date.now();
  assert.equal(answer.status, 200);
  assert.equal(answer.headers['content-type'], 'application/json');
  assert.equal(answer.headers['cache-control'], 'no-store');
  const text = answer.body.toString('utf8');
  assert.match(text, /^\{"now":-?\d+\.\d{3}\}$/);
  return { now: JSON.parse(text).now, sent, received };
}

test('answers the server clock plus the offset, in ms with the microseconds', async () => {
  for (const target of ['/api/v1/time', '/api/v1/time?cache=1']) {
    const { now, sent, received } = await sharedTime(target);
    // The server reads the same clock as this process, between the two readings.
    assert.ok(
      now >= sent + OFFSET_MS - 1 && now <= received + OFFSET_MS + 1,
      `${now} outside ${sent}..${received} + offset`,
    );
  }
});

test('follows the shared clock when a display sets it', async () => {
  const guest = await connectChannel(server.port);
  const display = await connectChannel(server.port);
  display.send('init', { id: null });
  await display.drain();
  guest.send('time_sync', new Date(Date.now() - 5000).toISOString());
  const [sync] = await display.next(1);
  assert.equal(sync.event, 'time-sync');
  const { now, sent, received } = await sharedTime();
  assert.ok(now >= sent - 5300 && now <= received - 4700, `${now} not 5 s behind ${sent}..${received}`);
  await guest.close();
  await display.close();
});

test('other methods and paths', async () => {
  const head = await request(server.port, 'HEAD', '/api/v1/time');
  assert.equal(head.status, 200);
  assert.equal(head.headers['cache-control'], 'no-store');
  assert.ok(Number(head.headers['content-length']) > 10);
  assert.equal(head.body.length, 0);

  const post = await request(server.port, 'POST', '/api/v1/time');
  assert.equal(post.status, 405);
  assert.equal(post.headers.allow, 'GET, HEAD');

  for (const target of ['/api/v1/time/', '/api/v1/Time', '/api/v1']) {
    assert.equal((await request(server.port, 'GET', target)).status, 404, target);
  }
});
