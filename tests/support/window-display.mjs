// What the window tests share: a private Xvfb display, the launcher window found on it, its
// pixels, and waiting on a program that serves the page. Needs Xvfb, xdotool and ImageMagick.
import assert from 'node:assert/strict';
import { execFile as execFileCallback, spawn } from 'node:child_process';
import http from 'node:http';
import { promisify } from 'node:util';

import { sleep, waitFor } from './waiting.mjs';

const execFile = promisify(execFileCallback);

/** Xvfb on a free display number, which it writes on fd 3 once it accepts clients.
 *  Resolves to { process, display }. */
export function startXvfb() {
  // -noreset: the server does not start over when its last client leaves, a moment in which
  // the next program could not open the display.
  const child = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', '-screen', '0', '1280x800x24'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let number = '';
    let errors = '';
    child.stderr.on('data', (chunk) => {
      errors += chunk;
    });
    child.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.includes('\n')) resolve({ process: child, display: `:${number.trim()}` });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}: ${errors}`)));
  });
}

/** The status of GET / on the port, or null when nothing answers there. */
export function pageStatus(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/', agent: false, timeout: 2000 }, (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('timeout', () => request.destroy(new Error('timeout')));
    request.on('error', () => resolve(null));
  });
}

/** Waits until the program of run ({ result, stderr }) answers on port; fails at once if it
 *  has ended. */
export async function waitUntilServing(run, port, ms) {
  await waitFor(
    async () => {
      if (run.result) throw new Error(`marvolt ended early (${JSON.stringify(run.result)}): ${run.stderr}`);
      return (await pageStatus(port)) !== null;
    },
    'the page to answer',
    { timeoutMs: ms },
  );
}

/** A run's result ({ code, signal }) if its `ended` promise settles within ms, else null. */
export function endedWithin(run, ms) {
  return Promise.race([run.ended, sleep(ms).then(() => null)]);
}

/** The ids of the visible windows titled "Marvolt" on env's display. */
export async function launcherWindows(env) {
  try {
    const { stdout } = await execFile('xdotool', ['search', '--onlyvisible', '--name', '^Marvolt$'], {
      env,
      timeout: 10000,
    });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool ends with 1 when nothing matches
  }
}

/** The ids of the visible windows titled "Marvolt" on env's display, once there is one. */
export function shownLauncherWindows(env, ms) {
  return waitFor(
    async () => {
      const ids = await launcherWindows(env);
      return ids.length > 0 ? ids : null;
    },
    'the window',
    { timeoutMs: ms, everyMs: 100 },
  );
}

/** The id of the first visible window titled "Marvolt" on env's display, once there is one. */
export async function launcherWindowId(env, ms) {
  const [windowId] = await shownLauncherWindows(env, ms);
  return windowId;
}

/** An image file's pixels without alpha (over black): { width, height, at(x, y) -> [r, g, b] }. */
export async function readRgb(file) {
  const { stdout: size } = await execFile('identify', ['-format', '%w %h', `${file}[0]`]);
  const [width, height] = size.trim().split(' ').map(Number);
  const { stdout: pixels } = await execFile(
    'convert',
    [`${file}[0]`, '-background', 'black', '-alpha', 'remove', '-alpha', 'off', '-depth', '8', 'rgb:-'],
    { encoding: 'buffer', maxBuffer: 256 << 20 },
  );
  assert.equal(pixels.length, width * height * 3);
  return { width, height, at: (x, y) => pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3) };
}

export const isBlack = ([r, g, b]) => Math.max(r, g, b) < 24;
export const isWhite = ([r, g, b]) => Math.min(r, g, b) > 230;

/** The window's picture, written to file (PNG) and read back as readRgb does. */
export async function screenshot(windowId, file, env) {
  await execFile('import', ['-window', windowId, `png:${file}`], { env, timeout: 10000 });
  return readRgb(file);
}

/** The window's picture once its texts are drawn (white right of the logo). */
export function drawnWindow(windowId, file, logo, env, ms) {
  return waitFor(
    async () => {
      const image = await screenshot(windowId, file, env);
      for (let y = 0; y < image.height; y++) {
        for (let x = logo.width + 20; x < image.width; x++) if (isWhite(image.at(x, y))) return image;
      }
      return null;
    },
    'the window to be drawn',
    { timeoutMs: ms, everyMs: 100 },
  );
}

/** The mean difference per channel between the logo and the shot where the window puts it:
 *  10 pixels from the left, centred from top to bottom. */
export function logoDifference(shot, logo) {
  const logoTop = Math.floor((shot.height - logo.height) / 2);
  let difference = 0;
  for (let y = 0; y < logo.height; y++) {
    for (let x = 0; x < logo.width; x++) {
      const [a, b] = [shot.at(10 + x, logoTop + y), logo.at(x, y)];
      difference += Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
    }
  }
  return difference / (logo.width * logo.height * 3);
}
