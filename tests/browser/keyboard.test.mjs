// The page by keyboard alone: faded controls take no focus, and O leads into the panel.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { itemAround, launchBrowser, openPage, scheduleOf, screenshot, startServer } from './support/harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer({
    schedule: scheduleOf([itemAround('a', 'Keynote', 5, 30), itemAround('b', 'Panel', -25, 30)]),
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/** Where the focus is: inside which part, and whether a person can see the focused control. */
function focusState(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { where: 'body', seen: false };
    const where = el.closest('#control-bar') ? 'bar' : el.closest('#operator-panel') ? 'panel' : 'page';
    const bar = document.getElementById('control-bar');
    const seen =
      el.checkVisibility({ visibilityProperty: true }) &&
      !el.closest('[inert]') &&
      (where !== 'bar' || bar.classList.contains('is-visible'));
    return { where, seen, text: el.textContent.trim(), selected: el.getAttribute('aria-selected') };
  });
}

async function fadeControls(page) {
  await page.clock.fastForward(5000);
  await page.waitForSelector('#control-bar:not(.is-visible)');
}

test('faded controls are out of the Tab order, Tab brings them back, and O moves the focus into the panel', async () => {
  const view = await openPage(browser, server.url, { clock: true });
  const { page } = view;
  await fadeControls(page);
  assert.equal(await page.$eval('#control-bar', (el) => el.inert), true);

  // Tab shows the controls and lands on one that can be seen.
  await page.keyboard.press('Tab');
  assert.deepEqual(await focusState(page), { where: 'bar', seen: true, text: 'Operator', selected: null });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '1'); // the fade-in done
  await screenshot(page, 'keyboard-bar-focus');

  // They fade with the focus on them: the focus leaves, and Enter opens nothing.
  await fadeControls(page);
  assert.equal((await focusState(page)).where, 'body');
  await page.keyboard.press('Enter');
  assert.equal(await page.isVisible('#operator-panel'), false);

  // O opens the panel with the focus on its open tab; every Tab stop from there can be seen.
  await page.keyboard.press('o');
  await page.waitForSelector('#operator-panel:not([hidden])');
  assert.deepEqual(await focusState(page), { where: 'panel', seen: true, text: 'Live', selected: 'true' });
  await screenshot(page, 'keyboard-panel-focus');
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    const focus = await focusState(page);
    assert.ok(focus.seen, `Tab stop ${i + 1} (${focus.text}) cannot be seen`);
    await fadeControls(page);
  }
  view.assertClean();
  await view.close();
});
