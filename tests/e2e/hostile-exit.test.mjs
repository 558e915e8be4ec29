// After hostile and ordinary traffic, with connections still open, the server stops cleanly
// when its launcher window is closed (the one way it exits through main). In the sanitized
// build that exit runs the leak check: a connection, session or record that was never freed
// ends the process with an abort instead of status 0.
// Needs Xvfb and the send_close_request helper built beside the binary.
import assert from 'node:assert/strict';
import { execFile as execFileCallback, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { freePort, makeTempFolder, marvoltBinary, removeFolder } from '../support/marvolt-process.mjs';
import { clientFrame, nextOf, rawChannel, registeredDisplay } from './hostile-support.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';
import { startXvfb } from '../support/window-display.mjs';

const execFile = promisify(execFileCallback);
const here = path.dirname(fileURLToPath(import.meta.url));
const sendCloseRequest = path.join(path.dirname(marvoltBinary()), 'send_close_request');
// The window toolkit's font caches are never freed; that is the library's, not ours.
const suppressions = path.join(here, '..', 'app', 'window', 'lsan.supp');

let xvfb;
let folder;

before(async () => {
  folder = await makeTempFolder('marvolt-exit-');
  xvfb = await startXvfb();
});

after(async () => {
  xvfb?.process.kill('SIGTERM');
  await removeFolder(folder);
});

test('the server exits cleanly, with nothing leaked, after hostile traffic', {
  skip: !existsSync(sendCloseRequest) && 'send_close_request is not built',
  timeout: 120000,
}, async () => {
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    LSAN_OPTIONS: [process.env.LSAN_OPTIONS, `suppressions=${suppressions}`].filter(Boolean).join(':'),
  };
  const child = spawn(marvoltBinary(), ['--port', String(port), '--config', path.join(folder, 'marvolt.conf')], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const ended = new Promise((resolve) => child.once('close', (code, signal) => resolve({ code, signal })));
  try {
    await waitFor(
      () =>
        new Promise((resolve) => {
          const socket = net.connect({ port, host: '127.0.0.1' });
          socket.once('connect', () => {
            socket.destroy();
            resolve(true);
          });
          socket.once('error', () => resolve(false));
        }),
      'the server to listen',
    );

    const operator = await registeredDisplay(port, 'operator');
    const watcher = await registeredDisplay(port, 'watcher', { perMessageDeflate: false });
    operator.send('config_update', { warnTime: 3 });
    operator.send('time_sync', new Date().toISOString());
    operator.send('schedule_update', [{ title: 'Opening' }]);
    await nextOf(watcher, 'schedule');

    // Broken frames, an oversized message, a deflate bomb.
    for (const bytes of [clientFrame(1, '{}', { mask: false }), clientFrame(1, Buffer.alloc(1024 * 1024 + 1, 0x20))]) {
      const channel = await rawChannel(port);
      channel.write(bytes);
      await channel.waitForEnd();
    }
    const bomb = await connectChannel(port);
    bomb.sendRaw(`"${' '.repeat(4 * 1024 * 1024)}"`);
    await bomb.closed;

    // A stuck display with a backlog, dropped by its peer.
    const stuck = await rawChannel(port);
    stuck.send('init', { id: null, name: 'stuck' });
    await stuck.waitForMessages(5);
    stuck.socket.pause();
    for (let i = 0; i < 24; i++) {
      operator.send('schedule_update', [randomBytes(192 * 1024).toString('base64')]);
      await nextOf(watcher, 'schedule');
    }
    stuck.destroy();

    // Registrations that leave without a close frame, half requests, dropped channels.
    for (let i = 0; i < 50; i++) {
      const display = await registeredDisplay(port, `passing ${i}`);
      display.socket.terminate();
      const socket = net.connect({ port, host: '127.0.0.1' });
      socket.on('error', () => {});
      socket.write('GET / HTTP/1.1\r\nHost: x\r\n');
      socket.destroy();
      (await rawChannel(port)).destroy();
    }
    operator.send('force_time_sync');
    await nextOf(watcher, 'time-sync');

    // Closed with the operator, the watcher and a half-open request still connected.
    const lingering = net.connect({ port, host: '127.0.0.1' });
    lingering.on('error', () => {});
    lingering.write('GET / HTTP/1.1\r\n');
    await sleep(200);
    await waitFor(
      async () => {
        await execFile(sendCloseRequest, ['Marvolt'], { env }).catch(() => {});
        return Promise.race([ended, sleep(500).then(() => null)]);
      },
      'the window to close',
      { timeoutMs: 30000 },
    );
    assert.deepEqual(await ended, { code: 0, signal: null }, stderr);
    assert.doesNotMatch(stderr, /Sanitizer|runtime error/);
    lingering.destroy();
    await operator.close();
    await watcher.close();
  } finally {
    child.kill('SIGKILL');
  }
});
