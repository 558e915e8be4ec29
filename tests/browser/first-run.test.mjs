// The first run: an empty page says how to reach the controls, and the panel opens where the
// schedule is made.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  PHONE,
  hms,
  launchBrowser,
  screenshot,
  startShow,
  testClock,
  waitFor,
  waitForText,
} from './support/harness.mjs';

const HINT = '#display-view [data-test=first-run]';
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** A first run for test t: a server without a schedule, one page on it (openPage's options). */
async function firstRun(t, pageOptions) {
  const show = await startShow(t, browser, {});
  return show.open(pageOptions);
}

/** Waits until the focus is on the element with data-test name. */
async function waitForFocus(page, name) {
  let focused;
  try {
    await waitFor(
      async () => {
        focused = await page.evaluate(() => document.activeElement?.dataset.test ?? document.activeElement?.tagName);
        return focused === name;
      },
      { what: `the focus on ${name}` },
    );
  } catch (error) {
    error.message += `; it was on ${focused}`;
    throw error;
  }
}

/** The start the form suggests for a first item at ms: the next quarter hour after the next minute. */
function suggestedStart(ms) {
  const minutes = Math.floor(ms / 60000) % 1440;
  return hms(((Math.ceil((minutes + 1) / 15) * 15) % 1440) * 60000).slice(0, 5);
}

test('from an empty page to a first item by keyboard: O opens the schedule, the item reaches the display', async (t) => {
  const view = await firstRun(t);
  const { page } = view;
  await waitForText(page, HINT, /^Press O, or move the mouse and choose Operator, to make the schedule\.$/);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '1'); // the fade-in done
  await screenshot(page, 'first-run-1920x1080');

  await page.keyboard.press('o');
  await page.waitForSelector('#operator-panel section[data-tab=schedule]:not([hidden]) [data-test=first-run-card]');
  await waitForFocus(page, 'tab-schedule');
  assert.equal(await page.isVisible('#operator-panel [data-test=add-item]'), false);
  await screenshot(page, 'first-run-panel-1920x1080');

  const first = suggestedStart(testClock.now());
  await page.click('#operator-panel [data-test=add-first-item]');
  const start = await waitFor(async () => page.inputValue('#operator-panel [data-test=item-start]'), {
    what: 'a start suggested',
  });
  const last = suggestedStart(testClock.now());
  assert.ok(start === first || start === last, `suggested ${start}, not ${first}`);
  await page.fill('#operator-panel [data-test=item-title]', 'Doors open');
  await page.fill('#operator-panel [data-test=item-duration]', '1:30');
  await page.press('#operator-panel [data-test=item-title]', 'Enter');
  await waitForText(page, '#display-view .dv-title', /^Doors open$/);
  await page.waitForSelector(HINT, { state: 'hidden' });
  await page.waitForSelector('#operator-panel [data-test=first-run-card]', { state: 'hidden' });
  await waitForText(page, '#operator-panel .item-duration', /^1:30 h$/);
  view.assertClean();
});

test('on a phone: a tap shows the controls, and a sheet pasted from a spreadsheet makes the schedule', async (t) => {
  const view = await firstRun(t, { viewport: PHONE });
  const { page } = view;
  await page.waitForSelector(HINT);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '1'); // the fade-in done
  await screenshot(page, 'first-run-390x844');
  await page.mouse.click(195, 420);
  await page.click('[data-test=open-operator]');
  await page.click('#operator-panel [data-test=open-paste]');
  await waitForFocus(page, 'paste-input');
  await page.keyboard.insertText(
    'Start\tTitle\tMinutes\tSpeaker\n09:00\tWelcome\t10\tAda\n09:10\tKeynote\t45\tGrace\n',
  );
  await page.click('#operator-panel [data-test=paste-apply]');
  await waitForText(page, '#operator-panel .import-state', /^Loaded 2 items from the pasted text\.$/);
  await waitForText(page, '#operator-panel [data-test=item-list] li:nth-child(2) .item-speaker', /^Grace$/);
  await page.click('#operator-panel .op-close');
  await page.waitForSelector(HINT, { state: 'hidden' });
  view.assertClean();
});
