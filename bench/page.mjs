// The display page in headless Chromium: how close its seconds flip to the shared time's, and
// what it costs to run. Not a test: it prints figures for a person to judge.
//
//   node bench/page.mjs [--target clock|cost|all] [--binary build-bench/bin/marvolt]
//                       [--seconds 30] [--clock-seconds 30] [--cases NAME,...]
//                       [--skews 0,93.4,-41.7,3600] [--delays 0,40,150] [--items 500]
//                       [--heap-every 300] [--heap-diff]
//
// Clock: one Chromium per device-clock skew (libfaketime), each with one page per link delay
// (direct, or through a proxy that holds every chunk that long each way); the bench stamps each
// change of the digits inside the page and maps page time to its own by the best of many echo
// round trips. Cost: one page at a time, main-thread metrics of the Chrome DevTools Protocol
// over --seconds.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';
import WebSocket from 'ws';

import { startDelayProxies } from './lib/delayProxy.mjs';
import { freePort, startServer, stopServer } from './lib/serverProcess.mjs';
import { percentile, round, table } from './lib/stats.mjs';

const { values: options } = parseArgs({
  options: {
    target: { type: 'string', default: 'all' },
    binary: { type: 'string', default: 'build-bench/bin/marvolt' },
    seconds: { type: 'string', default: '30' },
    'clock-seconds': { type: 'string', default: '30' },
    cases: { type: 'string', default: '' },
    skews: { type: 'string', default: '0,93.4,-41.7,3600' },
    delays: { type: 'string', default: '0,40,150' },
    items: { type: 'string', default: '500' },
    'heap-every': { type: 'string', default: '300' },
    'heap-diff': { type: 'boolean', default: false },
  },
});
const numbers = (text) => text.split(',').filter(Boolean).map(Number);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const hostNow = () => performance.timeOrigin + performance.now();

const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1';
const TIME_OFFSET_MS = 12345; // the shared time runs this far ahead of the host's clock
const sharedNow = () => hostNow() + TIME_OFFSET_MS;
const DIGITS = '#display-view [data-test=digits]';

// --- schedules ---------------------------------------------------------------------------

const pad = (n) => String(n).padStart(2, '0');
const hms = (ms) => {
  const d = new Date(ms);
  return `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
};

function scheduleOf(items) {
  return { version: 1, timeZone: 'UTC', items, message: { text: '', visible: false, blink: false }, blackout: false };
}

/// A conference day around now: the third of six items is running.
function smallSchedule() {
  const at = (minutesAgo) => hms(Math.floor((sharedNow() - minutesAgo * 60000) / 1000) * 1000);
  return scheduleOf([
    { id: 'reg', title: 'Registration and coffee', start: at(75), duration: 30, note: 'Badges at the side entrance' },
    { id: 'open', title: 'Welcome and opening remarks', start: at(45), duration: 15, speaker: 'Mira Okafor' },
    {
      id: 'key',
      title: 'Keynote: Building resilient live systems',
      start: at(28),
      duration: 35,
      speaker: 'Dr. Jonas Lindqvist',
      note: 'Handheld mic 2 as backup. Q&A from the floor at the end.',
    },
    { id: 'panel', title: 'Panel: The future of hybrid events', start: at(-7), duration: 45, speaker: 'Four guests' },
    { id: 'lunch', title: 'Lunch', start: at(-52), duration: 60 },
    {
      id: 'ws',
      title: 'Workshops in rooms A and B',
      start: at(-112),
      duration: 90,
      note: 'Projector in room B needs HDMI adapter',
    },
  ]);
}

/// A festival's running order: count items of eight minutes, the twentieth running now.
function festivalSchedule(count) {
  const first = Math.floor((sharedNow() - (19 * 8 + 3) * 60000) / 60000) * 60000;
  const acts = ['Opening set', 'Acoustic session', 'DJ set', 'Talk: sound on small stages', 'Headliner', 'Changeover'];
  return scheduleOf(
    Array.from({ length: count }, (_, i) => ({
      id: `act-${i}`,
      title: `${acts[i % acts.length]} ${i + 1}`,
      start: hms(first + i * 8 * 60000).slice(0, 5),
      duration: 8,
      ...(i % 2 ? { speaker: `Performer ${i}` } : {}),
      ...(i % 3 === 0 ? { note: `Stage ${1 + (i % 4)}: line check before, ${i % 5} wireless mics` } : {}),
    })),
  );
}

/// One item running for the next half hour, ending on a whole second of the shared time.
function countdownSchedule() {
  const start = Math.floor(sharedNow() / 1000) * 1000 - 60000;
  return {
    schedule: scheduleOf([{ id: 'talk', title: 'Talk', start: hms(start), duration: 30 }]),
    end: start + 30 * 60000,
  };
}

// --- server, browser, page -----------------------------------------------------------------

async function startMarvolt(settings) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolt-page-bench-'));
  const config = path.join(folder, 'marvolt.conf');
  fs.writeFileSync(config, JSON.stringify({ timeOffset: TIME_OFFSET_MS, ...settings }));
  const port = await freePort();
  const cores = `0-${os.cpus().length - 1}`;
  const { child } = await startServer(
    [options.binary, '--no-gui', '--port', String(port), '--config', config],
    cores,
    port,
  );
  return {
    port,
    async stop() {
      await stopServer(child, 'SIGINT');
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

/// Sends one event on a channel connection of its own (no display registers).
async function sendEvent(port, event, data) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/marvolt`);
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  ws.send(JSON.stringify({ event, data }));
  await sleep(100);
  ws.close();
}

function launchBrowser(skewSeconds = 0) {
  const env = { ...process.env };
  if (skewSeconds)
    Object.assign(env, { LD_PRELOAD: FAKETIME_LIB, FAKETIME: `${skewSeconds >= 0 ? '+' : ''}${skewSeconds}` });
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    env,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

async function openPage(browser, url, { viewport, storage, initScript }) {
  const context = await browser.newContext({ viewport, timezoneId: 'UTC', locale: 'en-GB' });
  if (storage) {
    await context.addInitScript((items) => {
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, storage);
  }
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  await page.goto(url, { timeout: 60000 });
  await page.waitForSelector('html[data-ready="true"]', { timeout: 60000 });
  return page;
}

// --- the clock -----------------------------------------------------------------------------

/// Stamps every change of the display's digits with the page's monotonic time.
function recordFlips() {
  window.flips = [];
  let last = null;
  new MutationObserver(() => {
    const text = document.querySelector('#display-view [data-test=digits]')?.textContent ?? null;
    if (text === last) return;
    last = text;
    window.flips.push([performance.now(), text]);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/// Host time minus page time, from the echo round trip that took least.
async function pageClockOffset(page, rounds = 15) {
  let best = null;
  for (let i = 0; i < rounds; i++) {
    const sent = hostNow();
    const pageTime = await page.evaluate(() => performance.now());
    const received = hostNow();
    if (!best || received - sent < best.rtt) best = { rtt: received - sent, offset: (sent + received) / 2 - pageTime };
  }
  return best;
}

/// The shared instant at which text should have appeared, nearest to sharedAt; null if the
/// text is not digits.
function expectedFlip(text, sharedAt, countdownEnd) {
  const parts = /^(?:(\d+):)?(\d{1,2}):(\d\d)$/.exec(text ?? '');
  if (!parts) return null;
  const seconds = (Number(parts[1] ?? 0) * 60 + Number(parts[2])) * 60 + Number(parts[3]);
  if (countdownEnd !== null) return countdownEnd - seconds * 1000;
  const day = 86400000;
  let at = Math.floor(sharedAt / day) * day + seconds * 1000;
  if (at - sharedAt > day / 2) at -= day;
  if (sharedAt - at > day / 2) at += day;
  return at;
}

/// Collects the flips of every display over ms and turns them into errors on the shared time.
async function measureFlips(displays, ms, countdownEnd, midway) {
  for (const d of displays) d.mapping = await pageClockOffset(d.page);
  const start = hostNow();
  await Promise.all(
    displays.map((d) =>
      d.page.evaluate(() => {
        window.flips = [];
      }),
    ),
  );
  await sleep(ms / 2);
  if (midway) await midway();
  await sleep(ms / 2);
  const results = [];
  for (const d of displays) {
    const flips = await d.page.evaluate(() => window.flips);
    const after = await pageClockOffset(d.page);
    const offset = (d.mapping.offset + after.offset) / 2;
    const errors = [];
    const bySecond = new Map();
    let anomalies = 0;
    let previous = null;
    for (const [pageTime, text] of flips) {
      const shared = pageTime + offset + TIME_OFFSET_MS;
      const expected = expectedFlip(text, shared, countdownEnd);
      if (expected === null || shared < start + TIME_OFFSET_MS) continue;
      if (previous !== null && Math.abs(Math.abs(expected - previous) - 1000) > 1) anomalies++;
      previous = expected;
      errors.push(shared - expected);
      bySecond.set(expected, shared);
    }
    results.push({
      ...d.label,
      errors,
      bySecond,
      anomalies,
      mappingRttMs: Math.max(d.mapping.rtt, after.rtt),
      mappingDriftMs: after.offset - d.mapping.offset,
    });
  }
  return results;
}

/// The largest and median spread of flip instants, per shared second, among results.
function spread(results) {
  const seconds = new Map();
  for (const r of results) {
    for (const [second, at] of r.bySecond) {
      if (!seconds.has(second)) seconds.set(second, []);
      seconds.get(second).push(at);
    }
  }
  const spreads = [...seconds.values()]
    .filter((a) => a.length === results.length)
    .map((a) => Math.max(...a) - Math.min(...a));
  return { p50: percentile(spreads, 50), max: percentile(spreads, 100) };
}

function clockReport(title, results, delays) {
  const rows = [['display (skew s, delay ms)', 'flips', 'median ms', 'max |ms|', 'jumps', 'map rtt']];
  for (const r of results) {
    const abs = r.errors.map(Math.abs);
    rows.push([
      `${r.skew} s, ${r.delay} ms`,
      r.errors.length,
      round(percentile(r.errors, 50), 1),
      round(percentile(abs, 100), 1),
      r.anomalies,
      round(r.mappingRttMs, 1),
    ]);
  }
  const groups = [['link', 'worst median ms', 'max |ms|', 'skew p50 ms', 'skew max ms']];
  const summaryRows = [];
  for (const delay of [...delays, 'all']) {
    const group = delay === 'all' ? results : results.filter((r) => r.delay === delay);
    const medians = group.map((r) => Math.abs(percentile(r.errors, 50)));
    const max = Math.max(...group.flatMap((r) => r.errors.map(Math.abs)));
    const s = spread(group);
    const row = {
      link: delay === 'all' ? 'all' : `${delay} ms`,
      worstMedianMs: round(Math.max(...medians), 1),
      maxMs: round(max, 1),
      skewP50Ms: round(s.p50, 1),
      skewMaxMs: round(s.max, 1),
    };
    summaryRows.push(row);
    groups.push(Object.values(row));
  }
  console.log(`\n${title}: error = flip on the page - second of the shared time (positive: late)\n`);
  console.log(table(rows));
  console.log();
  console.log(table(groups));
  return summaryRows;
}

async function runClock() {
  const skews = numbers(options.skews);
  const delays = numbers(options.delays);
  const seconds = Number(options['clock-seconds']);
  const server = await startMarvolt({ schedule: scheduleOf([]) });
  const proxies = await startDelayProxies(
    server.port,
    delays.filter((d) => d > 0),
  );
  const portFor = (delay) => (delay > 0 ? proxies.ports[delays.filter((d) => d > 0).indexOf(delay)] : server.port);
  const browsers = [];
  const displays = [];
  try {
    for (const skew of skews) {
      const browser = await launchBrowser(skew);
      browsers.push(browser);
      for (const delay of delays) {
        const page = await openPage(browser, `http://127.0.0.1:${portFor(delay)}/`, {
          viewport: { width: 640, height: 360 },
          initScript: recordFlips,
        });
        displays.push({ page, label: { skew, delay } });
      }
    }
    await Promise.all(
      displays.map((d) =>
        d.page.waitForFunction((s) => /^\d\d:\d\d:\d\d$/.test(document.querySelector(s)?.textContent ?? ''), DIGITS, {
          timeout: 30000,
        }),
      ),
    );
    await sleep(8000); // settle
    // Midway the server sends every display the shared time, as it does every minute.
    const clock = await measureFlips(displays, seconds * 1000, null, () =>
      sendEvent(server.port, 'force_time_sync', null),
    );
    const timeOfDay = clockReport('Clock, time of day', clock, delays);

    const { schedule, end } = countdownSchedule();
    await sendEvent(server.port, 'schedule_update', schedule);
    await sleep(3000);
    const countdown = clockReport('Clock, countdown', await measureFlips(displays, seconds * 1000, end), delays);
    return { timeOfDay, countdown };
  } finally {
    for (const browser of browsers) await browser.close();
    await proxies.stop();
    await server.stop();
  }
}

// --- the cost ------------------------------------------------------------------------------

const DESKTOP = { width: 1920, height: 1080 };
const PHONE = { width: 390, height: 844 };
const BACKSTAGE = { 'marvolt.display': JSON.stringify({ backstageMode: true }) };

function costCases(items) {
  return [
    { name: 'display 1920x1080', schedule: 'small', viewport: DESKTOP },
    { name: 'display 390x844', schedule: 'small', viewport: PHONE },
    { name: 'backstage 1920x1080', schedule: 'small', viewport: DESKTOP, storage: BACKSTAGE },
    { name: 'backstage 390x844', schedule: 'small', viewport: PHONE, storage: BACKSTAGE },
    { name: `display 1920x1080, ${items} items`, schedule: 'festival', viewport: DESKTOP },
    { name: `backstage 1920x1080, ${items} items`, schedule: 'festival', viewport: DESKTOP, storage: BACKSTAGE },
    { name: `backstage 390x844, ${items} items`, schedule: 'festival', viewport: PHONE, storage: BACKSTAGE },
    { name: `schedule tab 1920x1080, ${items} items`, schedule: 'festival', viewport: DESKTOP, open: 'schedule' },
  ];
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

/// Live objects by kind and name (after a collection): count and bytes.
async function heapCensus(cdp) {
  let text = '';
  const collect = ({ chunk }) => {
    text += chunk;
  };
  cdp.on('HeapProfiler.addHeapSnapshotChunk', collect);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', collect);
  const {
    snapshot: { meta },
    nodes,
    strings,
  } = JSON.parse(text);
  const fields = meta.node_fields;
  const types = meta.node_types[0];
  const [typeAt, nameAt, sizeAt] = ['type', 'name', 'self_size'].map((f) => fields.indexOf(f));
  const census = new Map();
  for (let i = 0; i < nodes.length; i += fields.length) {
    const key = `${types[nodes[i + typeAt]]} ${strings[nodes[i + nameAt]].slice(0, 60)}`;
    const entry = census.get(key) ?? { count: 0, bytes: 0 };
    entry.count += 1;
    entry.bytes += nodes[i + sizeAt];
    census.set(key, entry);
  }
  return census;
}

/// Where a census key belongs: what the page's script holds, the document and other native
/// objects, the engine's own code, caches and tables, or what the DevTools protocol keeps of
/// each request while the bench watches the page.
const SCRIPT_KINDS = [
  'object',
  'closure',
  'array',
  'string',
  'concatenated string',
  'sliced string',
  'number',
  'regexp',
  'symbol',
  'bigint',
];
function censusPart(key) {
  if (key.startsWith('native blink::NetworkResourcesData')) return 'inspector records';
  if (SCRIPT_KINDS.some((kind) => key.startsWith(`${kind} `)) && !key.includes(' system / ')) return 'script objects';
  if (
    key.startsWith('code ') ||
    key.startsWith('object shape ') ||
    key.includes(' system / ') ||
    key.startsWith('hidden ') ||
    key.startsWith('synthetic ') ||
    /^native blink::Heap\w*Backing/.test(key)
  )
    return 'engine';
  return 'document and native';
}

/// Bytes grown per part between two censuses.
function growthByPart(before, after) {
  const parts = { 'script objects': 0, 'document and native': 0, engine: 0, 'inspector records': 0 };
  for (const key of new Set([...before.keys(), ...after.keys()])) {
    parts[censusPart(key)] += (after.get(key)?.bytes ?? 0) - (before.get(key)?.bytes ?? 0);
  }
  return parts;
}

/// The kinds whose bytes grew most between two censuses.
function censusGrowth(before, after, rows = 20) {
  const growth = [...after]
    .map(([key, a]) => {
      const b = before.get(key) ?? { count: 0, bytes: 0 };
      return { key, count: a.count - b.count, bytes: a.bytes - b.bytes };
    })
    .filter((g) => g.bytes !== 0 || g.count !== 0);
  growth.sort((x, y) => y.bytes - x.bytes);
  return growth.slice(0, rows);
}

async function heapAfterGc(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await metrics(cdp)).JSHeapUsedSize;
}

/// Time from a click on selector to the end of the frame that shows its result.
function timeClick(page, selector) {
  return page.evaluate(async (s) => {
    const start = performance.now();
    document.querySelector(s).click();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - start;
  }, selector);
}

async function runCostCase(browser, url, c, seconds) {
  const page = await openPage(browser, url, c);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.waitForFunction(
    () => /\d:\d\d/.test(document.querySelector('[data-test=digits]:not([hidden] *)')?.textContent ?? ''),
    null,
    { timeout: 30000 },
  );
  const result = { name: c.name };
  if (c.open) {
    result.panelOpenMs = await timeClick(page, '[data-test=open-operator]');
    result.tabOpenMs = await timeClick(page, `[data-test=tab-${c.open}]`);
  }
  await page.waitForSelector('#control-bar:not(.is-visible)', { timeout: 10000 });
  await sleep(1500); // the fade, and a quiet moment
  const censusStart = options['heap-diff'] ? await heapCensus(cdp) : null;
  const heapStart = await heapAfterGc(cdp);
  const heapSamples = [heapStart];
  const before = await metrics(cdp);
  const heapEvery = Number(options['heap-every']) * 1000;
  let left = seconds * 1000;
  while (left > 0) {
    const step = seconds * 1000 > heapEvery ? Math.min(left, heapEvery) : left;
    await sleep(step);
    left -= step;
    if (left > 0) heapSamples.push(await heapAfterGc(cdp));
  }
  const after = await metrics(cdp);
  heapSamples.push(await heapAfterGc(cdp));
  if (censusStart) {
    const censusEnd = await heapCensus(cdp);
    const rows = [['kind and name', 'objects', 'bytes']];
    for (const g of censusGrowth(censusStart, censusEnd)) rows.push([g.key, g.count, g.bytes]);
    console.error(`\n  ${c.name}: heap growth by kind\n${table(rows)}\n`);
    result.heapGrowthKiB = Object.fromEntries(
      Object.entries(growthByPart(censusStart, censusEnd)).map(([part, bytes]) => [part, bytes / 1024]),
    );
  }
  const perSecond = (key) => (after[key] - before[key]) / seconds;
  Object.assign(result, {
    taskMsPerS: perSecond('TaskDuration') * 1000,
    threadCpuMsPerS: perSecond('ThreadTime') * 1000,
    processCpuMsPerS: perSecond('ProcessTime') * 1000,
    scriptMsPerS: perSecond('ScriptDuration') * 1000,
    layoutsPerS: perSecond('LayoutCount'),
    styleRecalcsPerS: perSecond('RecalcStyleCount'),
    nodes: after.Nodes,
    heapStartKiB: heapStart / 1024,
    heapEndKiB: heapSamples[heapSamples.length - 1] / 1024,
    heapMaxKiB: Math.max(...heapSamples) / 1024,
  });
  await page.context().close();
  return result;
}

async function runCost() {
  const seconds = Number(options.seconds);
  const items = Number(options.items);
  const wanted = options.cases ? options.cases.split(',').filter(Boolean) : null;
  const cases = costCases(items).filter((c) => !wanted || wanted.some((w) => c.name.includes(w)));
  const browser = await launchBrowser();
  const results = [];
  try {
    for (const kind of ['small', 'festival']) {
      const mine = cases.filter((c) => c.schedule === kind);
      if (!mine.length) continue;
      const server = await startMarvolt({ schedule: kind === 'small' ? smallSchedule() : festivalSchedule(items) });
      try {
        for (const c of mine) {
          const result = await runCostCase(browser, `http://127.0.0.1:${server.port}/`, c, seconds);
          results.push(result);
          console.error(`  ${c.name}: ${JSON.stringify(result)}`);
        }
      } finally {
        await server.stop();
      }
    }
  } finally {
    await browser.close();
  }
  const rows = [
    [
      'case',
      'task ms/s',
      'cpu ms/s',
      'process ms/s',
      'script ms/s',
      'layouts/s',
      'styles/s',
      'nodes',
      'heap KiB start',
      'end',
      'max',
      'panel ms',
      'tab ms',
    ],
  ];
  for (const r of results) {
    rows.push([
      r.name,
      round(r.taskMsPerS, 1),
      round(r.threadCpuMsPerS, 1),
      round(r.processCpuMsPerS, 1),
      round(r.scriptMsPerS, 1),
      round(r.layoutsPerS, 2),
      round(r.styleRecalcsPerS, 2),
      r.nodes,
      round(r.heapStartKiB, 0),
      round(r.heapEndKiB, 0),
      round(r.heapMaxKiB, 0),
      r.panelOpenMs === undefined ? '' : round(r.panelOpenMs, 0),
      r.tabOpenMs === undefined ? '' : round(r.tabOpenMs, 0),
    ]);
  }
  console.log(`\nCost over ${seconds} s (main-thread metrics; heap after garbage collection)\n`);
  console.log(table(rows));
  const grown = results.filter((r) => r.heapGrowthKiB);
  if (grown.length) {
    const parts = Object.keys(grown[0].heapGrowthKiB);
    const growthRows = [['case', ...parts.map((p) => `${p} KiB`)]];
    for (const r of grown) growthRows.push([r.name, ...parts.map((p) => round(r.heapGrowthKiB[p], 1))]);
    console.log(`\nHeap growth from start to end, by part (--heap-diff)\n`);
    console.log(table(growthRows));
  }
  return results.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, round(v, 2)])));
}

// --- main ----------------------------------------------------------------------------------

const output = { loadAverage: os.loadavg().map((l) => round(l, 2)) };
console.log(`load average at start: ${output.loadAverage.join(' ')}`);
if (options.target === 'clock' || options.target === 'all') output.clock = await runClock();
if (options.target === 'cost' || options.target === 'all') output.cost = await runCost();
console.log(`\nPAGE ${JSON.stringify(output)}`);
