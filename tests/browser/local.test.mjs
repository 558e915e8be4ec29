// This screen's own choices: the chime when a countdown reaches zero, and the mirrored picture.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  PHONE,
  itemAround,
  launchBrowser,
  openPage,
  scheduleOf,
  startServer,
  waitFor,
  waitForText,
} from './support/harness.mjs';

let server;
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

before(async () => {
  server = await startServer({ schedule: scheduleOf([itemAround('y', 'Encore', -5, 10)]) });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the chime sounds when the countdown reaches zero, only where it is turned on', async () => {
  // Both pages run on Playwright's clock, which the test moves past zero.
  const withChime = await openPage(browser, server.url, {
    viewport: PHONE,
    initScript: recordTones,
    storage: { 'marvolt.local': JSON.stringify({ chime: true }) },
    clock: true,
  });
  const without = await openPage(browser, server.url, { viewport: PHONE, initScript: recordTones, clock: true });
  // An item that ends about six seconds from now.
  const channel = await connectChannel(server.port);
  channel.send(
    'schedule_update',
    scheduleOf([itemAround('x', 'Short act', 54 / 60, 1), itemAround('y', 'Encore', -5, 10)]),
  );
  await channel.close();
  for (const { page } of [withChime, without]) await waitForText(page, '#display-view [data-test=digits]', /^00:0\d$/);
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
  await withChime.close();
  await without.close();
});

test('the mirror is set from the screen menu and kept over a reload', async () => {
  const view = await openPage(browser, server.url);
  const { page } = view;
  await page.mouse.move(300, 300);
  await page.click('#control-bar .cb-menu-wrap > button');
  await page.check('#control-bar .cb-menu input[type=checkbox] >> nth=1');
  const transform = () => page.$eval('#stage', (el) => getComputedStyle(el).transform);
  assert.equal(await transform(), 'matrix(-1, 0, 0, 1, 0, 0)');
  await page.reload();
  await page.waitForSelector('html[data-ready="true"]');
  assert.equal(await transform(), 'matrix(-1, 0, 0, 1, 0, 0)');
  assert.equal(await page.isChecked('#control-bar .cb-menu input[type=checkbox] >> nth=1'), true);
  view.assertClean();
  await view.close();
});
