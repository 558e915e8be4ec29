// Displays change each other: names, the three flags, and the call to identify themselves.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  PHONE,
  hms,
  itemAround,
  keptDisplay,
  launchBrowser,
  scheduleOf,
  secondsOf,
  startShow,
  testClock,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const NAME = '[data-test=display-name]';
const CLOCK = '#display-view [data-test=clock]';
let browser;

const card = (id) => `#operator-panel .client-card[data-id="${id}"]`;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t: the keynote runs, the panel is next. a is the operator's page, b a
 * stage display on a phone, both registered (aId, bId).
 */
async function stageShow(t) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([
      itemAround('a', 'Keynote talk', 2, 10, { note: 'Clicker on the lectern' }),
      itemAround('b', 'Panel discussion', -15, 30),
    ]),
  });
  const a = await show.open();
  const b = await show.open({ viewport: PHONE });
  const bId = (await waitFor(() => keptDisplay(b.page), { what: 'b registered' })).id;
  const aId = (await waitFor(() => keptDisplay(a.page), { what: 'a registered' })).id;
  return { show, a, b, aId, bId };
}

/** Renames display id from the displays tab of page. */
async function rename(page, id, name) {
  await openOperator(page, 'displays');
  await page.waitForSelector(card(id));
  await page.fill(`${card(id)} [data-test=client-name]`, name);
  await page.press(`${card(id)} [data-test=client-name]`, 'Enter');
}

test('a rename on one page reaches the other, and the display keeps its new name', async (t) => {
  const { a, b, aId, bId } = await stageShow(t);
  await rename(a.page, bId, 'Stage left');
  await waitForText(b.page, NAME, /^Stage left$/);
  await waitFor(async () => (await keptDisplay(b.page)).name === 'Stage left', { what: 'the name kept' });

  // and back the other way: the display renames the operator's page
  await rename(b.page, aId, 'Front of house');
  await waitForText(a.page, NAME, /^Front of house$/);
  await b.page.click('#operator-panel .op-close');
  await b.page.waitForSelector('#operator-panel', { state: 'hidden' });
  a.assertClean();
  b.assertClean();
});

test('the clock, backstage and locked flags change the other display', async (t) => {
  const { a, b, bId } = await stageShow(t);
  await openOperator(a.page, 'displays');
  await a.page.waitForSelector(card(bId));
  assert.equal(await b.page.isVisible(CLOCK), false);
  await a.page.check(`${card(bId)} [data-test=flag-showClock]`);
  await b.page.waitForSelector(`${CLOCK}:not([hidden])`);
  // The time of day of the show, to the second.
  const shown = secondsOf(await waitForText(b.page, CLOCK, /^\d\d:\d\d:\d\d$/));
  const now = secondsOf(hms(testClock.now()));
  assert.ok(Math.abs(now - shown) <= 2, `the clock shows ${hms(shown * 1000)} at ${hms(now * 1000)}`);

  await a.page.check(`${card(bId)} [data-test=flag-backstageMode]`);
  await b.page.waitForSelector('#backstage-view:not([hidden])');
  await b.page.waitForSelector('#display-view', { state: 'hidden' });
  const order = await waitFor(
    async () => {
      const rows = await b.page.$$eval('[data-test=running-order] .bs-item-title', (els) =>
        els.map((e) => e.textContent),
      );
      return rows.length >= 2 && rows;
    },
    { what: 'the running order' },
  );
  assert.deepEqual(order, ['Keynote talk', 'Panel discussion']);
  await waitForText(b.page, '[data-test=running-order] .is-current .bs-item-note', /^Clicker on the lectern$/);
  await a.page.uncheck(`${card(bId)} [data-test=flag-backstageMode]`);
  await b.page.waitForSelector('#display-view:not([hidden])');

  await a.page.check(`${card(bId)} [data-test=flag-disableAdmin]`);
  await waitFor(async () => (await keptDisplay(b.page)).disableAdmin === true, { what: 'b locked' });
  await b.page.mouse.move(100, 100);
  assert.equal(await b.page.isVisible('[data-test=open-operator]'), false);
  await b.page.keyboard.press('o');
  assert.equal(await b.page.isVisible('#operator-panel'), false);
  await a.page.uncheck(`${card(bId)} [data-test=flag-disableAdmin]`);
  await waitFor(async () => (await keptDisplay(b.page)).disableAdmin === false, { what: 'b unlocked' });
  // Unlocked, the same steps reach the controls again.
  await b.page.mouse.move(120, 110);
  await b.page.waitForSelector('[data-test=open-operator]');
  await b.page.keyboard.press('o');
  await b.page.waitForSelector('#operator-panel:not([hidden])');
  a.assertClean();
  b.assertClean();
});

test("identify shows the display's name over everything until clicked", async (t) => {
  const { a, b, bId } = await stageShow(t);
  await rename(a.page, bId, 'Stage left');
  await waitForText(b.page, NAME, /^Stage left$/);
  await a.page.click(`${card(bId)} [data-test=client-identify]`);
  await b.page.waitForSelector('#identify-overlay:not([hidden])');
  await waitForText(b.page, '[data-test=identify-name]', /^Stage left$/);
  assert.equal(await a.page.isVisible('#identify-overlay'), false);
  await b.page.click('#identify-overlay');
  await b.page.waitForSelector('#identify-overlay', { state: 'hidden' });
  a.assertClean();
  b.assertClean();
});

test('a display that left shows as offline since then, on request', async (t) => {
  const { show, a } = await stageShow(t);
  const c = await show.open({ viewport: PHONE });
  const cId = (await waitFor(() => keptDisplay(c.page), { what: 'c registered' })).id;
  await openOperator(a.page, 'displays');
  await a.page.waitForSelector(card(cId));
  const left = testClock.now();
  await c.close();
  await a.page.waitForSelector(card(cId), { state: 'detached' });
  const seen = testClock.now();
  await a.page.click('[data-test=show-offline]');
  const status = await waitForText(a.page, `${card(cId)} .client-status`, /^Offline since \d\d:\d\d$/);
  // The minute it left, between the close and the card going.
  const minute = (ms) => Math.floor(ms / 60000) % 1440;
  const since = secondsOf(status.slice(-5)); // minutes of "HH:MM"
  assert.ok(since >= minute(left) && since <= minute(seen), `${status}, left at ${hms(left)}, seen at ${hms(seen)}`);
  await a.page.waitForSelector(`${card(cId)} [data-test=client-identify]:disabled`);
  await a.page.click('[data-test=show-offline]');
  await a.page.waitForSelector(card(cId), { state: 'detached' });
  a.assertClean();
});
