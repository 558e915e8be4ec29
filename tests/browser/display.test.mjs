// A display registers, counts down the current item, follows the warning time and the
// offset, and shows a message instead of a schedule it cannot read.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  itemAround,
  keptDisplay,
  launchBrowser,
  openPage,
  scheduleOf,
  secondsOf,
  startServer,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';

const DIGITS = '#display-view [data-test=digits]';
let server;
let browser;
let operator; // a raw channel connection that sends what an operator page would

const schedule = scheduleOf([
  itemAround('a', 'Doors open', 30, 20),
  itemAround('b', 'Keynote talk', 8, 16, { speaker: 'Ada Lovelace' }),
  itemAround('c', 'Panel discussion', -15, 30),
]);

before(async () => {
  server = await startServer({ schedule, warnTime: 5, scheduleOffset: 0 });
  browser = await launchBrowser();
  operator = await connectChannel(server.port);
  operator.send('init', { id: null, name: 'test operator' });
});

after(async () => {
  await operator?.close();
  await browser?.close();
  await server?.stop();
});

test('a display registers and counts down the current item', async () => {
  const display = await openPage(browser, server.url);
  const { page } = display;
  const kept = await waitFor(() => keptDisplay(page), { what: 'client-settings kept' });
  assert.match(kept.id, /^[A-Z0-9]{13}$/);
  assert.equal(kept.name, kept.id);

  const first = await waitForText(page, DIGITS, /^0[78]:\d\d$/);
  assert.equal(await textOf(page, '#display-view .dv-title'), 'Keynote talk');
  assert.equal(await textOf(page, '#display-view .dv-speaker'), 'Ada Lovelace');
  assert.equal(await textOf(page, '#display-view .dv-next-title'), 'Panel discussion');
  assert.equal(await page.getAttribute('#display-view', 'data-level'), 'normal');
  await page.waitForTimeout(2100);
  const later = await textOf(page, DIGITS);
  const elapsed = secondsOf(first) - secondsOf(later);
  assert.ok(elapsed >= 2 && elapsed <= 3, `counted ${elapsed} s in 2.1 s`);
  const width = await page.$eval(DIGITS, (el) => el.getBoundingClientRect().width);
  assert.ok(width > 1920 * 0.6, `digits ${width}px wide on a 1920px screen`);
  display.assertClean();
  await display.close();
});

test('the warning time and the offset change what the display shows', async () => {
  const display = await openPage(browser, server.url);
  const { page } = display;
  await waitForText(page, DIGITS, /^0[78]:\d\d$/);

  operator.send('config_update', { warnTime: 10 });
  await waitFor(async () => (await page.getAttribute('#display-view', 'data-level')) === 'warning', {
    what: 'warning colour',
  });
  const warnColour = await page.$eval(DIGITS, (el) => getComputedStyle(el).color);
  assert.equal(warnColour, 'rgb(255, 182, 30)');

  operator.send('config_update', { scheduleOffset: 5 });
  const shifted = await waitForText(page, DIGITS, /^1[23]:\d\d$/);
  assert.ok(secondsOf(shifted) > 12 * 60);
  assert.equal(await page.getAttribute('#display-view', 'data-level'), 'normal');
  assert.equal(await textOf(page, '#display-view .dv-offset'), '+5 min late');

  operator.send('config_update', { scheduleOffset: -11 }); // the keynote ended 3 min ago, the panel is 4 min off
  await waitForText(page, DIGITS, /^\+0[23]:\d\d$/);
  assert.equal(await page.getAttribute('#display-view', 'data-level'), 'overtime');
  assert.equal(await textOf(page, '#display-view .dv-label'), 'Overtime');

  operator.send('config_update', { scheduleOffset: 0, warnTime: 5 });
  await waitForText(page, DIGITS, /^0[78]:\d\d$/);
  display.assertClean();
  await display.close();
});

test('a schedule that cannot be read shows a message, and a good one brings the countdown back', async () => {
  const display = await openPage(browser, server.url);
  const { page } = display;
  await waitForText(page, DIGITS, /^0[78]:\d\d$/);

  for (const [bad, reason] of [
    ['not a schedule', /is a text, not a schedule/],
    [{ version: 1, items: [{ title: 'Lunch', start: '25:99' }] }, /Item 1 \("Lunch"\) has no valid start time/],
  ]) {
    operator.send('schedule_update', bad);
    await waitForText(page, '#display-view .problem-detail', reason);
    assert.match(await textOf(page, '#display-view [data-test=problem] h2'), /can.t be read/);
    assert.equal(await page.isVisible('#display-view [data-test=problem]'), true);
    assert.equal(await page.isVisible(DIGITS), false);
  }

  operator.send('schedule_update', schedule);
  await page.waitForSelector('#display-view [data-test=problem]', { state: 'hidden' });
  await waitForText(page, DIGITS, /^0[78]:\d\d$/);
  assert.equal(await page.isVisible(DIGITS), true);
  display.assertClean();
  await display.close();
});
