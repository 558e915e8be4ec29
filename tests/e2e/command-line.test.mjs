// The command line, the console notice and the ways start-up ends, against the real binary.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  freePort,
  makeTempFolder,
  programVersion,
  removeFolder,
  runMarvolt,
  startMarvolt,
} from '../support/marvolt-process.mjs';

const usageLine = 'usage: marvolt [-h] [--port PORT] [--config CONFIG] [--no-gui]';

/** The environment without a display, so that a launcher window could never be built. */
function withoutDisplay() {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

/** Checks that stdout is exactly the seven lines of the notice for portText. */
function assertNotice(stdout, portText) {
  const lines = stdout.split('\n');
  assert.equal(lines.length, 8, `seven lines, each ended by a line feed: ${JSON.stringify(stdout)}`);
  assert.equal(lines[7], '');
  assert.equal(lines[0], '');
  assert.equal(lines[1], `Thank you for using Marvolt version ${programVersion}`);
  assert.match(lines[2], /^Visit https?:\/\/\S+ for more information\.$/);
  assert.match(lines[3], /^Like this software\? Consider making a donation\. Visit https?:\/\/\S+$/);
  assert.equal(lines[4], '');
  assert.equal(lines[5], `Open http://localhost:${portText} in Firefox or Chrome to use Marvolt`);
  assert.equal(lines[6], 'Press ctrl+c to exit');
}

/** Resolves once a connection to host:port succeeds, false when it is refused. */
function connects(port, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

let folder;
before(async () => {
  folder = await makeTempFolder();
});
after(() => removeFolder(folder));

describe('arguments that end the program before it serves', () => {
  const cases = [
    {
      args: ['-h'],
      status: 0,
      out: [
        usageLine,
        'Marvolt',
        'port number to operate on (default: 2359)',
        'path to config file (default: marvolt.conf)',
        'disable gui',
      ],
    },
    { args: ['--help', '--port', 'nonsense'], status: 0, out: [usageLine] },
    { args: ['--hel'], status: 0, out: [usageLine] },
    { args: ['extra'], status: 2, err: [usageLine, 'extra'] },
    { args: ['--no-gui', 'extra'], status: 2, err: [usageLine, 'extra'] },
    { args: ['--port'], status: 2, err: [usageLine, '--port'] },
    { args: ['--config'], status: 2, err: [usageLine, '--config'] },
    { args: ['--bogus'], status: 2, err: [usageLine, '--bogus'] },
    { args: ['-x'], status: 2, err: [usageLine, '-x'] },
    { args: ['--port', 'abc'], status: 2, err: [usageLine, 'abc'] },
    { args: ['--port', '70000'], status: 2, err: [usageLine, '70000'] },
    { args: ['--port', '--no-gui'], status: 2, err: [usageLine, '--port'] },
  ];
  for (const { args, status, out = [], err = [] } of cases) {
    test(`${JSON.stringify(args)} exits with ${status}`, async () => {
      const cwd = await makeTempFolder();
      try {
        const result = await runMarvolt(args, { cwd, env: withoutDisplay() });
        assert.equal(result.code, status, result.stderr);
        for (const text of out) assert.ok(result.stdout.includes(text), `stdout has ${text}: ${result.stdout}`);
        for (const text of err) assert.ok(result.stderr.includes(text), `stderr has ${text}: ${result.stderr}`);
        if (status === 0) assert.equal(result.stderr, '');
        else assert.equal(result.stdout, '');
        assert.equal(existsSync(path.join(cwd, 'marvolt.conf')), false, 'no settings file');
      } finally {
        await removeFolder(cwd);
      }
    });
  }

  test('a usage error comes before the settings file is read', async () => {
    // A folder as settings file would end start-up with status 1 if it were read first.
    const result = await runMarvolt(['--config', folder, '--no-gui', 'extra'], { env: withoutDisplay() });
    assert.equal(result.code, 2, result.stderr);
  });
});

describe('console mode', () => {
  test('prints exactly the notice, serves, and ends with status 0 on the interrupt', async () => {
    const server = await startMarvolt({ env: withoutDisplay() });
    try {
      assertNotice(server.stdout, String(server.port));
      assert.equal(server.stderr, '');
      assert.equal(existsSync(server.configPath), false, 'a missing settings file is not created at start');
      server.process.kill('SIGINT');
      const result = await server.closed;
      assert.deepEqual([result.code, result.signal], [0, null]);
      assertNotice(result.stdout, String(server.port));
      assert.equal(result.stderr, '');
    } finally {
      await server.stop();
    }
  });

  test('the last --port wins, "=" or not, and the notice names it', async () => {
    const [first, second] = [await freePort(), await freePort()];
    const config = path.join(folder, 'twice.conf');
    const server = await startMarvolt({
      port: second,
      argv: ['--no-gui', `--port=${first}`, '--config', config, '--port', String(second)],
      env: withoutDisplay(),
    });
    try {
      assertNotice(server.stdout, String(second));
      assert.equal(await connects(first), false, 'nothing listens on the first port');
    } finally {
      await server.stop();
    }
  });

  test('option prefixes: --no is --no-gui, --po is --port, --conf is --config', async () => {
    const port = await freePort();
    const config = path.join(folder, 'prefix.conf');
    const server = await startMarvolt({
      port,
      argv: ['--no', '--po', String(port), '--conf', config],
      env: withoutDisplay(),
    });
    try {
      assertNotice(server.stdout, String(port));
    } finally {
      await server.stop();
    }
  });

  test('without --port the notice names 2359', async () => {
    // Whether or not 2359 is free here, the notice comes first.
    const cwd = await makeTempFolder();
    const result = await runMarvolt(['--no-gui'], { cwd, env: withoutDisplay(), timeoutMs: 1500 });
    await removeFolder(cwd);
    assertNotice(result.stdout, '2359');
  });
});

describe('start-up failures', () => {
  test('a taken port: the notice, then a message and status 1', async () => {
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(0, '0.0.0.0', resolve));
    const { port } = blocker.address();
    try {
      const config = path.join(folder, 'taken.conf');
      const result = await runMarvolt(['--no-gui', '--port', String(port), '--config', config], {
        env: withoutDisplay(),
      });
      assert.equal(result.code, 1);
      assertNotice(result.stdout, String(port));
      assert.match(result.stderr, new RegExp(`^marvolt: cannot listen on port ${port}: .+\\n$`));
      assert.equal(existsSync(config), false);
    } finally {
      blocker.close();
    }
  });

  test('a folder as settings file: a message, status 1, no notice', async () => {
    const config = path.join(folder, 'a-folder');
    await mkdir(config);
    const result = await runMarvolt(['--no-gui', '--port', String(await freePort()), '--config', config], {
      env: withoutDisplay(),
    });
    assert.equal(result.code, 1);
    assert.equal(result.stdout, '');
    assert.match(result.stderr, /^marvolt: .+/);
  });

  test('without --no-gui and without a display: a message and status 1, nothing served', async () => {
    const port = await freePort();
    const result = await runMarvolt(['--port', String(port), '--config', path.join(folder, 'gui.conf')], {
      env: withoutDisplay(),
    });
    assert.equal(result.code, 1);
    assert.equal(result.stdout, '');
    assert.match(result.stderr, /^marvolt: .+/);
  });
});
