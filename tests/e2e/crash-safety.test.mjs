// Crash safety against the real binary: while a display sends schedule_update in a tight loop
// with growing schedules, the server is killed with SIGKILL at random moments. After every
// kill the settings file parses, is pure ASCII, keeps the other settings, and holds one of the
// schedules sent, no older than the last one another display was told of; the restarted
// server serves that schedule.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { makeTempFolder, removeFolder, startMarvolt } from '../support/marvolt-process.mjs';
import { nextOf } from './hostile-support.mjs';
import { sleep } from '../support/waiting.mjs';

const KILLS = 50;

/** The schedule of update number n: it grows with n (wrapping at 300 items), and its text
 *  needs escaping in the file. */
function scheduleOf(n) {
  return Array.from({ length: (n % 300) + 1 }, (_, i) => ({
    update: n,
    title: `Item ${i} of ${n}: Café « ${'x'.repeat(i % 40)} » 🎤`,
    duration: (i + 1) * 60.5,
    start: i === 0 ? null : `2026-06-15T${String(9 + (i % 12)).padStart(2, '0')}:00:00.000Z`,
  }));
}

let folder;
let configPath;

before(async () => {
  folder = await makeTempFolder('marvolt-crash-');
  configPath = path.join(folder, 'marvolt.conf');
});

after(async () => {
  await removeFolder(folder);
});

/** Registers a display; resolves to it and the "config" it was sent. */
async function register(port, name) {
  const display = await connectChannel(port);
  display.send('init', { id: null, name });
  const config = await nextOf(display, 'config');
  return { display, config: config.data };
}

test(`the settings file survives ${KILLS} kills during schedule updates`, { timeout: 180000 }, async () => {
  let next = 1; // the number of the next update; schedules grow with it
  let expected = []; // what the file must hold at the next start
  let warnTime;
  const stats = []; // updates stored per run

  for (let kill = 0; kill < KILLS; kill++) {
    const server = await startMarvolt({ config: configPath });
    try {
      // The restarted server serves what the file held.
      const sender = await register(server.port, 'operator');
      assert.deepEqual(sender.config.schedule, expected, `after kill ${kill}: the schedule served`);
      if (kill === 0) {
        warnTime = 7;
        sender.display.send('config_update', { warnTime });
        await nextOf(sender.display, 'config');
      }
      const observer = await register(server.port, 'observer');
      assert.equal(observer.config.warnTime, warnTime);

      // Updates as fast as the socket takes them, until the kill at a random moment.
      const first = next;
      const killAt = Date.now() + 30 + Math.random() * 300;
      while (Date.now() < killAt) {
        sender.display.send('schedule_update', scheduleOf(next));
        next++;
        if (sender.display.socket.bufferedAmount > 256 * 1024) await sleep(1);
        else if (next % 20 === 0) await sleep(0);
      }
      await server.kill('SIGKILL');
      const last = next - 1;

      // The newest schedule that the observer heard of was stored before it went out.
      const heard = observer.display.messages.filter((m) => m.event === 'schedule').map((m) => m.data[0].update);
      const lastHeard = Math.max(0, ...heard);

      const text = await readFile(configPath, 'latin1');
      // biome-ignore lint/suspicious/noControlCharactersInRegex: every ASCII character is allowed
      assert.match(text, /^[\x00-\x7f]*$/, 'the file is pure ASCII');
      const stored = JSON.parse(text);
      assert.deepEqual(Object.keys(stored), [
        'ignoreDisconnectAfter',
        'timeOffset',
        'schedule',
        'scheduleOffset',
        'warnTime',
        'version',
      ]);
      assert.equal(stored.warnTime, warnTime);
      const schedule = stored.schedule;
      const n = schedule[0]?.update;
      if (n === undefined || n < first) {
        assert.deepEqual(schedule, expected, `after kill ${kill}: no update stored, the schedule is unchanged`);
        assert.equal(lastHeard, 0, `after kill ${kill}: update ${lastHeard} went out but was not stored`);
      } else {
        assert.ok(n <= last, `after kill ${kill}: update ${n} was never sent`);
        assert.deepEqual(schedule, scheduleOf(n), `after kill ${kill}: schedule ${n} is whole`);
        assert.ok(n >= lastHeard, `after kill ${kill}: stored update ${n}, but ${lastHeard} went out`);
      }
      stats.push(n === undefined || n < first ? 0 : n - first + 1);
      expected = schedule;
    } finally {
      await server.stop();
    }
  }

  // A kill during a save leaves its temporary file behind; the next start clears it away.
  const leftovers = (await readdir(folder)).filter((name) => name !== 'marvolt.conf');
  const server = await startMarvolt({ config: configPath });
  await server.stop();
  assert.deepEqual(await readdir(folder), ['marvolt.conf']);
  console.log(
    `${KILLS} kills survived; ${next - 1} updates sent; runs that stored none: ` +
      `${stats.filter((count) => count === 0).length}; temporary files after the last kill: ${leftovers.length}`,
  );
});
