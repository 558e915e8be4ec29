// Starting a server pinned to one core, timing it until it accepts a TCP connection, stopping it.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { performance } from 'node:perf_hooks';

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function tryConnect(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

/// Spawns argv under taskset on core; resolves { child, pid, startMs } once the port accepts.
export async function startServer(argv, core, port, limitMs = 10000) {
  const start = performance.now();
  const child = spawn('taskset', ['-c', String(core), ...argv], { stdio: ['ignore', 'ignore', 'inherit'] });
  let exited = null;
  child.once('exit', (code, signal) => {
    exited = { code, signal };
  });
  for (;;) {
    if (await tryConnect(port)) return { child, pid: child.pid, startMs: performance.now() - start };
    if (exited) throw new Error(`server exited before listening (${exited.code ?? exited.signal})`);
    if (performance.now() - start > limitMs) {
      child.kill('SIGKILL');
      throw new Error(`server not listening after ${limitMs} ms`);
    }
  }
}

/// Stops the server with signal, and with SIGKILL if it is still there 30 s later.
export function stopServer(child, signal = 'SIGKILL') {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill(signal);
  });
}
