// The launcher window of the real program, on a private Xvfb display: what it shows, its button,
// its close request and the start-ups that must fail before the listener opens.
// Needs MARVOLT_BIN, SEND_CLOSE_REQUEST_BIN, and Xvfb, xdotool and ImageMagick on the PATH.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile as execFileCallback, spawn } from 'node:child_process';
import { chmod, copyFile, mkdir, readFile, realpath, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { freePort, makeTempFolder, removeFolder } from '../../support/marvolt-process.mjs';
import {
  drawnWindow,
  endedWithin,
  isBlack,
  isWhite,
  launcherWindowId,
  launcherWindows as windowsOn,
  logoDifference,
  pageStatus,
  readRgb,
  startXvfb,
  waitUntilServing,
} from '../../support/window-display.mjs';
import { waitFor } from '../../support/waiting.mjs';

const execFile = promisify(execFileCallback);
const marvoltBin = process.env.MARVOLT_BIN;
const sendCloseRequestBin = process.env.SEND_CLOSE_REQUEST_BIN;

let xvfb;
let display;
let workDir;

before(async () => {
  assert.ok(marvoltBin && sendCloseRequestBin, 'MARVOLT_BIN and SEND_CLOSE_REQUEST_BIN must be set');
  workDir = await makeTempFolder('marvolt-window-');
  ({ process: xvfb, display } = await startXvfb());
});

after(async () => {
  xvfb?.kill('SIGTERM');
  if (workDir) await removeFolder(workDir);
});

function startMarvolt({ bin = marvoltBin, port, env }) {
  const configPath = path.join(workDir, `marvolt-${port}.conf`);
  const child = spawn(bin, ['--port', String(port), '--config', configPath], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const run = { child, stdout: '', stderr: '', result: null };
  child.stdout.on('data', (chunk) => {
    run.stdout += chunk;
  });
  child.stderr.on('data', (chunk) => {
    run.stderr += chunk;
  });
  run.ended = new Promise((resolve) => {
    child.on('close', (code, signal) => {
      run.result = { code, signal };
      resolve(run.result);
    });
  });
  return run;
}

// The logo of the program under test: dist in the third ancestor of its real path.
async function realLogoFile() {
  return path.join(path.dirname(await realpath(marvoltBin)), '../../dist/logo.png');
}

function displayEnv(extra = {}) {
  return { ...process.env, DISPLAY: display, ...extra };
}

function stop(run) {
  if (!run.result) run.child.kill('SIGKILL');
}

const launcherWindows = () => windowsOn(displayEnv());

async function xdotool(...args) {
  await execFile('xdotool', args, { env: displayEnv() });
}

// A fake desktop opener that logs its arguments and how many sockets it inherited beyond its
// standard streams (which the test runner's pipes make sockets).
async function fakeOpener() {
  const binDir = path.join(workDir, 'opener-bin');
  const log = path.join(workDir, 'opener.log');
  await mkdir(binDir, { recursive: true });
  await writeFile(
    path.join(binDir, 'xdg-open'),
    `#!/bin/sh
sockets=0
for fd in /proc/$$/fd/*; do
  [ "\${fd##*/}" -gt 2 ] || continue
  case "$(readlink "$fd")" in socket:*) sockets=$((sockets + 1)) ;; esac
done
printf '%s\\t%s\\t%s\\n' "$#" "$1" "$sockets" >> "$OPENER_LOG"
`,
  );
  await chmod(path.join(binDir, 'xdg-open'), 0o755);
  const entries = async () =>
    (await readFile(log, 'utf8').catch(() => ''))
      .split('\n')
      .filter(Boolean)
      .map((line) => line.split('\t'));
  return { env: { PATH: `${binDir}:${process.env.PATH}`, OPENER_LOG: log }, entries };
}

test('the window shows the logo and the texts, keeps open on Escape and the button, ends on close', async () => {
  const port = await freePort();
  const opener = await fakeOpener();
  const run = startMarvolt({ port, env: displayEnv(opener.env) });
  try {
    await waitUntilServing(run, port);
    assert.equal(await pageStatus(port), 200);
    const windowId = await launcherWindowId(displayEnv());

    // Layout: the logo at its own size, 10 pixels from the left and centred from top to
    // bottom; white text on black to its right, inside the margins.
    const logo = await readRgb(await realLogoFile());
    const shotFile = path.join(workDir, 'launcher.png');
    const shot = await drawnWindow(windowId, shotFile, logo, displayEnv());
    if (process.env.MARVOLT_SCREENSHOT) await copyFile(shotFile, process.env.MARVOLT_SCREENSHOT);

    assert.ok(
      shot.width > shot.height && shot.width >= 300 && shot.height >= 100,
      `window size ${shot.width}x${shot.height}`,
    );
    assert.ok(
      shot.width > logo.width + 40 && shot.height >= logo.height + 20,
      `window ${shot.width}x${shot.height} cannot hold the logo ${logo.width}x${logo.height}`,
    );

    // Drawn over black, pixel for pixel: even a shift by one pixel differs by about 2.
    const logoTop = Math.floor((shot.height - logo.height) / 2);
    const meanDifference = logoDifference(shot, logo);
    assert.ok(meanDifference < 1, `the logo differs by ${meanDifference.toFixed(1)} per channel`);

    const inLogo = (x, y) => x >= 10 && x < 10 + logo.width && y >= logoTop && y < logoTop + logo.height;
    let black = 0;
    let white = 0;
    let outside = 0;
    const misplaced = [];
    for (let y = 0; y < shot.height; y++) {
      for (let x = 0; x < shot.width; x++) {
        if (inLogo(x, y)) continue;
        outside++;
        const pixel = shot.at(x, y);
        if (isBlack(pixel)) black++;
        if (!isWhite(pixel)) continue;
        white++;
        const inText = x >= 10 + logo.width + 20 && x < shot.width - 10 && y >= 10 && y < shot.height - 10;
        if (!inText && misplaced.length < 5) misplaced.push([x, y]);
      }
    }
    assert.ok(black / outside > 0.8, `only ${((100 * black) / outside).toFixed(1)}% black around the logo`);
    assert.ok(white > 500, `only ${white} white pixels of text`);
    assert.deepEqual(misplaced, [], 'white pixels outside the text frame');

    // Escape must not close the window (only the window manager's request does).
    await xdotool('windowfocus', '--sync', windowId);
    await xdotool('key', 'Escape');
    assert.equal(await endedWithin(run, 700), null, 'Escape ended the program');
    assert.deepEqual(await launcherWindows(), [windowId]);

    // Each press of "Open browser" (the focused button) runs the opener once with the page
    // address; the opener inherits no socket (neither the listener nor the display).
    await xdotool('key', 'space');
    await waitFor(async () => (await opener.entries()).length === 1, 'the first opener');
    await xdotool('key', 'space');
    const entries = await waitFor(async () => {
      const e = await opener.entries();
      return e.length === 2 && e;
    }, 'the second opener');
    const address = new RegExp(`^http://[A-Za-z0-9.-]+:${port}$`);
    for (const [argumentCount, argument, sockets] of entries) {
      assert.equal(argumentCount, '1');
      assert.match(argument, address);
      assert.equal(sockets, '0', 'the opener inherited sockets');
    }
    assert.equal(entries[0][1], entries[1][1]);
    assert.equal(run.result, null, 'the button ended the program');
    assert.deepEqual(await launcherWindows(), [windowId]);
    assert.equal(await pageStatus(port), 200);

    // The window manager's close request ends the program with status 0 and the listener.
    await execFile(sendCloseRequestBin, ['Marvolt'], { env: displayEnv() });
    assert.deepEqual(await endedWithin(run, 5000), { code: 0, signal: null }, run.stderr);
    assert.equal(await pageStatus(port), null, 'the port still answers after the close');
  } finally {
    stop(run);
  }
});

test('the interrupt ends the program with status 0 while the window is open', async () => {
  const port = await freePort();
  const run = startMarvolt({ port, env: displayEnv() });
  try {
    await waitUntilServing(run, port);
    await launcherWindowId(displayEnv());
    run.child.kill('SIGINT');
    assert.deepEqual(await endedWithin(run, 5000), { code: 0, signal: null });
    assert.equal(await pageStatus(port), null);
  } finally {
    stop(run);
  }
});

// A program copy in <tree>/build/bin, so that its resource folder is <tree>/dist; with the
// window module beside it unless withModule is false.
async function programInTree(name, logoContent, { withModule = true } = {}) {
  const tree = path.join(workDir, name);
  await mkdir(path.join(tree, 'build/bin'), { recursive: true });
  await mkdir(path.join(tree, 'dist/public'), { recursive: true });
  if (logoContent !== undefined) await writeFile(path.join(tree, 'dist/logo.png'), logoContent);
  const bin = path.join(tree, 'build/bin/marvolt');
  await copyFile(marvoltBin, bin);
  await chmod(bin, 0o755);
  if (withModule) {
    await copyFile(
      path.join(path.dirname(marvoltBin), 'marvolt-launcher.so'),
      path.join(tree, 'build/bin/marvolt-launcher.so'),
    );
  }
  return bin;
}

const failedStarts = [
  {
    name: 'no display',
    setup: async () => ({ bin: marvoltBin, env: { ...process.env, DISPLAY: '' } }),
    message: /display/i,
  },
  {
    name: 'an unknown display',
    setup: async () => ({ bin: marvoltBin, env: displayEnv({ DISPLAY: ':4093' }) }),
    message: /display/i,
  },
  {
    name: 'a missing logo',
    setup: async () => ({ bin: await programInTree('no-logo'), env: displayEnv() }),
    message: /logo\.png/,
  },
  {
    name: 'a logo that is not a PNG',
    setup: async () => ({ bin: await programInTree('text-logo', 'not an image\n'), env: displayEnv() }),
    message: /logo\.png/,
  },
  {
    name: 'a cut-off PNG logo',
    setup: async () => {
      const logo = await readFile(await realLogoFile());
      return { bin: await programInTree('cut-logo', logo.subarray(0, 100)), env: displayEnv() };
    },
    message: /logo\.png/,
  },
  {
    name: 'no window module beside the program',
    setup: async () => ({
      bin: await programInTree('no-module', await readFile(await realLogoFile()), { withModule: false }),
      env: displayEnv(),
    }),
    message: /window module: .*marvolt-launcher\.so/,
  },
];

for (const { name, setup, message } of failedStarts) {
  test(`start-up with ${name} fails with status 1 before the listener opens`, async () => {
    const port = await freePort();
    const { bin, env } = await setup();
    if (env.DISPLAY === '') delete env.DISPLAY;
    const run = startMarvolt({ bin, port, env });
    try {
      let answered = false;
      const deadline = Date.now() + 10000;
      while (!run.result && Date.now() < deadline) {
        if ((await pageStatus(port)) !== null) answered = true;
        await endedWithin(run, 50);
      }
      assert.deepEqual(run.result, { code: 1, signal: null }, run.stderr);
      assert.match(run.stderr, message);
      assert.equal(answered, false, 'the port answered');
      assert.equal(await pageStatus(port), null);
      assert.deepEqual(await launcherWindows(), []);
    } finally {
      stop(run);
    }
  });
}
