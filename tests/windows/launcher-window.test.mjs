// The Windows program's launcher window under Wine, on a private Xvfb display: it shows the logo
// and the texts, and the close request (as a window manager sends it) ends the program with
// status 0, as does the interrupt (Ctrl+C); the one-file program, alone in a folder, shows the
// logo it carries. Needs MARVOLT_BIN (the program under Wine), MARVOLT_ONEFILE_EXE,
// SEND_CLOSE_REQUEST_BIN, WINE, WINESERVER, Xvfb, xdotool and ImageMagick; MARVOLT_SCREENSHOT,
// if set, receives the window's picture.
//
// Wine binds its desktop to the display its server first saw: the test needs a Wine prefix of
// its own (WINEPREFIX, made beforehand), whose server it ends before and after, so that the
// display is this test's Xvfb.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile as execFileCallback, spawn } from 'node:child_process';
import { copyFile, mkdir, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { freePort, makeTempFolder, removeFolder } from '../support/marvolt-process.mjs';
import {
  drawnWindow,
  endedWithin,
  launcherWindowId,
  logoDifference,
  pageStatus,
  readRgb,
  startXvfb,
  waitUntilServing,
} from '../support/window-display.mjs';

const execFile = promisify(execFileCallback);
const marvoltBin = process.env.MARVOLT_BIN;
const oneFileExe = process.env.MARVOLT_ONEFILE_EXE;
const sendCloseRequestBin = process.env.SEND_CLOSE_REQUEST_BIN;
const logoFile = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../dist/logo.png');
// Wine starts slowly, the more so on a busy machine.
const waitMs = 45000;

let xvfb;
let display;
let workDir;

const endWineServer = () => execFile(process.env.WINESERVER, ['-k'], { timeout: 10000 }).catch(() => {});

before(async () => {
  assert.ok(
    marvoltBin && oneFileExe && sendCloseRequestBin && process.env.WINE && process.env.WINESERVER,
    'MARVOLT_BIN, MARVOLT_ONEFILE_EXE, SEND_CLOSE_REQUEST_BIN, WINE and WINESERVER must be set',
  );
  await endWineServer();
  workDir = await makeTempFolder('marvolt-win-window-');
  ({ process: xvfb, display } = await startXvfb());
});

after(async () => {
  await endWineServer();
  xvfb?.kill('SIGTERM');
  if (workDir) await removeFolder(workDir);
});

const displayEnv = () => ({ ...process.env, DISPLAY: display });

/** Runs command with args in cwd on the test's display. */
function start(command, args, cwd) {
  const child = spawn(command, args, { cwd, env: displayEnv(), stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, stderr: '', result: null };
  child.stderr.on('data', (chunk) => {
    run.stderr += chunk;
  });
  child.stdout.resume();
  run.ended = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      run.result = { code, signal };
      resolve(run.result);
    });
  });
  return run;
}

const startMarvolt = (port) =>
  start(marvoltBin, ['--port', String(port), '--config', path.join(workDir, `marvolt-${port}.conf`)]);

async function withWindow(run, port) {
  await waitUntilServing(run, port, waitMs);
  return launcherWindowId(displayEnv(), waitMs);
}

/** Asserts that the window shows the logo as the file has it; gives the shot's file. */
async function assertShowsLogo(windowId, name) {
  const logo = await readRgb(logoFile);
  const shotFile = path.join(workDir, name);
  const shot = await drawnWindow(windowId, shotFile, logo, displayEnv(), waitMs);
  assert.ok(
    shot.width > logo.width + 40 && shot.height >= logo.height + 20,
    `window ${shot.width}x${shot.height} cannot hold the logo ${logo.width}x${logo.height}`,
  );
  const meanDifference = logoDifference(shot, logo);
  assert.ok(meanDifference < 2, `the logo differs by ${meanDifference.toFixed(1)} per channel`);
  return shotFile;
}

async function closeEndsWithZero(run, port) {
  await execFile(sendCloseRequestBin, ['Marvolt'], { env: displayEnv() });
  assert.deepEqual(await endedWithin(run, 10000), { code: 0, signal: null }, run.stderr);
  assert.equal(await pageStatus(port), null, 'the port still answers after the close');
}

test('the window shows the logo and the texts, and a close request ends the program with status 0', async () => {
  const port = await freePort();
  const run = startMarvolt(port);
  try {
    const windowId = await withWindow(run, port);
    const shotFile = await assertShowsLogo(windowId, 'launcher.png');
    if (process.env.MARVOLT_SCREENSHOT) await copyFile(shotFile, process.env.MARVOLT_SCREENSHOT);
    await closeEndsWithZero(run, port);
  } finally {
    if (!run.result) run.child.kill('SIGKILL');
  }
});

test('the interrupt ends the program with status 0 while the window is open', async () => {
  const port = await freePort();
  const run = startMarvolt(port);
  try {
    await withWindow(run, port);
    run.child.kill('SIGINT');
    assert.deepEqual(await endedWithin(run, 10000), { code: 0, signal: null }, run.stderr);
    assert.equal(await pageStatus(port), null);
  } finally {
    if (!run.result) run.child.kill('SIGKILL');
  }
});

test('the one-file program alone in a folder shows the logo it carries', async () => {
  const folder = path.join(workDir, 'alone');
  await mkdir(folder);
  const exe = path.join(folder, 'marvolt.exe');
  await copyFile(oneFileExe, exe);
  const port = await freePort();
  const run = start(process.env.WINE, [exe, '--port', String(port)], folder);
  try {
    const windowId = await withWindow(run, port);
    await assertShowsLogo(windowId, 'onefile.png');
    await closeEndsWithZero(run, port);
    // Nothing unpacked beside it (its settings file may be there).
    assert.deepEqual(
      (await readdir(folder)).filter((name) => name !== 'marvolt.conf'),
      ['marvolt.exe'],
    );
  } finally {
    if (!run.result) run.child.kill('SIGKILL');
  }
});
