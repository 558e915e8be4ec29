// Starts the real marvolt binary for tests: console mode, a free loopback port, a settings
// file in a fresh temporary folder. Also runs it to completion for command-line tests.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { sleep } from './waiting.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The binary under test: $MARVOLT_BIN, else build/bin/marvolt of this repository. */
export function marvoltBinary() {
  return process.env.MARVOLT_BIN ?? path.join(repoRoot, 'build', 'bin', 'marvolt');
}

/** The program's version, as the Debian change log (its one source) gives it. */
export const programVersion = /^marvolt \(([^)]+)\)/.exec(
  readFileSync(path.join(repoRoot, 'debian', 'changelog'), 'utf8'),
)[1];

/** A loopback port that was free a moment ago (bound to port 0, then released). */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** A fresh temporary folder; remove it with removeFolder. */
export function makeTempFolder(prefix = 'marvolt-test-') {
  return mkdtemp(path.join(os.tmpdir(), prefix));
}

export function removeFolder(folder) {
  return rm(folder, { recursive: true, force: true });
}

/** Resolves once a TCP connection to host:port succeeds. */
function canConnect(port, host) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => {
      socket.destroy();
      resolve(false);
    });
  });
}

/** The inodes of the sockets listening on port (TCP, IPv4 and IPv6), from /proc/net. */
async function listeningInodes(port) {
  const inodes = new Set();
  const hexPort = port.toString(16).toUpperCase().padStart(4, '0');
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    const text = await readFile(table, 'utf8').catch(() => '');
    for (const line of text.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9 && fields[1].endsWith(`:${hexPort}`) && fields[3] === '0A') inodes.add(fields[9]);
    }
  }
  return inodes;
}

/**
 * Whether the process pid holds a socket listening on port. A program under Wine serves from
 * processes of Wine's own, so there the answer is yes.
 */
async function listensOn(pid, port) {
  if (process.env.MARVOLT_UNDER_WINE) return true;
  const inodes = await listeningInodes(port);
  const fds = await readdir(`/proc/${pid}/fd`).catch(() => []);
  for (const fd of fds) {
    const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
    if (inode && inodes.has(inode)) return true;
  }
  return false;
}

function collect(child) {
  const output = { stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    output.stdout += chunk;
  });
  child.stderr.on('data', (chunk) => {
    output.stderr += chunk;
  });
  const exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
  });
  // 'close' comes after the output streams have ended, so the texts are complete.
  const closed = new Promise((resolve) => {
    child.once('close', (code, signal) => resolve({ code, signal, ...output }));
  });
  return { output, exited, closed };
}

/**
 * Runs the binary with args until it exits (killed after timeoutMs).
 * Resolves to { code, signal, stdout, stderr }.
 */
export async function runMarvolt(args, { bin = marvoltBinary(), cwd, env, timeoutMs = 10000 } = {}) {
  const child = spawn(bin, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  const { closed } = collect(child);
  const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
  try {
    return await closed;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * A running server. Options:
 *   bin     the binary (default marvoltBinary())
 *   port    the port (default: a free one; retried on a race for it)
 *   config  the settings file path (default: marvolt.conf in a new temporary folder)
 *   args    further arguments, after --no-gui --port P --config C
 *   argv    the whole argument list instead (port must then name the port it listens on)
 *   cwd     the working directory
 *   env     the environment (default: this process's)
 * Resolves once the server accepts connections on 127.0.0.1.
 */
export async function startMarvolt(options = {}) {
  const chosenPort = options.port;
  for (let attempt = 0; ; attempt++) {
    const port = chosenPort ?? (await freePort());
    try {
      return await startOnce({ ...options, port });
    } catch (error) {
      const lostRace = error.marvoltExit && /cannot listen/.test(error.marvoltExit.stderr);
      if (chosenPort !== undefined || options.argv || !lostRace || attempt >= 4) throw error;
    }
  }
}

// A program under an emulator (Wine) starts slower: MARVOLT_START_TIMEOUT_MS gives it longer.
const defaultStartTimeoutMs = Number(process.env.MARVOLT_START_TIMEOUT_MS) || 10000;

async function startOnce({
  bin = marvoltBinary(),
  port,
  config,
  args = [],
  argv,
  cwd,
  env,
  startTimeoutMs = defaultStartTimeoutMs,
}) {
  const ownFolder = config === undefined && argv === undefined ? await makeTempFolder() : undefined;
  const configPath = config ?? (ownFolder && path.join(ownFolder, 'marvolt.conf'));
  const child = spawn(bin, argv ?? ['--no-gui', '--port', String(port), '--config', configPath, ...args], {
    cwd,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const { output, exited, closed } = collect(child);
  let exit;
  exited.then((result) => {
    exit = result;
  });

  const deadline = Date.now() + startTimeoutMs;
  // Another test's server may have taken the port a moment before this one: what answers must
  // be this process.
  while (!(await canConnect(port, '127.0.0.1')) || !(await listensOn(child.pid, port))) {
    if (exit || Date.now() > deadline) {
      if (!exit) child.kill('SIGKILL');
      const result = await closed;
      if (ownFolder) await removeFolder(ownFolder);
      const error = new Error(
        `marvolt did not start on port ${port} (exit ${result.code}, signal ${result.signal}): ${result.stderr}`,
      );
      error.marvoltExit = result;
      throw error;
    }
    await sleep(20);
  }

  return {
    process: child,
    port,
    configPath,
    folder: ownFolder,
    url: `http://127.0.0.1:${port}`,
    channelUrl: `ws://127.0.0.1:${port}/marvolt`,
    /** Output so far. */
    get stdout() {
      return output.stdout;
    },
    get stderr() {
      return output.stderr;
    },
    /** Resolves to { code, signal } when the process has exited. */
    exited,
    /** Resolves to { code, signal, stdout, stderr } once the process and its output have ended. */
    closed,
    /** Sends signal (default SIGKILL) and waits for the exit; keeps the settings file. */
    async kill(signal = 'SIGKILL') {
      if (exit === undefined) child.kill(signal);
      return closed;
    },
    /** Kills the process and removes its own temporary folder. */
    async stop() {
      await this.kill();
      if (ownFolder) await removeFolder(ownFolder);
    },
  };
}

/**
 * A folder of its own for test t, for servers that share its settings file marvolt.conf (one
 * after another, as across a restart): start(env) starts one with further environment
 * variables. When t ends the servers stop, then the folder goes. Resolves to { folder, start }.
 */
export async function showFolder(t) {
  const folder = await makeTempFolder();
  const servers = [];
  t.after(async () => {
    for (const server of servers) await server.stop();
    await removeFolder(folder);
  });
  return {
    folder,
    async start(env = {}) {
      const server = await startMarvolt({ config: path.join(folder, 'marvolt.conf'), env: { ...process.env, ...env } });
      servers.push(server);
      return server;
    },
  };
}

/**
 * A server for test t with a settings file written beforehand (settings: its members) in a
 * folder of its own; env: further environment variables. Stopped, and its folder removed, when
 * t ends. Resolves to { server, folder, config }.
 */
export async function startWithSettings(t, settings = {}, { env } = {}) {
  const folder = await makeTempFolder('marvolt-settings-');
  const config = path.join(folder, 'marvolt.conf');
  await writeFile(config, JSON.stringify(settings));
  const server = await startMarvolt({ config, env: { ...process.env, ...env } });
  t.after(async () => {
    await server.stop();
    await removeFolder(folder);
  });
  return { server, folder, config };
}
