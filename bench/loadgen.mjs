// Load generator: N displays against one server over loopback. Measures start-up, the
// registration storm, the fan-out of schedule_update and force_time_sync, the server's CPU
// time and memory. Prints a table and one line "RESULT {json}".
//
//   bench/loadgen.sh --server marvolt --binary build-bench/bin/marvolt --displays 300
//   bench/loadgen.sh --server baseline --displays 300 --compression off
import fs from 'node:fs';
import http from 'node:http';
import { fork } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { DisplayPool } from './lib/DisplayPool.mjs';
import { cpuNs, cpuTicksMs, memoryKiB, loadAverage } from './lib/procStats.mjs';
import { freePort, startServer, stopServer } from './lib/serverProcess.mjs';
import { scheduleFor, showScheduleFor, roundToken } from './lib/schedule.mjs';
import { summary, round, table } from './lib/stats.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function options(argv) {
  const o = {
    server: 'marvolt',
    binary: path.join(here, '..', 'build-bench', 'bin', 'marvolt'),
    displays: 100,
    compression: 'on',
    rounds: 20,
    serverCore: 0,
    stormTimeout: 120,
    drainTimeout: 120,
    roundTimeout: 10,
    baselineArgs: '',
    serverPrefix: '',
    startTimeout: 10,
    stopSignal: 'SIGKILL',
    startSamples: 5,
    rssLimitMib: 4096,
    roundsOnly: 'no',
    scheduleForm: 'items',
    stateRate: 0,
    stateSamples: 0,
  };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(\w)/g, (_, c) => c.toUpperCase());
    if (!(key in o)) throw new Error(`unknown option ${argv[i]}`);
    o[key] = typeof o[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return o;
}

function eventOf(text) {
  const m = /"event"\s*:\s*"([^"]*)"/.exec(text.subarray(0, 64).toString('latin1'));
  return m ? m[1] : null;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// promise's value, or false once ms have passed first.
function within(promise, ms) {
  let timer;
  const limit = new Promise((r) => {
    timer = setTimeout(() => r(false), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

/// Waits for the moment every display holds the complete list of all n records, all connected.
function stormListener(n, t0, onDone) {
  const finalAt = new Array(n).fill(null);
  const listsSeen = new Array(n).fill(0);
  const shortLengths = new Set(); // lengths of lists seen to hold fewer than n records
  let finalText = null;
  let finals = 0;
  let inflatedBytes = 0;
  const isFinal = (text) => {
    if (finalText && text.length === finalText.length && text.equals(finalText)) return true;
    if (shortLengths.has(text.length)) return false;
    const list = JSON.parse(text.toString()).data;
    if (!Array.isArray(list) || list.length !== n) {
      shortLengths.add(text.length);
      return false;
    }
    const ok = list.every((r) => r.disconnected === null) && new Set(list.map((r) => r.id)).size === n;
    if (ok) finalText = Buffer.from(text);
    return ok;
  };
  return {
    finalAt,
    listsSeen,
    get inflatedBytes() {
      return inflatedBytes;
    },
    onMessage(display, t, text) {
      inflatedBytes += text.length;
      if (eventOf(text) !== 'clients') return;
      listsSeen[display.index]++;
      if (finalAt[display.index] !== null || !isFinal(text)) return;
      finalAt[display.index] = t - t0;
      if (++finals === n) onDone();
    },
  };
}

/// One fan-out round: sender sends frame; done when every expected display got the event.
async function fanOutRound(pool, pid, sender, frame, event, token, includeSender, timeoutMs) {
  await pool.quiet(20, 2000);
  const n = pool.displays.length;
  const expected = includeSender ? n : n - 1;
  const counted = new Uint8Array(n);
  const at = new Array(n).fill(null);
  let frames = 0;
  let remaining = expected;
  let finish;
  const done = new Promise((r) => {
    finish = r;
  });
  const cpu0 = cpuNs(pid);
  const client0 = process.cpuUsage();
  const t0 = performance.now();
  pool.listener = {
    onFrame(d, t) {
      if (t < t0 || counted[d.index] || (d === sender && !includeSender)) return;
      counted[d.index] = 1;
      if (++frames === expected) setImmediate(() => pool.release());
    },
    onMessage(d, t, text) {
      if (at[d.index] !== null || (d === sender && !includeSender)) return;
      if (eventOf(text) !== event || (token && !text.includes(token))) return;
      at[d.index] = t - t0;
      if (--remaining === 0) finish(true);
    },
  };
  pool.hold();
  sender.write(frame);
  const finished = await within(done, timeoutMs);
  const client = process.cpuUsage(client0);
  pool.release();
  await pool.quiet(20, 2000);
  const cpuMs = (cpuNs(pid) - cpu0) / 1e6;
  pool.listener = null;
  const clientCpuMs = (client.user + client.system) / 1000;
  return { ms: finished ? Math.max(...at.filter((x) => x !== null)) : NaN, cpuMs, clientCpuMs, finished };
}

async function fanOut(pool, pid, o, kind) {
  const sender = pool.displays[0];
  const times = [];
  const cpu = [];
  const clientCpu = [];
  let timeouts = 0;
  for (let r = 0; r < o.rounds && timeouts < 2; r++) {
    const data = o.scheduleForm === 'show' ? showScheduleFor(r) : scheduleFor(r);
    const text =
      kind === 'schedule'
        ? JSON.stringify({ event: 'schedule_update', data })
        : JSON.stringify({ event: 'force_time_sync' });
    const frame = sender.textFrame(text);
    const result =
      kind === 'schedule'
        ? await fanOutRound(
            pool,
            pid,
            sender,
            frame,
            'schedule',
            Buffer.from(roundToken(r)),
            false,
            o.roundTimeout * 1000,
          )
        : await fanOutRound(pool, pid, sender, frame, 'time-sync', null, true, o.roundTimeout * 1000);
    if (!result.finished) {
      timeouts++;
      continue;
    }
    times.push(result.ms);
    cpu.push(result.cpuMs);
    clientCpu.push(result.clientCpuMs);
  }
  return {
    ...summary(times),
    cpuP50: summary(cpu).p50,
    clientCpuP50: summary(clientCpu).p50,
    cpuMean: cpu.reduce((a, b) => a + b, 0) / (cpu.length || 1),
    timeouts,
  };
}

const stateAgent = new http.Agent({ keepAlive: true, maxSockets: 4 });

/// One GET /api/v1/state on a kept-alive connection; resolves to its status.
function getState(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/api/v1/state', agent: stateAgent }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    request.on('error', () => resolve(0));
  });
}

/// The server's CPU time per GET /api/v1/state, over count requests, four at a time.
async function stateCost(port, pid, count) {
  await getState(port);
  const cpu0 = cpuNs(pid);
  const t0 = performance.now();
  let next = 0;
  let failed = 0;
  const worker = async () => {
    while (next++ < count) if ((await getState(port)) !== 200) failed++;
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  return {
    requests: count,
    failed,
    cpuMsPerRequest: (cpuNs(pid) - cpu0) / 1e6 / count,
    wallMs: performance.now() - t0,
  };
}

/// GET /api/v1/state at rate per second from a process of its own until stopped.
function stateLoad(port, rate) {
  const child = fork(path.join(here, 'lib', 'stateLoad.mjs'), [String(port), String(rate)]);
  return {
    stop: () =>
      new Promise((resolve) => {
        child.once('message', resolve);
        child.send('stop');
      }),
  };
}

/// Waits until no message has arrived for 300 ms and the server has been idle meanwhile: a
/// server can be silent on every socket while it still works through a backlog of requests.
async function settle(pool, pid, limitMs) {
  const start = performance.now();
  for (;;) {
    const left = limitMs - (performance.now() - start);
    if (left <= 0 || !(await pool.quiet(300, left))) return false;
    const cpu0 = cpuNs(pid);
    await sleep(300);
    if (cpuNs(pid) - cpu0 < 5e6 && pool.quietFor() >= 300) return true;
  }
}

/// Registration storm: every display sends init at once. Fills result.storm; true when the
/// backlog drained afterwards, so that the rounds can run.
async function registrationStorm(o, n, pool, server, initFrames, result) {
  let stormDone;
  const stormFinished = new Promise((r) => {
    stormDone = r;
  });
  const cpu0 = cpuNs(server.pid);
  const ticks0 = cpuTicksMs(server.pid);
  const client0 = process.cpuUsage();
  const t0 = performance.now();
  const storm = stormListener(n, t0, () => stormDone(true));
  pool.listener = storm;
  for (const [i, d] of pool.displays.entries()) d.write(initFrames[i]);
  // A server whose memory runs away (the baseline when the displays fall behind) is stopped
  // before it endangers the machine.
  let overLimit = false;
  const guard = setInterval(() => {
    if (memoryKiB(server.pid).rss > o.rssLimitMib * 1024) {
      overLimit = true;
      stormDone(false);
    }
  }, 200);
  const stormOk = await within(stormFinished, o.stormTimeout * 1000);
  clearInterval(guard);
  const stormWall = performance.now() - t0;
  const clientCpu = process.cpuUsage(client0);
  const held = storm.finalAt.filter((x) => x !== null);
  result.storm = {
    timedOut: !stormOk,
    stoppedAtRssLimit: overLimit,
    ms: stormOk ? Math.max(...held) : stormWall,
    firstMs: held.length ? Math.min(...held) : NaN,
    p50Ms: summary(held).p50,
    displaysWithFinalList: held.length,
    serverCpuMs: (cpuNs(server.pid) - cpu0) / 1e6,
    serverCpuTicksMs: cpuTicksMs(server.pid) - ticks0,
    clientCpuMs: (clientCpu.user + clientCpu.system) / 1000,
    listsPerDisplay: summary(storm.listsSeen).p50,
    inflatedMiB: storm.inflatedBytes / 1048576,
  };
  result.peakAfterStormKiB = memoryKiB(server.pid).peak;
  // After a storm that timed out, the rounds still run once the backlog has drained.
  const drained = !overLimit && (await settle(pool, server.pid, stormOk ? 30000 : o.drainTimeout * 1000));
  pool.listener = null;
  result.storm.drainedAfterMs = performance.now() - t0;
  return drained;
}

async function main() {
  const o = options(process.argv.slice(2));
  const n = o.displays;
  const offer = o.compression !== 'off';
  const port = await freePort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolt-bench-'));
  const conf = path.join(dir, 'bench.conf');
  const argv =
    o.server === 'baseline'
      ? [
          process.execPath,
          path.join(here, 'baseline', 'server.mjs'),
          '--port',
          String(port),
          '--config',
          conf,
          ...o.baselineArgs.split(' ').filter(Boolean),
        ]
      : [o.binary, '--no-gui', '--port', String(port), '--config', conf];
  argv.unshift(...o.serverPrefix.split(' ').filter(Boolean));
  const result = { server: o.server, displays: n, compression: offer, loadAverage: loadAverage() };
  // Start-up is timed on a few extra starts too; the median goes into the report.
  const starts = [];
  for (let i = 1; i < o.startSamples; i++) {
    const probe = await startServer(argv, o.serverCore, port, o.startTimeout * 1000);
    starts.push(probe.startMs);
    await stopServer(probe.child);
  }
  const server = await startServer(argv, o.serverCore, port, o.startTimeout * 1000);
  starts.push(server.startMs);
  console.error(`loadgen: server pid ${server.pid} on port ${port}`);
  const pool = new DisplayPool();
  try {
    result.startMs = summary(starts).p50;
    result.startMinMs = Math.min(...starts);
    await sleep(200);
    result.idleRssKiB = memoryKiB(server.pid).rss;

    await pool.open(port, n, offer);
    result.compression = pool.displays[0].deflate !== null;
    result.connectedRssKiB = memoryKiB(server.pid).rss;

    const initFrames = pool.displays.map((d) =>
      d.textFrame(JSON.stringify({ event: 'init', data: { id: null, name: null, showClock: false } })),
    );
    let drained;
    if (o.roundsOnly === 'yes') {
      // Only the rounds: register, let the traffic settle, no storm figures.
      for (const [i, d] of pool.displays.entries()) d.write(initFrames[i]);
      drained = await settle(pool, server.pid, o.drainTimeout * 1000);
      result.peakAfterStormKiB = memoryKiB(server.pid).peak;
    } else {
      drained = await registrationStorm(o, n, pool, server, initFrames, result);
    }
    if (drained) {
      result.registeredRssKiB = memoryKiB(server.pid).rss;
      if (o.stateSamples > 0) {
        // The state of a real show: the operator's schedule first.
        pool.displays[0].write(
          pool.displays[0].textFrame(JSON.stringify({ event: 'schedule_update', data: showScheduleFor(0) })),
        );
        await settle(pool, server.pid, 30000);
        result.state = await stateCost(port, server.pid, o.stateSamples);
      }
      const load = o.stateRate > 0 ? stateLoad(port, o.stateRate) : null;
      result.schedule = await fanOut(pool, server.pid, o, 'schedule');
      if (load) result.stateLoad = await load.stop();
      result.timeSync = await fanOut(pool, server.pid, o, 'time-sync');
      const mem = memoryKiB(server.pid);
      result.flowingRssKiB = mem.rss;
      result.perDisplayKiB = (mem.rss - result.idleRssKiB) / n;
    }
    result.peakRssKiB = memoryKiB(server.pid).peak;
  } finally {
    await stopServer(server.child, o.stopSignal);
    pool.closeAll();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  report(result, o);
}

function stormRows(r) {
  const s = r.storm;
  if (!s) return [['storm', 'not run (--rounds-only)']];
  return [
    [
      'storm: all hold final list (ms)',
      s.stoppedAtRssLimit
        ? `stopped at the RSS limit after ${round(s.ms / 1000, 1)} s (${s.displaysWithFinalList}/${r.displays})`
        : s.timedOut
          ? `timed out after ${round(s.ms / 1000, 1)} s (${s.displaysWithFinalList}/${r.displays})`
          : round(s.ms),
    ],
    ...(s.timedOut ? [['storm: backlog drained after (ms)', round(s.drainedAfterMs)]] : []),
    ['storm: first / p50 display (ms)', `${round(s.firstMs)} / ${round(s.p50Ms)}`],
    ['storm: server CPU (ms)', round(s.serverCpuMs)],
    ['storm: client CPU (ms)', round(s.clientCpuMs)],
    ['storm: "clients" lists per display (p50)', s.listsPerDisplay],
    ['storm: peak RSS (KiB)', r.peakAfterStormKiB],
  ];
}

function report(r, o) {
  const rows = [
    ['metric', 'value'],
    ['server', `${r.server}, ${r.displays} displays, compression ${r.compression ? 'on' : 'off'}`],
    ['start to listening, median / best (ms)', `${round(r.startMs)} / ${round(r.startMinMs)}`],
    ['idle RSS (KiB)', r.idleRssKiB],
    ...stormRows(r),
  ];
  if (r.schedule) {
    for (const [name, f] of [
      ['schedule_update', r.schedule],
      ['force_time_sync', r.timeSync],
    ]) {
      rows.push([
        `${name} fan-out p50/p95/max (ms)`,
        `${round(f.p50)} / ${round(f.p95)} / ${round(f.max)}${f.timeouts ? ` (${f.timeouts} timed out)` : ''}`,
      ]);
      rows.push([
        `${name} CPU per round p50, server / generator (ms)`,
        `${round(f.cpuP50)} / ${round(f.clientCpuP50)}`,
      ]);
    }
    if (r.state)
      rows.push([
        'GET /api/v1/state: server CPU per request (ms)',
        `${round(r.state.cpuMsPerRequest, 3)} (${r.state.requests} requests, ${r.state.failed} failed)`,
      ]);
    if (r.stateLoad)
      rows.push([
        'GET /api/v1/state during the schedule rounds (per s)',
        `${round(r.stateLoad.ratePerSecond)} answered, ${r.stateLoad.failed} failed`,
      ]);
    rows.push(['schedule form of the rounds', o.scheduleForm]);
    rows.push(['RSS registered / flowing (KiB)', `${r.registeredRssKiB} / ${r.flowingRssKiB}`]);
    rows.push(['RSS per display (KiB)', round(r.perDisplayKiB)]);
  }
  rows.push(['peak RSS (KiB)', r.peakRssKiB]);
  rows.push(['load average at start', r.loadAverage]);
  console.log(table(rows));
  console.log(`RESULT ${JSON.stringify(r)}`);
}

main().then(
  () => process.exit(0),
  (err) => {
    console.error(`loadgen: ${err.stack ?? err}`);
    process.exit(1);
  },
);
