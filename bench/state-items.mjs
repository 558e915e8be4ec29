// What one GET /api/v1/state costs the server at 3, 300 and 3,000 items: the server's CPU per
// answer (from /proc) and the round trip, over sequential keep-alive requests. Not a test: it
// prints figures for a person to judge.
//
//   node bench/state-items.mjs [--binary build-bench/bin/marvolt] [--requests 3000] [--items 3,300,3000]
import { readFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { makeTempFolder, removeFolder, startMarvolt } from '../tests/support/marvolt-process.mjs';

const { values } = parseArgs({
  options: {
    binary: { type: 'string', default: 'build-bench/bin/marvolt' },
    requests: { type: 'string', default: '3000' },
    items: { type: 'string', default: '3,300,3000' },
  },
});
const requests = Number(values.requests);
const pad = (n) => String(n).padStart(2, '0');

/** A schedule of count one-minute items from 08:00, UTC. */
function scheduleOf(count) {
  const items = Array.from({ length: count }, (_, i) => ({
    id: `i${i}`,
    title: `Item ${i} of the day`,
    speaker: 'A speaker',
    start: `${pad((8 + Math.floor(i / 60)) % 24)}:${pad(i % 60)}`,
    duration: 1,
  }));
  return { version: 2, timeZone: 'UTC', items };
}

/** The process's user and system CPU time in ms. */
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
}

for (const count of values.items.split(',').map(Number)) {
  const folder = await makeTempFolder('marvolt-bench-');
  const config = path.join(folder, 'marvolt.conf');
  await writeFile(config, JSON.stringify({ schedule: scheduleOf(count) }));
  const server = await startMarvolt({ bin: values.binary, config });
  const url = `${server.url}/api/v1/state`;
  for (let i = 0; i < 100; i++) await (await fetch(url)).text();
  const cpuBefore = cpuMs(server.process.pid);
  const started = performance.now();
  for (let i = 0; i < requests; i++) await (await fetch(url)).text();
  const wall = performance.now() - started;
  const cpu = cpuMs(server.process.pid) - cpuBefore;
  console.log(
    `${String(count).padStart(5)} items: ${((cpu / requests) * 1000).toFixed(0).padStart(5)} µs server CPU per answer,` +
      ` ${(wall / requests).toFixed(3)} ms round trip`,
  );
  await server.stop();
  await removeFolder(folder);
}
