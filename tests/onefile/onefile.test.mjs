// The one-file program copied alone into an empty folder: the same answers as the program that
// reads the tree's resource folder, byte for byte; its settings file in the working folder; the
// launcher window from the module it carries, and no unpacked files left behind.
// Needs MARVOLT_BIN (the tree's program), MARVOLT_ONEFILE_BIN, and Xvfb and xdotool unless
// MARVOLT_WINDOW is 0 (a program built without the window) or MARVOLT_UNDER_WINE is set.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { access, chmod, copyFile, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { freePort, makeTempFolder, removeFolder, startMarvolt } from '../support/marvolt-process.mjs';
import { shownLauncherWindows, startXvfb } from '../support/window-display.mjs';
import { sleep } from '../support/waiting.mjs';

const treeBin = process.env.MARVOLT_BIN;
const oneFileBin = process.env.MARVOLT_ONEFILE_BIN;
const publicFolder = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../dist/public');

let workDir;

before(async () => {
  assert.ok(treeBin && oneFileBin, 'MARVOLT_BIN and MARVOLT_ONEFILE_BIN must be set');
  workDir = await makeTempFolder('marvolt-onefile-');
});

after(async () => {
  if (workDir) await removeFolder(workDir);
});

/** The one-file program copied alone into a new empty folder. */
async function copiedAlone(name) {
  const folder = path.join(workDir, name);
  await mkdir(folder);
  const program = await programFile(oneFileBin);
  const bin = path.join(folder, `marvolt${path.extname(program)}`);
  await copyFile(program, bin);
  await chmod(bin, 0o755);
  return { folder, bin: oneFileBin === (await programFile(oneFileBin)) ? bin : await emulated(bin, name) };
}

// A program built for another machine comes as a script that runs it under the emulator:
// "exec <emulator...> <program> "$@"". The program file is the one before "$@".
async function programFile(bin) {
  const text = await readFile(bin, 'latin1');
  const script = /^#!\/bin\/sh\nexec (.*) (\S+) "\$@"\n$/.exec(text);
  return script ? script[2] : bin;
}

// A script beside the copy that runs it as the build's script runs the original.
async function emulated(bin, name) {
  const script = /^#!\/bin\/sh\nexec (.*) (\S+) "\$@"\n$/.exec(await readFile(oneFileBin, 'latin1'));
  const file = path.join(workDir, `${name}-emulated`);
  await writeFile(file, `#!/bin/sh\nexec ${script[1]} ${bin} "$@"\n`);
  await chmod(file, 0o755);
  return file;
}

async function fetchAnswer(url, method = 'GET') {
  const response = await fetch(url, { method });
  return {
    status: response.status,
    type: response.headers.get('content-type'),
    length: response.headers.get('content-length'),
    body: Buffer.from(await response.arrayBuffer()),
  };
}

test('copied alone, it answers the page and every public file as the tree program does', async () => {
  const { folder, bin } = await copiedAlone('serve');
  const names = (await readdir(publicFolder)).filter((name) => name !== 'index.html');
  assert.ok(names.some((name) => name.endsWith('.js')) && names.some((name) => name.endsWith('.png')));
  const targets = [
    '/',
    ...names.map((name) => `/${name}`),
    '/missing.js',
    '/../logo.png',
    '/%2e%2e/logo.png',
    '/sub/../app.js',
    '/marvolt-launcher.so.js',
  ];

  const tree = await startMarvolt({ bin: treeBin });
  const alone = await startMarvolt({ bin, cwd: folder });
  try {
    for (const target of targets) {
      for (const method of ['GET', 'HEAD']) {
        const expected = await fetchAnswer(tree.url + target, method);
        const actual = await fetchAnswer(alone.url + target, method);
        assert.deepEqual(actual, expected, `${method} ${target}`);
      }
    }
    // The files themselves, byte for byte.
    assert.deepEqual((await fetchAnswer(`${alone.url}/`)).body, await readFile(path.join(publicFolder, 'index.html')));
    for (const name of names) {
      assert.deepEqual(
        (await fetchAnswer(`${alone.url}/${name}`)).body,
        await readFile(path.join(publicFolder, name)),
        name,
      );
    }
  } finally {
    await tree.stop();
    await alone.stop();
  }
});

test('copied alone, it writes and reads its settings file in the working folder', async () => {
  const { folder, bin } = await copiedAlone('settings');
  const port = await freePort();
  const post = (url) =>
    fetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ text: 'Wrap up' }),
    });
  let run = await startMarvolt({ bin, cwd: folder, port, argv: ['--no-gui', '--port', String(port)] });
  try {
    assert.equal((await post(`${run.url}/api/v1/message`)).status, 200);
    const settings = path.join(folder, 'marvolt.conf');
    for (
      let i = 0;
      i < 100 &&
      !(await access(settings).then(
        () => true,
        () => false,
      ));
      i++
    )
      await sleep(20);
    assert.match(await readFile(settings, 'utf8'), /Wrap up/);
    await run.kill();
    run = await startMarvolt({ bin, cwd: folder, port, argv: ['--no-gui', '--port', String(port)] });
    const state = await (await fetch(`${run.url}/api/v1/state`)).json();
    assert.equal(state.message.text, 'Wrap up');
  } finally {
    await run.kill();
  }
});

/** The pid of a process that has ended. */
async function endedPid() {
  const child = spawn('true');
  await new Promise((resolve) => child.once('exit', resolve));
  return child.pid;
}

test('copied alone, it shows the window from the module it carries and leaves no files behind', {
  skip:
    (process.env.MARVOLT_WINDOW === '0' && 'built without the window') ||
    (process.env.MARVOLT_UNDER_WINE && 'Windows links the window in (tests/windows shows it)'),
}, async () => {
  const { folder, bin } = await copiedAlone('window');
  const runtime = path.join(workDir, 'runtime');
  await mkdir(runtime, { mode: 0o700 });
  // What an interrupted run left, and the folder of a run that still goes on.
  const stale = path.join(runtime, `marvolt-${await endedPid()}-Ab12Cd`);
  const live = path.join(runtime, `marvolt-${process.pid}-Ef34Gh`);
  for (const leftover of [stale, live]) {
    await mkdir(leftover);
    await writeFile(path.join(leftover, 'marvolt-launcher.so'), 'old');
  }

  const { process: xvfb, display } = await startXvfb();
  const env = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: runtime };
  const port = await freePort();
  const run = spawn(bin, ['--port', String(port)], { cwd: folder, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  run.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const ended = new Promise((resolve) => run.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    const windows = await shownLauncherWindows(env).catch((error) => assert.fail(`${error.message}: ${stderr}`));
    assert.equal(windows.length, 1);
    assert.deepEqual(await readdir(runtime), [path.basename(live)]);
    assert.equal((await fetchAnswer(`http://127.0.0.1:${port}/`)).status, 200);
    run.kill('SIGINT');
    assert.deepEqual(await ended, { code: 0, signal: null });
    assert.deepEqual(await readdir(folder), ['marvolt']);
  } finally {
    run.kill('SIGKILL');
    xvfb.kill('SIGTERM');
  }
});
