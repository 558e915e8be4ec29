// The Windows program's launcher window under Wine, on a private Xvfb display: it shows the logo
// and the texts, and the close request (as a window manager sends it) ends the program with
// status 0, as does the interrupt (Ctrl+C). Needs MARVOLT_BIN (the program under Wine),
// SEND_CLOSE_REQUEST_BIN, WINESERVER, Xvfb, xdotool and ImageMagick; MARVOLT_SCREENSHOT, if
// set, receives the window's picture.
//
// Wine binds its desktop to the display its server first saw: the test needs a Wine prefix of
// its own (WINEPREFIX), whose server it ends before and after, so that the display is this
// test's Xvfb. A fresh prefix is made on the first start, which takes a while.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile as execFileCallback, spawn } from 'node:child_process';
import { copyFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { freePort, makeTempFolder, removeFolder } from '../support/marvolt-process.mjs';

const execFile = promisify(execFileCallback);
const marvoltBin = process.env.MARVOLT_BIN;
const sendCloseRequestBin = process.env.SEND_CLOSE_REQUEST_BIN;
const logoFile = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../dist/logo.png');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let xvfb;
let display;
let workDir;

const endWineServer = () => execFile(process.env.WINESERVER, ['-k'], { timeout: 10000 }).catch(() => {});

before(async () => {
  assert.ok(marvoltBin && sendCloseRequestBin && process.env.WINESERVER,
    'MARVOLT_BIN, SEND_CLOSE_REQUEST_BIN and WINESERVER must be set');
  await endWineServer();
  workDir = await makeTempFolder('marvolt-win-window-');
  ({ process: xvfb, display } = await startXvfb());
});

after(async () => {
  await endWineServer();
  xvfb?.kill('SIGTERM');
  if (workDir) await removeFolder(workDir);
});

// Xvfb picks a free display number itself and writes it on fd 3 once it accepts clients.
function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x800x24'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let number = '';
    child.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.includes('\n')) resolve({ process: child, display: `:${number.trim()}` });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

const displayEnv = () => ({ ...process.env, DISPLAY: display });

function pageStatus(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/', agent: false, timeout: 2000 },
      (response) => { response.resume(); resolve(response.statusCode); });
    request.on('timeout', () => request.destroy(new Error('timeout')));
    request.on('error', () => resolve(null));
  });
}

function startMarvolt(port) {
  const child = spawn(marvoltBin, ['--port', String(port), '--config', path.join(workDir, `marvolt-${port}.conf`)],
    { env: displayEnv(), stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, stderr: '', result: null };
  child.stderr.on('data', (chunk) => { run.stderr += chunk; });
  child.stdout.resume();
  run.ended = new Promise((resolve) => {
    child.on('exit', (code, signal) => { run.result = { code, signal }; resolve(run.result); });
  });
  return run;
}

async function waitFor(what, check, ms = 45000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const endedWithin = (run, ms) => Promise.race([run.ended, sleep(ms).then(() => null)]);

async function launcherWindows() {
  try {
    const { stdout } = await execFile('xdotool', ['search', '--onlyvisible', '--name', '^Marvolt$'], { env: displayEnv() });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool ends with 1 when nothing matches
  }
}

async function readRgb(file) {
  const { stdout: size } = await execFile('identify', ['-format', '%w %h', `${file}[0]`]);
  const [width, height] = size.trim().split(' ').map(Number);
  const { stdout: pixels } = await execFile('convert',
    [`${file}[0]`, '-background', 'black', '-alpha', 'remove', '-alpha', 'off', '-depth', '8', 'rgb:-'],
    { encoding: 'buffer', maxBuffer: 256 << 20 });
  return { width, height, at: (x, y) => pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3) };
}

const isWhite = ([r, g, b]) => Math.min(r, g, b) > 230;

async function startWithWindow(port) {
  const run = startMarvolt(port);
  await waitFor('the page to answer', async () => {
    if (run.result) throw new Error(`marvolt ended early (${JSON.stringify(run.result)}): ${run.stderr}`);
    return (await pageStatus(port)) !== null;
  });
  const [windowId] = await waitFor('the window', launcherWindows);
  return { run, windowId };
}

test('the window shows the logo and the texts, and a close request ends the program with status 0', async () => {
  const port = await freePort();
  const { run, windowId } = await startWithWindow(port);
  try {
    const logo = await readRgb(logoFile);
    const shotFile = path.join(workDir, 'launcher.png');
    const shot = await waitFor('the window to be drawn', async () => {
      await execFile('import', ['-window', windowId, `png:${shotFile}`], { env: displayEnv() });
      const image = await readRgb(shotFile);
      for (let y = 0; y < image.height; y++) {
        for (let x = logo.width + 20; x < image.width; x++) if (isWhite(image.at(x, y))) return image;
      }
      return null;
    });
    if (process.env.MARVOLT_SCREENSHOT) await copyFile(shotFile, process.env.MARVOLT_SCREENSHOT);

    assert.ok(shot.width > logo.width + 40 && shot.height >= logo.height + 20,
      `window ${shot.width}x${shot.height} cannot hold the logo ${logo.width}x${logo.height}`);
    // The logo 10 pixels from the left, centred from top to bottom, drawn over black.
    const logoTop = Math.floor((shot.height - logo.height) / 2);
    let difference = 0;
    for (let y = 0; y < logo.height; y++) {
      for (let x = 0; x < logo.width; x++) {
        const [a, b] = [shot.at(10 + x, logoTop + y), logo.at(x, y)];
        difference += Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
      }
    }
    const meanDifference = difference / (logo.width * logo.height * 3);
    assert.ok(meanDifference < 2, `the logo differs by ${meanDifference.toFixed(1)} per channel`);

    await execFile(sendCloseRequestBin, ['Marvolt'], { env: displayEnv() });
    assert.deepEqual(await endedWithin(run, 10000), { code: 0, signal: null }, run.stderr);
    assert.equal(await pageStatus(port), null, 'the port still answers after the close');
  } finally {
    if (!run.result) run.child.kill('SIGKILL');
  }
});

test('the interrupt ends the program with status 0 while the window is open', async () => {
  const port = await freePort();
  const { run } = await startWithWindow(port);
  try {
    run.child.kill('SIGINT');
    assert.deepEqual(await endedWithin(run, 10000), { code: 0, signal: null }, run.stderr);
    assert.equal(await pageStatus(port), null);
  } finally {
    if (!run.result) run.child.kill('SIGKILL');
  }
});
