// Displays change each other: names, the three flags, and the call to identify themselves.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  PHONE,
  itemAround,
  keptDisplay,
  launchBrowser,
  openPage,
  scheduleOf,
  startServer,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

let server;
let browser;
let a; // the operator's page
let b; // a stage display
let bId;

const card = (id) => `#operator-panel .client-card[data-id="${id}"]`;

before(async () => {
  server = await startServer({
    schedule: scheduleOf([
      itemAround('a', 'Keynote talk', 2, 10, { note: 'Clicker on the lectern' }),
      itemAround('b', 'Panel discussion', -15, 30),
    ]),
  });
  browser = await launchBrowser();
  a = await openPage(browser, server.url);
  b = await openPage(browser, server.url, { viewport: PHONE });
  bId = (await waitFor(() => keptDisplay(b.page), { what: 'b registered' })).id;
  await waitFor(() => keptDisplay(a.page), { what: 'a registered' });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a rename on one page reaches the other, and the display keeps its new name', async () => {
  await openOperator(a.page, 'displays');
  await a.page.waitForSelector(card(bId));
  await a.page.fill(`${card(bId)} [data-test=client-name]`, 'Stage left');
  await a.page.press(`${card(bId)} [data-test=client-name]`, 'Enter');
  await waitForText(b.page, '[data-test=display-name]', /^Stage left$/);
  assert.equal((await keptDisplay(b.page)).name, 'Stage left');

  // and back the other way: the display renames the operator's page
  const aId = (await keptDisplay(a.page)).id;
  await openOperator(b.page, 'displays');
  await b.page.fill(`${card(aId)} [data-test=client-name]`, 'Front of house');
  await b.page.press(`${card(aId)} [data-test=client-name]`, 'Enter');
  await waitForText(a.page, '[data-test=display-name]', /^Front of house$/);
  await b.page.click('#operator-panel .op-close');
  a.assertClean();
  b.assertClean();
});

test('the clock, backstage and locked flags change the other display', async () => {
  await openOperator(a.page, 'displays');
  assert.equal(await b.page.isVisible('#display-view [data-test=clock]'), false);
  await a.page.check(`${card(bId)} [data-test=flag-showClock]`);
  await b.page.waitForSelector('#display-view [data-test=clock]:not([hidden])');
  assert.match(await textOf(b.page, '#display-view [data-test=clock]'), /^\d\d:\d\d:\d\d$/);

  await a.page.check(`${card(bId)} [data-test=flag-backstageMode]`);
  await b.page.waitForSelector('#backstage-view:not([hidden])');
  assert.equal(await b.page.isVisible('#display-view'), false);
  const rows = await b.page.$$eval('[data-test=running-order] .bs-item-title', (els) => els.map((e) => e.textContent));
  assert.deepEqual(rows, ['Keynote talk', 'Panel discussion']);
  assert.equal(await textOf(b.page, '[data-test=running-order] .is-current .bs-item-note'), 'Clicker on the lectern');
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
  a.assertClean();
  b.assertClean();
});

test("identify shows the display's name over everything until clicked", async () => {
  await openOperator(a.page, 'displays');
  await a.page.click(`${card(bId)} [data-test=client-identify]`);
  await b.page.waitForSelector('#identify-overlay:not([hidden])');
  assert.equal(await textOf(b.page, '[data-test=identify-name]'), 'Stage left');
  assert.equal(await a.page.isVisible('#identify-overlay'), false);
  await b.page.click('#identify-overlay');
  await b.page.waitForSelector('#identify-overlay', { state: 'hidden' });
  a.assertClean();
  b.assertClean();
});

test('a display that left shows as offline since then, on request', async () => {
  const c = await openPage(browser, server.url, { viewport: PHONE });
  const cId = (await waitFor(() => keptDisplay(c.page), { what: 'c registered' })).id;
  await openOperator(a.page, 'displays');
  await a.page.waitForSelector(card(cId));
  await c.close();
  await a.page.waitForSelector(card(cId), { state: 'detached' });
  await a.page.click('[data-test=show-offline]');
  const status = await waitForText(a.page, `${card(cId)} .client-status`, /^Offline since \d\d:\d\d$/);
  const [h, m] = status.slice(-5).split(':').map(Number);
  const now = new Date();
  const minutes = (now.getUTCHours() * 60 + now.getUTCMinutes() - (h * 60 + m) + 1440) % 1440;
  assert.ok(minutes <= 1, `offline since ${status}`);
  assert.equal(await a.page.isDisabled(`${card(cId)} [data-test=client-identify]`), true);
  await a.page.click('[data-test=show-offline]');
  await a.page.waitForSelector(card(cId), { state: 'detached' });
  a.assertClean();
});
