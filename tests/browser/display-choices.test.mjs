// What a display shows as chosen for it: its language and clock, set on the screen itself or
// by the operator for it, and the parts the operator leaves out of its audience screen.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';

import {
  DESKTOP,
  itemAround,
  keptDisplay,
  launchBrowser,
  scheduleOf,
  screenshot,
  startShow,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const HIDDEN_PARTS = ['hideLateness', 'hideNext', 'hideSpeaker'];
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t, 3 minutes late: the keynote runs, a panel follows. The operator's
 * page (op) and a stage display (stage, registered as stageId) the operator makes choices for.
 *   card              the selector of the stage's card on the operator's Displays tab
 *   openChoices()     opens the choices of the stage's card
 *   stored()          the schedule in the settings file
 *   storedDisplays(v) waits for the stored choices of the displays to be v
 */
async function stageShow(t) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([
      itemAround('a', 'Keynote', 5, 30, { speaker: 'Ada Lovelace' }),
      itemAround('b', 'Panel on shipping software', -25, 30),
    ]),
    scheduleOffset: 3,
  });
  const op = await show.open();
  const stage = await show.open({ viewport: DESKTOP });
  const stageId = (await waitFor(() => keptDisplay(stage.page), { what: 'stage registered' })).id;
  for (const page of [op.page, stage.page]) await waitForText(page, '#display-view .dv-title', /^Keynote$/);
  const card = `#operator-panel .client-card[data-id="${stageId}"]`;
  const openChoices = async () => {
    await op.page.waitForSelector(card);
    if (!(await op.page.isVisible(`${card} [data-test=client-choices]`))) {
      await op.page.click(`${card} [data-test=client-choices-toggle]`);
    }
  };
  const stored = async () => JSON.parse(await readFile(show.server.config, 'utf8')).schedule;
  const storedDisplays = async (expected) => {
    let last;
    try {
      await waitFor(
        async () => {
          last = (await stored()).displays;
          return isDeepStrictEqual(last, expected);
        },
        { what: `the stored choices ${JSON.stringify(expected)}` },
      );
    } catch (error) {
      error.message += `; stored: ${JSON.stringify(last)}`;
      throw error;
    }
  };
  return { op, stage, stageId, card, openChoices, stored, storedDisplays };
}

/** The operator sets the stage display to German on a 12-hour clock; waits for it to show. */
async function chooseGerman12h({ op, stage, card, openChoices }) {
  await openOperator(op.page, 'displays');
  await openChoices();
  await op.page.selectOption(`${card} [data-test=choice-language]`, 'de');
  await op.page.selectOption(`${card} [data-test=choice-clock]`, '12');
  await waitForText(stage.page, '#display-view .dv-label', /^Jetzt$/);
  await waitForText(stage.page, '#display-view .dv-caption', /^bis \d{1,2}:\d\d(:\d\d)?\u00a0(AM|PM)$/);
}

test('the operator sets a display to German on a 12-hour clock; only that display changes', async (t) => {
  const show = await stageShow(t);
  const { op, stage, stageId, card, stored, storedDisplays } = show;
  assert.equal((await stored()).displays, undefined, 'no choices stored before any is made');
  await chooseGerman12h(show);
  await waitForText(stage.page, '#display-view .dv-next-label', /^Danach$/);
  await waitForText(stage.page, '#display-view [data-test=offset]', /^\+3 min Verzug$/);
  assert.equal(
    await textOf(op.page, '#display-view .dv-label'),
    'Now',
    'the operator\u2019s own display stays English',
  );
  await storedDisplays({ [stageId]: { language: 'de', hour12: true } });
  await waitForText(op.page, `${card} [data-test=choices-summary]`, /Deutsch .* 12-hour clock/);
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
  await op.page.check(`${card} [data-test=flag-backstageMode]`);
  await waitForText(stage.page, '#backstage-view .bs-order-head h2', /^Ablauf$/);
  await waitForText(stage.page, '#backstage-view [data-test=clock]', /^\d{1,2}:\d\d:\d\d\u00a0(AM|PM)$/);
  await op.page.uncheck(`${card} [data-test=flag-backstageMode]`);
  await stage.page.waitForSelector('#display-view:not([hidden])');
  op.assertClean();
  stage.assertClean();
});

test('the operator leaves the lateness, the next item and the speaker out of one audience screen', async (t) => {
  const show = await stageShow(t);
  const { op, stage, stageId, card, storedDisplays } = show;
  await chooseGerman12h(show);
  for (const key of HIDDEN_PARTS) await op.page.check(`${card} [data-test=choice-${key}]`);
  await stage.page.waitForSelector('#display-view [data-test=next]', { state: 'hidden' });
  await stage.page.waitForSelector('#display-view .dv-speaker', { state: 'hidden' });
  await stage.page.waitForSelector('#display-view [data-test=offset]', { state: 'hidden' });
  // the operator's page still shows all three
  assert.equal(await op.page.isVisible('#display-view [data-test=next]'), true);
  assert.equal(await op.page.isVisible('#display-view .dv-speaker'), true);
  assert.equal(await op.page.isVisible('#display-view [data-test=offset]'), true);
  await screenshot(stage.page, 'day-display-hides-next-speaker-lateness');
  await storedDisplays({
    [stageId]: { language: 'de', hour12: true, hideLateness: true, hideNext: true, hideSpeaker: true },
  });

  // taken back one by one, the member goes once no display has choices
  for (const key of HIDDEN_PARTS) await op.page.uncheck(`${card} [data-test=choice-${key}]`);
  await op.page.selectOption(`${card} [data-test=choice-language]`, '');
  await op.page.selectOption(`${card} [data-test=choice-clock]`, '');
  await waitForText(stage.page, '#display-view .dv-label', /^Now$/);
  await stage.page.waitForSelector('#display-view .dv-speaker:not([hidden])');
  await stage.page.waitForSelector('#display-view [data-test=next]:not([hidden])');
  await stage.page.waitForSelector('#display-view [data-test=offset]:not([hidden])');
  await storedDisplays(undefined);
  op.assertClean();
  stage.assertClean();
});

test('a screen chooses its own language and clock; a choice of the operator wins over it', async (t) => {
  const { op, stage, stageId, card, openChoices, stored, storedDisplays } = await stageShow(t);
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
  await op.page.selectOption(`${card} [data-test=choice-language]`, 'nl');
  await waitForText(page, '#display-view .dv-label', /^Nu$/);
  // only the operator's choice is stored, not the screen's own clock
  await storedDisplays({ [stageId]: { language: 'nl' } });
  await page.mouse.move(420, 300);
  if (!(await page.isVisible('[data-test=screen-language]'))) await page.click('.cb-menu-wrap .cb-button');
  await waitFor(() => page.isDisabled('[data-test=screen-language]'), { what: 'the screen\u2019s language locked' });
  assert.equal(await page.isDisabled('[data-test=screen-clock]'), false);

  await page.reload();
  await page.waitForSelector('html[data-ready="true"]');
  await waitForText(page, '#display-view .dv-label', /^Nu$/);
  await openChoices(); // the card came back with the display
  await op.page.selectOption(`${card} [data-test=choice-language]`, '');
  await waitForText(page, '#display-view .dv-label', /^En cours$/, { what: 'the screen\u2019s own choice kept' });
  op.assertClean();
  stage.assertClean();
});
