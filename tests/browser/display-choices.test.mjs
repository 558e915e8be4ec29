// What a display shows as chosen for it: its language and clock, set on the screen itself or
// by the operator for it, and the parts the operator leaves out of its audience screen.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import {
  DESKTOP,
  itemAround,
  keptDisplay,
  launchBrowser,
  openPage,
  scheduleOf,
  screenshot,
  startServer,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

let server;
let browser;
let op; // the operator's page
let stage; // the stage display the operator makes choices for
let stageId;

const card = (id) => `#operator-panel .client-card[data-id="${id}"]`;
async function openChoices() {
  await op.page.waitForSelector(card(stageId));
  if (!(await op.page.isVisible(`${card(stageId)} [data-test=client-choices]`))) {
    await op.page.click(`${card(stageId)} [data-test=client-choices-toggle]`);
  }
}
const stored = async () => JSON.parse(await readFile(server.config, 'utf8')).schedule;

before(async () => {
  server = await startServer({
    schedule: scheduleOf([
      itemAround('a', 'Keynote', 5, 30, { speaker: 'Ada Lovelace' }),
      itemAround('b', 'Panel on shipping software', -25, 30),
    ]),
    scheduleOffset: 3,
  });
  browser = await launchBrowser();
  op = await openPage(browser, server.url);
  stage = await openPage(browser, server.url, { viewport: DESKTOP });
  stageId = (await waitFor(() => keptDisplay(stage.page), { what: 'stage registered' })).id;
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the operator sets a display to German on a 12-hour clock; only that display changes', async () => {
  assert.equal((await stored()).displays, undefined, 'no choices stored before any is made');
  await openOperator(op.page, 'displays');
  await op.page.click(`${card(stageId)} [data-test=client-choices-toggle]`);
  await op.page.selectOption(`${card(stageId)} [data-test=choice-language]`, 'de');
  await op.page.selectOption(`${card(stageId)} [data-test=choice-clock]`, '12');

  await waitForText(stage.page, '#display-view .dv-label', /^Jetzt$/);
  await waitForText(stage.page, '#display-view .dv-caption', /^bis \d{1,2}:\d\d(:\d\d)?\u00a0(AM|PM)$/);
  assert.equal(await textOf(stage.page, '#display-view .dv-next-label'), 'Danach');
  assert.match(await textOf(stage.page, '#display-view [data-test=offset]'), /^\+3 min Verzug$/);
  assert.equal(
    await textOf(op.page, '#display-view .dv-label'),
    'Now',
    'the operator\u2019s own display stays English',
  );
  assert.deepEqual((await stored()).displays, { [stageId]: { language: 'de', hour12: true } });
  await waitForText(op.page, `${card(stageId)} [data-test=choices-summary]`, /Deutsch .* 12-hour clock/);
  if (process.env.MARVOLT_SHOTS) {
    // the label sits under the control bar: wait for the bar to fade out
    await stage.page.waitForFunction(
      () => getComputedStyle(document.getElementById('control-bar')).opacity === '0',
      null,
      { timeout: 8000 },
    );
    await screenshot(stage.page, 'day-display-german-12h');
  }

  // Backstage speaks German too
  await op.page.check(`${card(stageId)} [data-test=flag-backstageMode]`);
  await waitForText(stage.page, '#backstage-view .bs-order-head h2', /^Ablauf$/);
  assert.match(await textOf(stage.page, '#backstage-view [data-test=clock]'), /^\d{1,2}:\d\d:\d\d\u00a0(AM|PM)$/);
  await op.page.uncheck(`${card(stageId)} [data-test=flag-backstageMode]`);
  await stage.page.waitForSelector('#display-view:not([hidden])');
  op.assertClean();
  stage.assertClean();
});

test('the operator leaves the lateness, the next item and the speaker out of one audience screen', async () => {
  await openOperator(op.page, 'displays');
  await openChoices();
  for (const key of ['hideLateness', 'hideNext', 'hideSpeaker'])
    await op.page.check(`${card(stageId)} [data-test=choice-${key}]`);
  await stage.page.waitForSelector('#display-view [data-test=next]', { state: 'hidden' });
  await stage.page.waitForSelector('#display-view .dv-speaker', { state: 'hidden' });
  await stage.page.waitForSelector('#display-view [data-test=offset]', { state: 'hidden' });
  // the operator's page still shows all three
  assert.equal(await op.page.isVisible('#display-view .dv-speaker'), true);
  assert.equal(await op.page.isVisible('#display-view [data-test=offset]'), true);
  await screenshot(stage.page, 'day-display-hides-next-speaker-lateness');
  assert.deepEqual((await stored()).displays[stageId], {
    language: 'de',
    hour12: true,
    hideLateness: true,
    hideNext: true,
    hideSpeaker: true,
  });

  // taken back one by one, the member goes once no display has choices
  for (const key of ['hideLateness', 'hideNext', 'hideSpeaker'])
    await op.page.uncheck(`${card(stageId)} [data-test=choice-${key}]`);
  await op.page.selectOption(`${card(stageId)} [data-test=choice-language]`, '');
  await op.page.selectOption(`${card(stageId)} [data-test=choice-clock]`, '');
  await waitForText(stage.page, '#display-view .dv-label', /^Now$/);
  await stage.page.waitForSelector('#display-view .dv-speaker:not([hidden])');
  await waitFor(async () => (await stored()).displays === undefined, { what: 'the choices member gone' });
  op.assertClean();
  stage.assertClean();
});

test('a screen chooses its own language and clock; a choice of the operator wins over it', async () => {
  const page = stage.page;
  await page.mouse.move(400, 300);
  await page.click('.cb-menu-wrap .cb-button');
  await page.selectOption('[data-test=screen-language]', 'fr');
  await page.selectOption('[data-test=screen-clock]', '12');
  await waitForText(page, '#display-view .dv-label', /^En cours$/);
  await waitForText(page, '#display-view .dv-caption', /^jusqu\u2019\u00e0 \d{1,2}:\d\d(:\d\d)?\u00a0(AM|PM)$/);
  assert.equal((await stored()).displays, undefined, 'a screen\u2019s own choice stays on the screen');

  await openOperator(op.page, 'displays');
  await openChoices();
  await op.page.selectOption(`${card(stageId)} [data-test=choice-language]`, 'nl');
  await waitForText(page, '#display-view .dv-label', /^Nu$/);
  await page.mouse.move(420, 300);
  if (!(await page.isVisible('[data-test=screen-language]'))) await page.click('.cb-menu-wrap .cb-button');
  assert.equal(await page.isDisabled('[data-test=screen-language]'), true);
  assert.equal(await page.isDisabled('[data-test=screen-clock]'), false);

  await page.reload();
  await page.waitForSelector('html[data-ready="true"]');
  await waitForText(page, '#display-view .dv-label', /^Nu$/);
  await openChoices(); // the card came back with the display
  await op.page.selectOption(`${card(stageId)} [data-test=choice-language]`, '');
  await waitForText(page, '#display-view .dv-label', /^En cours$/, { what: 'the screen\u2019s own choice kept' });
  op.assertClean();
  stage.assertClean();
});
