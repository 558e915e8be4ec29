// The operator's phone as a remote at 390x844, and held sideways at 844x390: what runs now and
// next, and GO, hold, time for the speaker, a preset message and the blackout reaching a display.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import {
  PHONE,
  itemAround,
  launchBrowser,
  scheduleOf,
  screenshot,
  secondsOf,
  startShow,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const REMOTE = '#operator-panel [data-test=remote]';
const LANDSCAPE = { width: PHONE.height, height: PHONE.width };
const DISPLAY_TITLE = '#display-view .dv-title';
const DISPLAY_HOLD = '#display-view [data-test=hold-mark]';
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t: the introduction runs, the talk and the break follow; the phone
 * (at viewport) shows the remote, a stage display follows. storedSchedule() reads the server's
 * settings file.
 */
async function morningShow(t, viewport = PHONE) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf(
      [
        itemAround('intro', 'Introduction', 2, 10),
        itemAround('talk', 'Shipping Software at the Speed of a Conference Morning', -8, 12),
        itemAround('break', 'Break', -20, 15),
      ],
      { title: 'Morning Conference' },
    ),
  });
  const phone = await show.open({ viewport });
  const display = await show.open();
  await openOperator(phone.page, 'live');
  await phone.page.waitForSelector(`${REMOTE}:visible`);
  await waitForText(display.page, DISPLAY_TITLE, /^Introduction$/);
  const storedSchedule = async () => JSON.parse(await readFile(show.server.config, 'utf8')).schedule;
  return { phone, display, storedSchedule };
}

/** Fails when the element leaves the phone's screen sideways, or with bottomToo below it. */
async function assertOnScreen(page, selector, { viewport = PHONE, bottomToo = false } = {}) {
  const box = await page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x, right: r.right, y: r.y, bottom: r.bottom };
  });
  assert.ok(
    box.x >= 0 && box.right <= viewport.width + 1 && (!bottomToo || (box.y >= 0 && box.bottom <= viewport.height + 1)),
    `${selector} at ${JSON.stringify(box)} leaves the ${viewport.width}x${viewport.height} screen`,
  );
}

test('the phone shows now, next and the time left, with the transport in reach', async (t) => {
  const { phone } = await morningShow(t);
  const { page } = phone;
  await waitForText(page, `${REMOTE} [data-test=remote-title]`, /^Introduction$/);
  await waitForText(page, `${REMOTE} [data-test=remote-next]`, /^Next: Shipping Software/);
  await waitForText(page, `${REMOTE} [data-test=remote-digits]`, /^\d\d:\d\d$/);
  await waitForText(page, `${REMOTE} [data-test=remote-event]`, /^Morning Conference$/);
  for (const part of ['remote-event', 'remote-next', 'remote-go', 'remote-hold', 'remote-blackout'])
    await assertOnScreen(page, `${REMOTE} [data-test=${part}]`);
  // One GO on the phone: the transport's own stays out of the way.
  assert.equal(await page.isVisible('#operator-panel .transport [data-test=go]'), false);
  const overflow = await page.$eval('#operator-panel .op-body', (el) => el.scrollWidth - el.clientWidth);
  assert.ok(overflow <= 1, `the panel scrolls sideways by ${overflow}px`);
  await screenshot(page, 'remote-390x844');
  phone.assertClean();
});

test('held sideways, the phone keeps the remote, all of it on the screen without scrolling', async (t) => {
  const { phone, display } = await morningShow(t, LANDSCAPE);
  const { page } = phone;
  await waitForText(page, `${REMOTE} [data-test=remote-title]`, /^Introduction$/);
  await waitForText(page, `${REMOTE} [data-test=remote-digits]`, /^\d\d:\d\d$/);
  const parts = ['title', 'digits', 'next', 'go', 'hold', 'add-minus-1m', 'add-plus-5m', 'message', 'blackout'];
  for (const part of parts)
    await assertOnScreen(page, `${REMOTE} [data-test=remote-${part}]`, { viewport: LANDSCAPE, bottomToo: true });
  assert.equal(await page.isVisible('#operator-panel .transport [data-test=go]'), false);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
  assert.ok(overflow <= 1, `the page scrolls sideways by ${overflow}px`);
  await screenshot(page, 'remote-844x390');
  await page.click(`${REMOTE} [data-test=remote-go]`);
  await waitForText(display.page, DISPLAY_TITLE, /^Shipping Software/);
  phone.assertClean();
  display.assertClean();
});

test('GO, hold, resume and time for the speaker from the phone reach the display', async (t) => {
  const { phone, display } = await morningShow(t);
  const { page } = phone;
  await waitForText(display.page, DISPLAY_TITLE, /^Introduction$/);
  await page.click(`${REMOTE} [data-test=remote-go]`);
  await waitForText(display.page, DISPLAY_TITLE, /^Shipping Software/);
  await waitForText(page, `${REMOTE} [data-test=remote-next]`, /^Next: Break$/);

  await page.click(`${REMOTE} [data-test=remote-hold]`);
  await display.page.waitForSelector(DISPLAY_HOLD, { state: 'visible' });
  await waitForText(page, `${REMOTE} [data-test=remote-hold]`, /Resume/);
  await screenshot(page, 'remote-held-390x844');
  // Held, the display's digits stand still; a minute more shows on them at once.
  const heldDigits = secondsOf(await textOf(display.page, '#display-view [data-test=digits]'));
  await page.click(`${REMOTE} [data-test=remote-add-plus-1m]`);
  await waitFor(
    async () => secondsOf(await textOf(display.page, '#display-view [data-test=digits]')) === heldDigits + 60,
    { what: 'a minute more on the display' },
  );

  await page.click(`${REMOTE} [data-test=remote-hold]`);
  await display.page.waitForSelector(DISPLAY_HOLD, { state: 'hidden' });
  await waitForText(page, `${REMOTE} [data-test=remote-hold]`, /^Hold$/);
  phone.assertClean();
  display.assertClean();
});

test('a preset sends its message in one tap; presets are added and removed and kept', async (t) => {
  const { phone, display, storedSchedule } = await morningShow(t);
  const { page } = phone;
  const presets = `#operator-panel [data-test=presets]`;
  await waitForText(page, presets, /^5 minutesWrap upMic check$/);
  await page.click(`${presets} [data-test=preset]:text-is("Wrap up")`);
  await waitForText(display.page, '#message-overlay [data-test=message]', /^Wrap up$/);
  await waitForText(page, `${REMOTE} [data-test=remote-message]`, /^Hide message$/);
  await page.click(`${REMOTE} [data-test=remote-message]`);
  await display.page.waitForSelector('#message-overlay', { state: 'hidden' });

  await page.click('#operator-panel [data-test=preset-edit]');
  await page.fill('#operator-panel [data-test=preset-new]', 'Questions now');
  await page.press('#operator-panel [data-test=preset-new]', 'Enter');
  await page.click(`${presets} [aria-label="Remove the preset \u201cMic check\u201d"]`);
  await waitFor(
    async () =>
      JSON.stringify((await storedSchedule()).presets) === JSON.stringify(['5 minutes', 'Wrap up', 'Questions now']),
    { what: 'the changed presets in the settings file' },
  );
  await page.locator(`${presets} [data-test=preset-remove]`).first().scrollIntoViewIfNeeded();
  await screenshot(page, 'presets-editing-390x844');
  await page.click('#operator-panel [data-test=preset-edit]');
  await waitForText(page, presets, /^5 minutesWrap upQuestions now$/);
  await page.locator(`${presets}`).scrollIntoViewIfNeeded();
  await screenshot(page, 'presets-390x844');
  phone.assertClean();
});

test('the blackout from the phone darkens the display and lifts again', async (t) => {
  const { phone, display } = await morningShow(t);
  const { page } = phone;
  await page.click(`${REMOTE} [data-test=remote-blackout]`);
  await display.page.waitForSelector('#blackout-layer', { state: 'visible' });
  await waitForText(page, `${REMOTE} [data-test=remote-blackout]`, /^Blackout ON$/);
  await page.click(`${REMOTE} [data-test=remote-blackout]`);
  await display.page.waitForSelector('#blackout-layer', { state: 'hidden' });
  phone.assertClean();
  display.assertClean();
});
