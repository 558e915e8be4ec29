// Slow clients against the real binary: a display that stops reading while the others keep
// receiving on time, and requests trickled in byte by byte (slowloris), which the server
// ends when its time for reading a request has passed (30 s; lowered here, for tests only).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import net from 'node:net';
import { after, before, test } from 'node:test';

import { startMarvolt } from '../support/marvolt-process.mjs';
import { request } from '../support/raw-http.mjs';
import {
  assertSettledBack,
  isSanitized,
  nextOf,
  openFiles,
  rawChannel,
  registeredDisplay,
  rssKiB,
} from './hostile-support.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';

process.env.ASAN_OPTIONS = [process.env.ASAN_OPTIONS, 'quarantine_size_mb=16'].filter(Boolean).join(':');

const REQUEST_TIME_LIMIT_MS = 3000;
const KiB = 1024;

let server;
let pid;
let operator;
let watcher;
let baseline;
let rssSlackKiB;
let onTimeMs;

before(async () => {
  server = await startMarvolt({ env: { ...process.env, MARVOLT_TEST_LIMITS: `requestTime=${REQUEST_TIME_LIMIT_MS}` } });
  pid = server.process.pid;
  const sanitized = await isSanitized(pid);
  rssSlackKiB = sanitized ? 96 * KiB : 12 * KiB;
  // A server that waited on the stuck display would deliver nothing at all; this only allows
  // for a slow (sanitized) build on a busy machine.
  onTimeMs = sanitized ? 3000 : 1500;
  // Without compression: the large random schedules below would only cost time to deflate.
  operator = await registeredDisplay(server.port, 'operator', { perMessageDeflate: false });
  watcher = await registeredDisplay(server.port, 'watcher', { perMessageDeflate: false });
  operator.send('schedule_update', [randomBytes(256 * KiB).toString('base64')]);
  await nextOf(watcher, 'schedule');
  baseline = { files: await openFiles(pid), rss: await rssKiB(pid) };
});

after(async () => {
  await operator?.close();
  await watcher?.close();
  await server?.stop();
});

async function assertServerHolds(t) {
  assert.equal(server.process.exitCode, null, `server exited: ${server.stderr}`);
  assert.equal((await request(server.port, 'GET', '/no-such-page')).status, 404);
  const schedule = [`still here ${Date.now()}`];
  operator.send('schedule_update', schedule);
  assert.deepEqual((await nextOf(watcher, 'schedule')).data, schedule);
  await assertSettledBack(t, server, pid, baseline, rssSlackKiB);
}

test('a display that never reads holds little, and the others keep receiving on time', async (t) => {
  const stuck = await rawChannel(server.port);
  try {
    await withStuckDisplay(t, stuck);
  } finally {
    stuck.destroy();
  }
  await assertServerHolds(t);
});

async function withStuckDisplay(t, stuck) {
  stuck.send('init', { id: null, name: 'stuck' });
  await stuck.waitForMessages(5);
  stuck.socket.pause(); // reads nothing more: the kernel buffers fill, then the server's queue

  // 80 schedules of 256 KiB random text (20 MiB): far past what the kernel buffers hold.
  const latencies = [];
  const count = 80;
  for (let sent = 1; sent <= count; sent++) {
    const schedule = [`${sent}`, randomBytes(192 * KiB).toString('base64')];
    const start = Date.now();
    operator.send('schedule_update', schedule);
    const message = await nextOf(watcher, 'schedule');
    latencies.push(Date.now() - start);
    assert.equal(message.data[0], `${sent}`);
  }
  const slowest = Math.max(...latencies);
  assert.ok(slowest < onTimeMs, `a schedule took ${slowest} ms to reach the watcher`);
  const rssWhileStuck = await rssKiB(pid);
  assert.ok(
    rssWhileStuck <= baseline.rss + rssSlackKiB,
    `RSS ${rssWhileStuck} KiB with a stuck display, baseline ${baseline.rss} KiB`,
  );
  t.diagnostic(`${count} schedules past a stuck display: slowest delivery ${slowest} ms, RSS ${rssWhileStuck} KiB`);

  // Reading again, it catches up with the newest schedule.
  stuck.socket.resume();
  await waitFor(
    () => stuck.messages().some((m) => m.event === 'schedule' && m.data[0] === `${count}`),
    'the stuck display to get the newest schedule',
  );
}

test('requests trickled in byte by byte are ended at the time limit', async (t) => {
  const kinds = {
    'a request header': `GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ${'a'.repeat(200)}`,
    'a channel handshake': `GET /marvolt HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n${'X-Slow: b\r\n'.repeat(40)}`,
    'a request body': `POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n${'c'.repeat(4000)}`,
    'nothing at all': '',
  };
  const trickles = [];
  for (const [kind, text] of Object.entries(kinds)) {
    for (let copy = 0; copy < 5; copy++) {
      trickles.push(
        new Promise((resolve) => {
          const socket = net.connect({ port: server.port, host: '127.0.0.1' });
          const started = Date.now();
          let sentBytes = 0;
          // A body goes out with its headers at once; the rest comes one byte each 100 ms.
          const headEnd = text.indexOf('\r\n\r\n');
          if (headEnd >= 0) {
            socket.write(text.slice(0, headEnd + 4));
            sentBytes = headEnd + 4;
          }
          const timer = setInterval(() => {
            if (sentBytes < text.length) socket.write(text[sentBytes++]);
          }, 100);
          socket.on('error', () => {});
          socket.on('data', () => {});
          socket.on('close', () => {
            clearInterval(timer);
            resolve({ kind, after: Date.now() - started, sentBytes });
          });
        }),
      );
    }
  }
  // Meanwhile everybody else is served at once.
  let served = 0;
  const stillServing = (async () => {
    const deadline = Date.now() + REQUEST_TIME_LIMIT_MS - 500;
    while (Date.now() < deadline) {
      const start = Date.now();
      assert.equal((await request(server.port, 'GET', '/no-such-page')).status, 404);
      assert.ok(Date.now() - start < onTimeMs, 'a request was held up');
      served++;
      await sleep(100);
    }
  })();

  const ended = await Promise.all(trickles);
  await stillServing;
  for (const { kind, after, sentBytes } of ended) {
    assert.ok(
      after >= REQUEST_TIME_LIMIT_MS - 500 && after < REQUEST_TIME_LIMIT_MS + 3000,
      `${kind}: ended after ${after} ms, having sent ${sentBytes} bytes`,
    );
  }
  assert.ok(served > 10);
  await assertServerHolds(t);
});
