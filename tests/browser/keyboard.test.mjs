// The page by keyboard alone: faded controls take no focus, and O leads into the panel.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { itemAround, launchBrowser, scheduleOf, screenshot, startShow, waitFor } from './support/harness.mjs';

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** A show for test t whose keynote runs, the panel next; one page on it, on Playwright's clock. */
async function keynotePage(t) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([itemAround('a', 'Keynote', 5, 30), itemAround('b', 'Panel', -25, 30)]),
  });
  return show.open({ clock: true });
}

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

/** Waits until the focus state passes check; fails with message and the last state. */
async function waitForFocus(page, check, message) {
  let focus;
  try {
    return await waitFor(
      async () => {
        focus = await focusState(page);
        return check(focus) && focus;
      },
      { what: message },
    );
  } catch (error) {
    error.message += `; the focus: ${JSON.stringify(focus)}`;
    throw error;
  }
}

const focusIs = (page, want) => waitForFocus(page, (focus) => isDeepStrictEqual(focus, want), JSON.stringify(want));

async function fadeControls(page) {
  await page.clock.fastForward(5000);
  await page.waitForSelector('#control-bar:not(.is-visible)');
}

test('faded controls are out of the Tab order, Tab brings them back, and O moves the focus into the panel', async (t) => {
  const view = await keynotePage(t);
  const { page } = view;
  await fadeControls(page);
  assert.equal(await page.$eval('#control-bar', (el) => el.inert), true);

  // Tab shows the controls and lands on one that can be seen.
  await page.keyboard.press('Tab');
  await focusIs(page, { where: 'bar', seen: true, text: 'Operator', selected: null });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '1'); // the fade-in done
  await screenshot(page, 'keyboard-bar-focus');

  // They fade with the focus on them: the focus leaves, and Enter opens nothing.
  await fadeControls(page);
  await waitForFocus(page, (focus) => focus.where === 'body', 'the focus back on the body');
  await page.keyboard.press('Enter');
  assert.equal(await page.isVisible('#operator-panel'), false);

  // O opens the panel with the focus on its open tab; every Tab stop from there can be seen.
  await page.keyboard.press('o');
  await page.waitForSelector('#operator-panel:not([hidden])');
  await focusIs(page, { where: 'panel', seen: true, text: 'Live', selected: 'true' });
  await screenshot(page, 'keyboard-panel-focus');
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    await waitForFocus(page, (focus) => focus.seen, `Tab stop ${i + 1} to be seen`);
    await fadeControls(page);
  }
  view.assertClean();
});
