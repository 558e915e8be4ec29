// Soak run: many displays connect, register, exchange events and disconnect, over and over,
// for a long time, while the server's resident memory and open files are sampled. Not a test:
// it prints the curve and a summary for a person to judge (both should stay flat).
//
//   node bench/soak.mjs [--binary build-bench/bin/marvolt] [--displays 500] [--minutes 10]
//                       [--sample-seconds 15] [--lifetime 60-540] [--pause 1-5] [--act 3-10]
import { displayAddress } from './lib/displayAddress.mjs';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import WebSocket from 'ws';

import { memoryKiB } from './lib/procStats.mjs';
import { freePort, startServer, stopServer } from './lib/serverProcess.mjs';

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: 'build-bench/bin/marvolt' },
    displays: { type: 'string', default: '500' },
    minutes: { type: 'string', default: '10' },
    'sample-seconds': { type: 'string', default: '15' },
    lifetime: { type: 'string', default: '60-540' }, // seconds a display stays connected
    pause: { type: 'string', default: '1-5' }, // seconds before it comes back
    act: { type: 'string', default: '3-10' }, // seconds between a display's events
  },
});
const range = (text) => text.split('-').map(Number);
const between = ([low, high]) => low + Math.random() * (high - low);
const displays = Number(options.displays);
const durationMs = Number(options.minutes) * 60000;
const lifetime = range(options.lifetime);
const pause = range(options.pause);
const act = range(options.act);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const counts = { connects: 0, refused: 0, sent: 0, received: 0, bytes: 0, abrupt: 0, unexpectedCloses: 0 };
const knownIds = [];

function scheduleOf(size) {
  return Array.from({ length: size }, (_, i) => ({ title: `Item ${i}`, duration: 300 + i, notes: 'é'.repeat(i % 5) }));
}

/** One random event, the way an operator's or a display's page would send it. */
function randomEvent() {
  const roll = Math.random();
  const someId = knownIds[Math.floor(Math.random() * knownIds.length)] ?? null;
  if (roll < 0.3) return { event: 'schedule_update', data: scheduleOf(5 + Math.floor(Math.random() * 20)) };
  if (roll < 0.45)
    return { event: 'config_update', data: { warnTime: Math.floor(Math.random() * 10), scheduleOffset: 0 } };
  if (roll < 0.65)
    return { event: 'client_admin_update', data: { id: someId, name: `renamed ${Math.floor(Math.random() * 1000)}` } };
  if (roll < 0.75) return { event: 'client_identify', data: { id: someId } };
  if (roll < 0.85) return { event: 'time_sync', data: new Date(Date.now() + 1500).toISOString() };
  return { event: 'force_time_sync' };
}

/** One display slot: connects, registers with the id it kept, acts, leaves, comes back. */
async function runDisplay(index, port, deadline) {
  let id = null;
  await sleep(Math.random() * 10000); // the displays arrive over ten seconds
  while (Date.now() < deadline) {
    const socket = new WebSocket(`ws://127.0.0.1:${port}/marvolt`, {
      perMessageDeflate: index % 2 === 0,
      localAddress: displayAddress(index),
    });
    const opened = await new Promise((resolve) => {
      socket.once('open', () => resolve(true));
      socket.once('error', () => resolve(false));
    });
    if (!opened) {
      counts.refused++;
      await sleep(1000);
      continue;
    }
    counts.connects++;
    let closedByUs = false;
    const closed = new Promise((resolve) =>
      socket.once('close', (code) => {
        if (!closedByUs) counts.unexpectedCloses++;
        resolve(code);
      }),
    );
    socket.on('error', () => {});
    socket.on('message', (data) => {
      counts.received++;
      counts.bytes += data.length;
      if (id === null) {
        const message = JSON.parse(data.toString());
        if (message.event === 'client-settings') {
          id = message.data.id;
          knownIds.push(id);
        }
      }
    });
    socket.send(JSON.stringify({ event: 'init', data: { id, name: `display ${index}`, showClock: index % 3 === 0 } }));
    counts.sent++;

    const leaveAt = Math.min(deadline, Date.now() + between(lifetime) * 1000);
    while (Date.now() < leaveAt && socket.readyState === WebSocket.OPEN) {
      await sleep(Math.min(leaveAt - Date.now(), between(act) * 1000));
      if (Date.now() < leaveAt && socket.readyState === WebSocket.OPEN) {
        socket.send(JSON.stringify(randomEvent()));
        counts.sent++;
      }
    }
    closedByUs = true;
    if (Math.random() < 0.2) {
      counts.abrupt++;
      socket.terminate(); // gone without a close frame, as a closed laptop lid
    } else {
      socket.close();
    }
    await closed;
    await sleep(between(pause) * 1000);
  }
}

function openFiles(pid) {
  return fs.readdirSync(`/proc/${pid}/fd`).length;
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolt-soak-'));
const port = await freePort();
const binary = path.resolve(options.binary);
const server = await startServer(
  [binary, '--no-gui', '--port', String(port), '--config', path.join(folder, 'soak.conf')],
  0,
  port,
);
const start = Date.now();
const deadline = start + durationMs;

const samples = [];
function sample() {
  const { rss } = memoryKiB(server.pid);
  const row = { s: Math.round((Date.now() - start) / 1000), rssKiB: rss, fds: openFiles(server.pid), ...counts };
  samples.push(row);
  console.log(
    Object.entries(row)
      .map(([key, value]) => `${key}=${value}`)
      .join(' '),
  );
}

console.log(`soak: ${displays} displays for ${options.minutes} min against ${binary} (pid ${server.pid})`);
sample();
const sampler = setInterval(sample, Number(options['sample-seconds']) * 1000);
await Promise.all(Array.from({ length: displays }, (_, index) => runDisplay(index, port, deadline)));
await sleep(3000); // the last closes settle
clearInterval(sampler);
sample();

// The first sample after everyone has arrived is the fair start of the curve.
const settled = samples.find((row) => row.s >= 20) ?? samples[0];
const last = samples[samples.length - 1];
const underLoad =
  samples.filter((row) => (row.s + Number(options['sample-seconds'])) * 1000 <= durationMs).pop() ?? last;
const peak = samples.reduce((max, row) => (row.rssKiB > max.rssKiB ? row : max), samples[0]);
console.log(
  `SOAK ${JSON.stringify({
    displays,
    minutes: Number(options.minutes),
    rssKiB: {
      idle: samples[0].rssKiB,
      settled: settled.rssKiB,
      lastUnderLoad: underLoad.rssKiB,
      peak: peak.rssKiB,
      afterAllLeft: last.rssKiB,
    },
    fds: {
      idle: samples[0].fds,
      settled: settled.fds,
      lastUnderLoad: underLoad.fds,
      peak: Math.max(...samples.map((row) => row.fds)),
      afterAllLeft: last.fds,
    },
    counts,
  })}`,
);
await stopServer(server.child);
fs.rmSync(folder, { recursive: true, force: true });
