// The shown time is the shared time: not the device's own clock, nor late by the network's
// delay, and it moves when an operator sets the shared clock from a device.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  PHONE,
  hms,
  launchBrowser,
  scheduleOf,
  startShow,
  testClock,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const CLOCK = '#display-view [data-test=digits]'; // with no items the digits show the time of day
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** A show with no items for test t: its pages show the time of day. */
const emptyShow = (t) => startShow(t, browser, { schedule: scheduleOf([]) });

/** A page whose own clock is skewMs off. */
const skewed = (skewMs) => `(() => { const real = Date.now; Date.now = () => real() + ${skewMs}; })();`;

/** Seconds between the shown "HH:MM:SS" and the test clock's UTC time plus expectedMs, wrapped
 *  to +-12 h; null while no time of day is shown. */
async function shownOffBy(page, expectedMs) {
  const shown = await textOf(page, CLOCK);
  if (!/^\d\d:\d\d:\d\d$/.test(shown ?? '')) return null;
  const [h, m, s] = shown.split(':').map(Number);
  const expected = new Date(testClock.now() + expectedMs);
  let diff =
    h * 3600 + m * 60 + s - (expected.getUTCHours() * 3600 + expected.getUTCMinutes() * 60 + expected.getUTCSeconds());
  if (diff > 43200) diff -= 86400;
  if (diff < -43200) diff += 86400;
  return diff;
}

/** How far off the first time of day that page shows is (the page shows none before it knows
 *  the shared time). */
async function firstShownOffBy(page, expectedMs) {
  const { off } = await waitFor(
    async () => {
      const off = await shownOffBy(page, expectedMs);
      return off === null ? null : { off };
    },
    { what: 'a clock' },
  );
  return off;
}

test('a display shows the shared time even when its own clock is wrong', async (t) => {
  const show = await emptyShow(t);
  const display = await show.open({ viewport: PHONE, initScript: skewed(-3600000) });
  const off = await firstShownOffBy(display.page, 0);
  assert.ok(Math.abs(off) <= 1, `shown ${off} s off the shared time`);
  display.assertClean();
});

test('setting the shared clock from a device moves the time on every display', async (t) => {
  const show = await emptyShow(t);
  const { server } = show;
  const skew = (2 * 3600 + 17 * 60) * 1000;
  const operator = await show.open({ initScript: skewed(skew) });
  const display = await show.open({ viewport: PHONE });
  const off = await firstShownOffBy(display.page, 0);
  assert.ok(Math.abs(off) <= 1, `shown ${off} s off the shared time`);

  await openOperator(operator.page, 'live');
  await waitForText(operator.page, '[data-test=device-time]', /This device is 137 min ahead/);
  await operator.page.click('[data-test=clock-sync]');
  await waitFor(
    async () => {
      const off = await shownOffBy(display.page, skew);
      return off !== null && Math.abs(off) <= 1;
    },
    { what: `the display's clock to move ${hms(skew)} ahead` },
  );
  const settings = await waitFor(
    async () => {
      const text = await readFile(server.config, 'utf8');
      return /"timeOffset": \d+\.0/.test(text) ? text : null;
    },
    { what: 'the offset in the settings file' },
  );
  const offset = Number(/"timeOffset": ([\d.]+)/.exec(settings)[1]);
  assert.ok(Math.abs(offset - skew) < 2000, `timeOffset ${offset}`);

  // Back to the test clock's time, from a device whose clock is right.
  const channel = await connectChannel(server.port);
  t.after(() => channel.close());
  channel.send('time_sync', new Date(testClock.now()).toISOString());
  await waitFor(async () => Math.abs((await shownOffBy(display.page, 0)) ?? 99) <= 1, {
    what: 'the shared time back on the test clock',
  });
  operator.assertClean();
  display.assertClean();
});

/** Our clock minus the page's monotonic clock, from the quickest of a few echoes. */
async function pageClockOffset(page) {
  let best = null;
  for (let i = 0; i < 10; i++) {
    const sent = performance.timeOrigin + performance.now();
    const at = await page.evaluate(() => performance.now());
    const received = performance.timeOrigin + performance.now();
    if (!best || received - sent < best.rtt) best = { rtt: received - sent, offset: (sent + received) / 2 - at };
  }
  return best.offset;
}

/** The shared time minus our clock, from the quickest of a few requests to server. */
async function sharedClockOffset(server) {
  let best = null;
  for (let i = 0; i < 5; i++) {
    const sent = performance.timeOrigin + performance.now();
    const { now } = await (await fetch(`${server.url}/api/v1/time`)).json();
    const received = performance.timeOrigin + performance.now();
    if (!best || received - sent < best.rtt) best = { rtt: received - sent, offset: now - (sent + received) / 2 };
  }
  return best.offset;
}

test('a display behind a slow link allows for its delay', async (t) => {
  const delayMs = 150;
  const show = await emptyShow(t);
  const proxy = await show.proxy({ delayMs });
  const display = await show.open(
    {
      viewport: PHONE,
      initScript: () => {
        window.flips = [];
        new MutationObserver(() => {
          const text = document.querySelector('#display-view [data-test=digits]')?.textContent;
          if (text && text !== window.flips.at(-1)?.[1]) window.flips.push([performance.now(), text]);
        }).observe(document, { subtree: true, childList: true, characterData: true });
      },
    },
    `http://127.0.0.1:${proxy.port}/`,
  );
  // The page's monotonic clock to the shared time, through our own clock.
  const toShared = (await pageClockOffset(display.page)) + (await sharedClockOffset(show.server));
  // How late each of the last flips came after its second of the shared time.
  const lateness = async () => {
    const flips = (await display.page.evaluate(() => window.flips)).slice(-5);
    if (flips.length < 5) return null;
    return flips.map(([at, text]) => {
      const shared = at + toShared;
      const [h, m, s] = text.split(':').map(Number);
      const second = Math.floor(shared / 86400000) * 86400000 + ((h * 60 + m) * 60 + s) * 1000;
      return ((((shared - second + 43200000) % 86400000) + 86400000) % 86400000) - 43200000;
    });
  };
  // It converges within seconds; before, every flip came a whole one-way delay late.
  let late = null;
  try {
    await waitFor(
      async () => {
        late = await lateness();
        return late && Math.abs([...late].sort((a, b) => a - b)[2]) < delayMs / 3;
      },
      { timeoutMs: 20000, intervalMs: 500, what: `flips well within the ${delayMs} ms delay` },
    );
  } catch (error) {
    error.message += `; the last flips came ${JSON.stringify(late?.map(Math.round))} ms late`;
    throw error;
  }
  display.assertClean();
});
