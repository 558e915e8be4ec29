// Chromium pages against a real server, for the browser tests: every console error and page
// error fails the test unless the test expects it. The server and Chromium run on a fixed
// clock (testClock, 10:00 UTC at the start of the file's run), so that schedules built around
// "now" mean the same at any hour; a test that needs another time of day passes its own clock.
import { chromium } from 'playwright-core';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { fixedClock } from '../../support/fixed-clock.mjs';
import { makeTempFolder, removeFolder, startMarvolt } from '../../support/marvolt-process.mjs';
import { startProxy } from './tcp-proxy.mjs';

export const DESKTOP = { width: 1920, height: 1080 };
export const PHONE = { width: 390, height: 844 };

/** The clock of the browser tests unless one says otherwise. */
export const testClock = fixedClock('10:00');

/** Console errors of a page whose connections a test cuts: a resource cut off in transfer. */
export const CUT_OFF = [/^Failed to load resource: net::ERR_(CONTENT_LENGTH_MISMATCH|CONNECTION_RESET|EMPTY_RESPONSE)/];

export function launchBrowser({ clock = testClock } = {}) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    env: { ...process.env, ...clock.env },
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

/**
 * A server with a settings file written beforehand. settings: members of the settings file
 * (schedule, scheduleOffset, warnTime...); env: further environment variables of the server;
 * clock: the clock it runs on. Resolves to the running server plus restart().
 */
export async function startServer(settings = {}, { env: extra, clock = testClock } = {}) {
  const folder = await makeTempFolder('marvolt-browser-');
  const config = path.join(folder, 'marvolt.conf');
  await writeFile(config, JSON.stringify(settings));
  const env = { ...process.env, ...extra, ...clock.env };
  let server = await startMarvolt({ config, env });
  return {
    get url() {
      return server.url;
    },
    get port() {
      return server.port;
    },
    config,
    /** Stops the process (as an interrupt would) and starts it again on the same port. */
    async restart() {
      await server.kill('SIGINT');
      server = await startMarvolt({ config, port: server.port, env });
    },
    async kill() {
      await server.kill('SIGINT');
    },
    async start() {
      server = await startMarvolt({ config, port: server.port, env });
    },
    async stop() {
      await server.stop();
      await removeFolder(folder);
    },
  };
}

/**
 * Opens a fresh page (own context, so own localStorage) at url.
 * Options: viewport, allow (regexps of console errors the test expects), initScript, storage,
 * clock (true: the page runs on Playwright's clock, which page.clock can move ahead), showClock
 * (the fixed clock of its browser, where Playwright's clock starts), answers (a path of the
 * server's mapped to the answer the page gets instead: {status, contentType, body}).
 */
export async function openPage(
  browser,
  url,
  { viewport = DESKTOP, allow = [], initScript, storage, clock = false, showClock = testClock, answers = {} } = {},
) {
  const context = await browser.newContext({ viewport, timezoneId: 'UTC', locale: 'en-GB' });
  for (const [pathname, answer] of Object.entries(answers)) {
    await context.route(
      (address) => address.pathname === pathname,
      (route) => route.fulfill(answer),
    );
  }
  if (clock) {
    // Playwright starts its clock on this process's time, which runs on the real clock.
    await context.clock.install();
    await context.clock.setSystemTime(showClock.now());
  }
  if (initScript) await context.addInitScript(initScript);
  if (storage) {
    await context.addInitScript((items) => {
      if (!sessionStorage.getItem('seeded')) {
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
        sessionStorage.setItem('seeded', '1');
      }
    }, storage);
  }
  const page = await context.newPage();
  const errors = [];
  // A time sample cut off with its connection is lost on purpose: the page takes the next.
  const isTimeSample = (url) => URL.canParse(url) && new URL(url).pathname === '/api/v1/time';
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const text = message.text();
    if (text.startsWith('Failed to load resource') && isTimeSample(message.location().url)) return;
    if (!allow.some((re) => re.test(text))) errors.push(`console: ${text}`);
  });
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => {
    const text = `${request.url()} ${request.failure()?.errorText}`;
    if (isTimeSample(request.url())) return;
    if (!allow.some((re) => re.test(text))) errors.push(`request failed: ${text}`);
  });
  await page.goto(url);
  await page.waitForSelector('html[data-ready="true"]');
  return {
    page,
    context,
    errors,
    /** Fails when the page logged an error it was not allowed to. */
    assertClean() {
      if (errors.length) throw new Error(`errors on the page:\n${errors.join('\n')}`);
    },
    close: () => context.close(),
  };
}

/**
 * One test's show: a server with settings (as startServer), pages on it and proxies in front of
 * it, each closed when the test t ends, passed or failed. browser: the file's browser.
 *   open(options, url)  a page (openPage's options) at url, by default the server's page
 *   proxy(options)      a loopback proxy to the server (tcp-proxy's options)
 */
export async function startShow(t, browser, settings = {}, options = {}) {
  const server = await startServer(settings, options);
  t.after(() => server.stop());
  return {
    server,
    async open(pageOptions = {}, url = server.url) {
      const display = await openPage(browser, url, pageOptions);
      t.after(() => display.close());
      return display;
    },
    async proxy(proxyOptions = {}) {
      const proxy = await startProxy(server.port, proxyOptions);
      t.after(() => proxy.close());
      return proxy;
    },
  };
}

/** Polls fn until it returns a truthy value; throws with the last value after timeoutMs. */
export async function waitFor(fn, { timeoutMs = 5000, what = 'condition', intervalMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

/** The text of the first element matching selector, or null. */
export async function textOf(page, selector) {
  return page.evaluate((s) => {
    const el = document.querySelector(s);
    return el ? el.textContent : null;
  }, selector);
}

/** Waits until the element matching selector shows text matching re; returns the text. */
export async function waitForText(page, selector, re, options = {}) {
  let text = null;
  try {
    return await waitFor(
      async () => {
        text = await textOf(page, selector);
        return text !== null && re.test(text) ? text : null;
      },
      { what: `${selector} to match ${re}`, ...options },
    );
  } catch (error) {
    error.message += `; the text was ${JSON.stringify(text)}`;
    throw error;
  }
}

/** "HH:MM:SS" of a UTC instant. */
export function hms(ms) {
  return new Date(ms).toISOString().slice(11, 19);
}

/** An item of the schedule that started minutesAgo minutes ago (UTC) and lasts duration. */
export function itemAround(id, title, minutesAgo, duration, extra = {}) {
  const start = testClock.now() - minutesAgo * 60000;
  return {
    id,
    title,
    start: hms(Math.floor(start / 1000) * 1000),
    ...(duration === null ? {} : { duration }),
    ...extra,
  };
}

export function scheduleOf(items, extra = {}) {
  return {
    version: 1,
    timeZone: 'UTC',
    items,
    message: { text: '', visible: false, blink: false },
    blackout: false,
    ...extra,
  };
}

/** Seconds of "MM:SS" or "H:MM:SS" digits, sign dropped. */
export function secondsOf(digits) {
  return digits
    .replace(/^\+/, '')
    .split(':')
    .map(Number)
    .reduce((acc, n) => acc * 60 + n, 0);
}

/** Saves a screenshot when MARVOLT_SHOTS names a folder. */
export async function screenshot(page, name) {
  const folder = process.env.MARVOLT_SHOTS;
  if (!folder) return;
  await mkdir(folder, { recursive: true });
  await page.screenshot({ path: path.join(folder, `${name}.png`) });
}

/** The id the page keeps in localStorage. */
export function keptDisplay(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('marvolt.display') ?? 'null'));
}
