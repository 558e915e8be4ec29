// Runs Marvolt and the baseline in alternation at several sizes, prints each run's table, a
// side-by-side table with ratios per size, the targets, and one line "COMPARE {json}".
// Start it through bench/run.sh (descriptor limit, core pinning).
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { round, table } from './lib/stats.mjs';
import { scheduleFor } from './lib/schedule.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..');
const MB = 1e6 / 1024; // KiB in a megabyte

function options(argv) {
  const o = {
    displays: '100,300,1000',
    uncompressed: '1000',
    rounds: '20',
    stormTimeout: '120',
    drainTimeout: '120',
    rssLimitMib: '4096',
    phaseTimeout: '420',
    build: 'yes',
    buildDir: path.join(repo, 'build-bench'),
  };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(\w)/g, (_, c) => c.toUpperCase());
    if (!(key in o)) throw new Error(`unknown option ${argv[i]}`);
    o[key] = argv[i + 1];
  }
  return o;
}

function build(buildDir) {
  const steps = [
    ['cmake', ['-S', repo, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release', '-DMARVOLT_BUILD_TESTS=OFF']],
    ['cmake', ['--build', buildDir, '--target', 'marvolt', 'marvolt-sendfloor', '-j2']],
  ];
  for (const [cmd, args] of steps) {
    const r = spawnSync(cmd, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed`);
  }
}

/// The sender CPU per round of a bare loop of one send() per display of a frame the size of a
/// round's "schedule" message: what the kernel takes whoever serves the displays.
function sendFloor(buildDir, n, rounds) {
  const bytes = 4 + JSON.stringify({ event: 'schedule', data: scheduleFor(0) }).length;
  const r = spawnSync(
    path.join(buildDir, 'bin', 'marvolt-sendfloor'),
    ['--displays', String(n), '--rounds', String(rounds), '--bytes', String(bytes)],
    { encoding: 'utf8' },
  );
  process.stdout.write(r.stdout ?? '');
  const line = (r.stdout ?? '').split('\n').find((l) => l.startsWith('FLOOR '));
  return line ? JSON.parse(line.slice(6)) : null;
}

/// One loadgen run with a hard limit on its whole duration.
function runLoadgen(args, limitS) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(here, 'loadgen.mjs'), ...args], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
    });
    const timer = setTimeout(() => child.kill('SIGTERM'), limitS * 1000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      const line = out.split('\n').find((l) => l.startsWith('RESULT '));
      process.stdout.write(
        out
          .split('\n')
          .filter((l) => !l.startsWith('RESULT '))
          .join('\n'),
      );
      if (line) resolve(JSON.parse(line.slice(7)));
      else resolve({ failed: signal ? `killed after ${limitS} s` : `exit status ${code}` });
    });
  });
}

const num = (v) => (typeof v === 'number' ? v : NaN); // null in JSON stands for NaN
const ms = (v) => (Number.isFinite(v) ? round(v, 1) : '-');
const ratio = (base, ours) =>
  Number.isFinite(base) && Number.isFinite(ours) && ours > 0 ? `${round(base / ours, 1)}x` : '-';

function stormCell(r) {
  if (r.failed) return r.failed;
  const s = r.storm;
  if (s.stoppedAtRssLimit) return `stopped at RSS limit after ${round(s.ms / 1000, 1)} s`;
  return s.timedOut ? `timed out after ${round(s.ms / 1000, 1)} s` : ms(s.ms);
}

function comparison(m, b, floor) {
  const get = (r, f) => (r.failed ? NaN : num(f(r)));
  const rows = [['', 'marvolt', 'baseline', 'baseline / marvolt']];
  const add = (name, f, cell = ms) => rows.push([name, cell(get(m, f)), cell(get(b, f)), ratio(get(b, f), get(m, f))]);
  add('start to listening, median (ms)', (r) => r.startMs);
  add(
    'idle RSS (KiB)',
    (r) => r.idleRssKiB,
    (v) => (Number.isFinite(v) ? v : '-'),
  );
  rows.push([
    'storm: all hold final list (ms)',
    stormCell(m),
    stormCell(b),
    (b.storm?.timedOut ? '> ' : '') +
      ratio(
        get(b, (r) => r.storm.ms),
        get(m, (r) => (r.storm.timedOut ? NaN : r.storm.ms)),
      ),
  ]);
  add('storm: server CPU (ms)', (r) => r.storm.serverCpuMs);
  add(
    'storm: peak RSS (KiB)',
    (r) => r.peakAfterStormKiB,
    (v) => (Number.isFinite(v) ? v : '-'),
  );
  for (const [name, key] of [
    ['schedule_update', 'schedule'],
    ['force_time_sync', 'timeSync'],
  ]) {
    add(`${name} fan-out p50 (ms)`, (r) => r[key]?.p50);
    add(`${name} fan-out p95 (ms)`, (r) => r[key]?.p95);
    add(`${name} fan-out max (ms)`, (r) => r[key]?.max);
    add(`${name} server CPU/round p50 (ms)`, (r) => r[key]?.cpuP50);
  }
  add('RSS per display, flowing (KiB)', (r) => r.perDisplayKiB);
  add(
    'peak RSS (KiB)',
    (r) => r.peakRssKiB,
    (v) => (Number.isFinite(v) ? v : '-'),
  );
  if (floor) {
    const base = get(b, (r) => r.schedule?.cpuP50);
    rows.push([
      'bare send loop: CPU/round p50 (ms)',
      ms(floor.cpuP50),
      '',
      `at most ${ratio(base, floor.cpuP50)} for any server`,
    ]);
  }
  return table(rows);
}

function targets(results, floors) {
  const find = (server, n, compression) =>
    results.find((r) => r.server === server && r.displays === n && r.compression === compression && !r.failed);
  const lines = [];
  const check = (label, ok, detail) =>
    lines.push(`${ok === undefined ? '  ?' : ok ? 'met' : 'NOT'}  ${label}: ${detail}`);
  const m300 = find('marvolt', 300, true);
  const b300 = find('baseline', 300, true);
  if (m300 && b300 && !m300.storm.timedOut) {
    const x = b300.storm.ms / m300.storm.ms;
    check(
      'storm of 300, compression, >= 10x sooner than baseline',
      x >= 10,
      `${round(x, 1)}x${b300.storm.timedOut ? ' (baseline timed out: lower bound)' : ''}`,
    );
  } else check('storm of 300, compression, >= 10x sooner', undefined, 'not measured');
  const m1000 = find('marvolt', 1000, true);
  if (m1000) {
    check(
      'storm of 1000, compression, within 5 s',
      !m1000.storm.timedOut && m1000.storm.ms <= 5000,
      `${ms(m1000.storm.ms)} ms`,
    );
    check(
      'storm of 1000, compression, peak RSS < 150 MB',
      m1000.peakAfterStormKiB < 150 * MB,
      `${round(m1000.peakAfterStormKiB / MB, 1)} MB`,
    );
    check(
      'memory per display, compression, flowing <= 32 KiB',
      m1000.perDisplayKiB <= 32,
      `${round(m1000.perDisplayKiB, 1)} KiB`,
    );
  }
  for (const [n, c] of [
    [300, true],
    [1000, false],
  ]) {
    const m = find('marvolt', n, c);
    const b = find('baseline', n, c);
    const label = `${n} displays, compression ${c ? 'on' : 'off'}`;
    if (!m?.schedule || !b?.schedule) {
      check(`schedule_update fan-out, ${label}, >= 5x`, undefined, 'not measured');
      continue;
    }
    const x = num(b.schedule.p50) / num(m.schedule.p50);
    const y = num(b.schedule.cpuP50) / num(m.schedule.cpuP50);
    const show = (v) => (Number.isFinite(v) ? `${round(v, 1)}x` : 'not measured (baseline rounds timed out)');
    check(`schedule_update fan-out p50, ${label}, >= 5x faster`, Number.isFinite(x) ? x >= 5 : undefined, show(x));
    const floor = floors.get(n);
    const bound =
      floor && !c
        ? ` (a bare send loop takes ${ms(floor.cpuP50)} ms: at most ${ratio(num(b.schedule.cpuP50), floor.cpuP50)} for any server)`
        : '';
    check(
      `schedule_update server CPU/round, ${label}, >= 5x less`,
      Number.isFinite(y) ? y >= 5 : undefined,
      show(y) + bound,
    );
  }
  const ours = results.filter((r) => r.server === 'marvolt' && !r.failed);
  if (ours.length) {
    const idle = Math.max(...ours.map((r) => r.idleRssKiB));
    const start = Math.max(...ours.map((r) => r.startMs)); // each run's median of several starts
    check('idle RSS < 5 MB (worst run)', idle < 5 * MB, `${round(idle / MB, 2)} MB`);
    check('start to listening < 50 ms (worst run median)', start < 50, `${ms(start)} ms`);
  }
  return lines.join('\n');
}

async function main() {
  const o = options(process.argv.slice(2));
  if (o.build === 'yes') build(o.buildDir);
  const binary = path.join(o.buildDir, 'bin', 'marvolt');
  const phases = [
    ...o.displays
      .split(',')
      .filter(Boolean)
      .map((n) => ({ n: Number(n), compression: 'on' })),
    ...o.uncompressed
      .split(',')
      .filter(Boolean)
      .map((n) => ({ n: Number(n), compression: 'off' })),
  ];
  const results = [];
  const pairs = [];
  const floors = new Map(); // displays -> bare send loop figures
  for (const phase of phases) {
    const pair = {};
    for (const server of ['marvolt', 'baseline']) {
      console.log(`\n== ${server}, ${phase.n} displays, compression ${phase.compression}`);
      const r = await runLoadgen(
        [
          '--server',
          server,
          '--binary',
          binary,
          '--displays',
          String(phase.n),
          '--compression',
          phase.compression,
          '--rounds',
          o.rounds,
          '--storm-timeout',
          o.stormTimeout,
          '--drain-timeout',
          o.drainTimeout,
          '--rss-limit-mib',
          o.rssLimitMib,
        ],
        Number(o.phaseTimeout),
      );
      Object.assign(r, { server, displays: phase.n, compression: r.compression ?? phase.compression === 'on' });
      if (server === 'baseline' && !r.failed && !r.schedule && r.storm?.stoppedAtRssLimit) {
        // Its storm cannot finish here; its rounds are measured after a registration that
        // sends no lists, which leaves the same registered displays.
        console.log(
          `\n== baseline, ${phase.n} displays, compression ${phase.compression}: rounds after a registration without lists`,
        );
        const rounds = await runLoadgen(
          [
            '--server',
            server,
            '--displays',
            String(phase.n),
            '--compression',
            phase.compression,
            '--rounds',
            o.rounds,
            '--drain-timeout',
            o.drainTimeout,
            '--rounds-only',
            'yes',
            '--start-samples',
            '1',
            '--baseline-args',
            '--no-init-lists',
          ],
          Number(o.phaseTimeout),
        );
        if (rounds.schedule)
          Object.assign(r, { schedule: rounds.schedule, timeSync: rounds.timeSync, roundsWithoutLists: true });
      }
      pair[server] = r;
      results.push(r);
    }
    if (phase.compression === 'off') {
      console.log(`\n== bare send loop, ${phase.n} displays`);
      pair.floor = sendFloor(o.buildDir, phase.n, Number(o.rounds));
      if (pair.floor) floors.set(phase.n, pair.floor);
    }
    pairs.push({ phase, pair });
  }
  for (const { phase, pair } of pairs) {
    const note = pair.baseline.roundsWithoutLists
      ? '\n(baseline fan-out rows: measured after a registration without lists)'
      : '';
    console.log(
      `\n== ${phase.n} displays, compression ${phase.compression}\n${comparison(pair.marvolt, pair.baseline, pair.floor)}${note}`,
    );
  }
  console.log(`\n== targets\n${targets(results, floors)}`);
  console.log(`COMPARE ${JSON.stringify({ results, sendFloors: [...floors.values()] })}`);
}

main().catch((err) => {
  console.error(`compare: ${err.stack ?? err}`);
  process.exit(1);
});
