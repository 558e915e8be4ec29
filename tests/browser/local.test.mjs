// This screen's own choices: the chime when a countdown reaches zero, and the mirrored picture.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { PHONE, itemAround, launchBrowser, scheduleOf, startShow, waitFor, waitForText } from './support/harness.mjs';

const DIGITS = '#display-view [data-test=digits]';
const MIRROR = '#control-bar .cb-menu input[type=checkbox] >> nth=1';
let browser;

// Web Audio stand-in that records the tones started.
const recordTones = `(() => {
  window.tones = [];
  class Context {
    constructor() { this.state = 'running'; this.currentTime = 0; this.destination = {}; }
    resume() { this.state = 'running'; return Promise.resolve(); }
    createOscillator() {
      return { type: '', frequency: { value: 0 }, connect: (n) => n, start() { window.tones.push(this.frequency.value); }, stop() {} };
    }
    createGain() {
      return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect: (n) => n };
    }
  }
  window.AudioContext = Context;
})();`;

// Counts the page's requests for the shared time, the samples its clock is set by.
const watchTimeSamples = `(() => {
  const fetch = window.fetch;
  const samples = { open: 0, done: 0, last: 0 };
  window.timeSamples = samples;
  window.fetch = (resource, ...rest) => {
    if (!String(resource).includes('/api/v1/time')) return fetch(resource, ...rest);
    samples.open++;
    samples.last = performance.now();
    return fetch(resource, ...rest).finally(() => {
      samples.open--;
      samples.done++;
      samples.last = performance.now();
    });
  };
})();`;

/**
 * Waits until page has taken time samples and then none for half a second: its clock is set.
 * A sample taken while the test moves the page's clock on would set that clock back.
 */
const samplesTaken = (page) =>
  waitFor(
    () =>
      page.evaluate(() => {
        const { open, done, last } = window.timeSamples;
        return done > 0 && open === 0 && performance.now() - last > 500;
      }),
    { what: 'the time samples taken' },
  );

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** A fresh show for test t: the encore starts in five minutes. */
const encoreShow = (t) => startShow(t, browser, { schedule: scheduleOf([itemAround('y', 'Encore', -5, 10)]) });

test('the chime sounds when the countdown reaches zero, only where it is turned on', async (t) => {
  const show = await encoreShow(t);
  // Both pages run on Playwright's clock, which the test moves past zero.
  const withChime = await show.open({
    viewport: PHONE,
    initScript: recordTones + watchTimeSamples,
    storage: { 'marvolt.local': JSON.stringify({ chime: true }) },
    clock: true,
  });
  const without = await show.open({ viewport: PHONE, initScript: recordTones + watchTimeSamples, clock: true });
  for (const { page } of [withChime, without]) {
    await waitForText(page, '#display-view .dv-title', /^Encore$/);
    await samplesTaken(page);
  }
  // An item that ends about six seconds from now.
  const channel = await connectChannel(show.server.port);
  t.after(() => channel.close());
  channel.send(
    'schedule_update',
    scheduleOf([itemAround('x', 'Short act', 54 / 60, 1), itemAround('y', 'Encore', -5, 10)]),
  );
  for (const { page } of [withChime, without]) await waitForText(page, DIGITS, /^00:0\d$/);
  assert.deepEqual(await withChime.page.evaluate(() => window.tones), []);

  // The pages count second by second through zero.
  await Promise.all([withChime.page.clock.runFor(10000), without.page.clock.runFor(10000)]);
  await waitForText(withChime.page, '#display-view .dv-label', /^Overtime$/);
  await waitForText(without.page, '#display-view .dv-label', /^Overtime$/);
  const tones = await waitFor(() => withChime.page.evaluate(() => (window.tones.length >= 3 ? window.tones : null)), {
    what: 'three tones',
  });
  assert.deepEqual(tones, [880, 660, 880]);
  await withChime.page.clock.runFor(3000);
  assert.equal((await withChime.page.evaluate(() => window.tones)).length, 3, 'one chime only');
  assert.deepEqual(await without.page.evaluate(() => window.tones), []);
  withChime.assertClean();
  without.assertClean();
});

test('the mirror is set from the screen menu and kept over a reload', async (t) => {
  const show = await encoreShow(t);
  const view = await show.open();
  const { page } = view;
  const transform = () => page.$eval('#stage', (el) => getComputedStyle(el).transform);
  const mirrored = () =>
    waitFor(async () => (await transform()) === 'matrix(-1, 0, 0, 1, 0, 0)', { what: 'the stage mirrored' });
  assert.equal(await transform(), 'none');
  await page.mouse.move(300, 300);
  await page.click('#control-bar .cb-menu-wrap > button');
  await page.check(MIRROR);
  await mirrored();
  await page.reload();
  await page.waitForSelector('html[data-ready="true"]');
  await mirrored();
  await waitFor(() => page.isChecked(MIRROR), { what: 'the mirror switch on' });
  view.assertClean();
});
