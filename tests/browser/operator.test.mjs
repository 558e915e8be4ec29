// An operator page edits the schedule and sets the live cues; a second display follows.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  PHONE,
  hms,
  itemAround,
  launchBrowser,
  scheduleOf,
  secondsOf,
  startShow,
  testClock,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { fixedClock } from '../support/fixed-clock.mjs';
import { fillItem, openOperator } from './support/operator.mjs';

const DIGITS = '#display-view [data-test=digits]';
const TITLE = '#display-view .dv-title';
const NEXT = '#display-view .dv-next-title';
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t: doors open ran, the keynote runs, the panel is next; an operator
 * page and a phone display on it. shownWithin(selector, re) waits for the display to show text
 * in selector and says how long it took.
 */
async function keynoteShow(t) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([
      itemAround('a', 'Doors open', 30, 20),
      itemAround('b', 'Keynote talk', 8, 16),
      itemAround('c', 'Panel discussion', -15, 30),
    ]),
  });
  const operator = await show.open();
  const display = await show.open({ viewport: PHONE });
  await waitForText(display.page, TITLE, /^Keynote talk$/);
  const shownWithin = async (selector, re) => {
    const start = Date.now();
    await waitForText(display.page, selector, re, { intervalMs: 20 });
    return Date.now() - start;
  };
  return { operator, display, shownWithin };
}

test('an operator page edits the schedule and a second display shows it within a second', async (t) => {
  const { operator, display, shownWithin } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'schedule');
  await page.click('#operator-panel li[data-id=b] [data-test=edit-item]');
  await fillItem(page, { title: 'Keynote: the next ten years', speaker: 'Grace Hopper' });
  const renamed = await shownWithin(TITLE, /^Keynote: the next ten years$/);
  assert.ok(renamed < 1000, `shown after ${renamed} ms`);
  assert.equal(await textOf(display.page, '#display-view .dv-speaker'), 'Grace Hopper');

  await page.click('#operator-panel [data-test=add-item]');
  await fillItem(page, { start: hms(testClock.now() + 5 * 60000), duration: 3, title: 'Surprise guest' });
  // It starts before the keynote's end: the form says so before anything goes out.
  await waitForText(
    page,
    '#operator-panel [data-test=swallow]',
    /would leave “Keynote: the next ten years” 13 min instead of 16 min/,
  );
  await page.click('#operator-panel [data-test=insert-anyway]');
  const added = await shownWithin(NEXT, /^Surprise guest$/);
  assert.ok(added < 1000, `shown after ${added} ms`);
  const order = await page.$$eval('#operator-panel [data-test=item-list] .item-title', (els) =>
    els.map((e) => e.textContent),
  );
  assert.deepEqual(order, ['Doors open', 'Keynote: the next ten years', 'Surprise guest', 'Panel discussion']);

  const surprise = await page.$eval('#operator-panel [data-test=item-list] li:nth-child(3)', (el) => el.dataset.id);
  await page.click(`#operator-panel li[data-id="${surprise}"] [data-test=remove-item]`);
  await shownWithin(NEXT, /^Panel discussion$/);
  await page.click('#operator-panel .undo-bar button');
  await shownWithin(NEXT, /^Surprise guest$/);

  await page.click('#operator-panel li[data-id=c] [aria-label="Move up"]');
  const moved = await page.$$eval('#operator-panel [data-test=item-list] .item-title', (els) =>
    els.map((e) => e.textContent),
  );
  assert.deepEqual(moved.slice(2), ['Panel discussion', 'Surprise guest']);
  // The panel now starts before the surprise guest, which runs on the next day.
  await shownWithin(NEXT, /^Panel discussion$/);
  await page.click(`#operator-panel li[data-id="${surprise}"] [data-test=remove-item]`);
  await shownWithin(NEXT, /^Panel discussion$/);
  operator.assertClean();
  display.assertClean();
});

test('the offset and the warning time set on the operator page change the display', async (t) => {
  const { operator, display } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'live');
  const before = secondsOf(await waitForText(display.page, DIGITS, /^\d\d:\d\d$/));
  await page.click('[data-test=offset-plus-5]');
  const later = secondsOf(await waitForText(display.page, DIGITS, /^1[0-9]:\d\d$/));
  assert.ok(Math.abs(later - before - 300) <= 3, `${before} s became ${later} s`);
  await waitForText(page, '[data-test=offset-value]', /^\+5$/);
  await waitForText(display.page, '#display-view .dv-offset', /^\+5 min late$/);
  await page.click('[data-test=offset-minus-1]');
  await waitForText(page, '[data-test=offset-value]', /^\+4$/);
  await page.click('[data-test=offset-reset]');
  await waitForText(page, '[data-test=offset-value]', /^0$/);
  await waitForText(display.page, '#display-view .dv-offset', /^On time$/);
  // Quick clicks add up, whether or not the server has answered the one before.
  await page.$eval('[data-test=offset-plus-1]', (button) => {
    button.click();
    button.click();
    button.click();
  });
  await waitForText(display.page, '#display-view .dv-offset', /^\+3 min late$/);
  await page.click('[data-test=offset-reset]');
  await waitForText(page, '[data-test=offset-value]', /^0$/);

  await page.fill('[data-test=warn-input]', '15');
  await page.press('[data-test=warn-input]', 'Enter');
  await waitFor(async () => (await display.page.getAttribute('#display-view', 'data-level')) === 'warning', {
    what: 'warning',
  });
  await page.fill('[data-test=warn-input]', '5');
  await page.press('[data-test=warn-input]', 'Enter');
  await waitFor(async () => (await display.page.getAttribute('#display-view', 'data-level')) === 'normal', {
    what: 'normal',
  });
  operator.assertClean();
  display.assertClean();
});

test('the message and the blackout go on and off in one click', async (t) => {
  const { operator, display } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'live');
  await page.fill('[data-test=message-input]', 'Please wrap up');
  await page.click('[data-test=message-show]');
  await display.page.waitForSelector('#message-overlay:not([hidden])');
  assert.equal(await textOf(display.page, '[data-test=message]'), 'Please wrap up');
  // It is fitted to the screen once its box has a size.
  const fontSize = () => display.page.$eval('[data-test=message]', (el) => parseFloat(getComputedStyle(el).fontSize));
  await waitFor(async () => (await fontSize()) >= 40, { what: 'the message at 40px or more on a phone' });
  await page.click('[data-test=message-hide]');
  await display.page.waitForSelector('#message-overlay', { state: 'hidden' });

  await page.click('[data-test=blackout]');
  await display.page.waitForSelector('#blackout-layer:not([hidden])');
  await page.click('[data-test=blackout]');
  await display.page.waitForSelector('#blackout-layer', { state: 'hidden' });
  operator.assertClean();
  display.assertClean();
});

test("the operator's keyboard shortcuts, which keep off while typing", async (t) => {
  const { operator, display } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'live');
  await page.fill('[data-test=message-input]', 'b+');
  await page.press('[data-test=message-input]', '+');
  assert.equal(await textOf(page, '[data-test=offset-value]'), '0');
  await page.mouse.click(300, 500); // on the stage: out of the field
  await page.keyboard.press('+');
  await waitForText(page, '[data-test=offset-value]', /^\+1$/);
  await waitForText(display.page, '#display-view .dv-offset', /^\+1 min late$/);
  await page.keyboard.press('-');
  await waitForText(page, '[data-test=offset-value]', /^0$/);
  await page.keyboard.press('b');
  await display.page.waitForSelector('#blackout-layer:not([hidden])');
  await page.keyboard.press('b');
  await display.page.waitForSelector('#blackout-layer', { state: 'hidden' });
  await page.keyboard.press('Escape');
  await page.waitForSelector('#operator-panel', { state: 'hidden' });
  operator.assertClean();
  display.assertClean();
});

test('a pasted schedule is checked on the operator page before it goes out', async (t) => {
  const { operator, display, shownWithin } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'schedule');
  await page.click('#operator-panel details.transfer summary');
  await page.fill('[data-test=paste-input]', '{"version": 1, "items": [{"title": "Lunch"}]}');
  await page.click('[data-test=paste-apply]');
  await waitForText(page, '#operator-panel .import-state', /Item 1 \("Lunch"\) has no valid start time/);
  assert.match(await textOf(display.page, TITLE), /^Keynote/);

  await page.fill(
    '[data-test=paste-input]',
    `start,duration,title,speaker\n${hms(testClock.now() - 60000)},10,"Lightning talks, round 1",Many\n`,
  );
  await page.click('[data-test=paste-apply]');
  await shownWithin(TITLE, /^Lightning talks, round 1$/);
  operator.assertClean();
  display.assertClean();
});

test('a new schedule clears everything, and Undo takes the changes back one by one', async (t) => {
  const { operator, display, shownWithin } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'schedule');
  const titles = () =>
    page.$$eval('#operator-panel [data-test=item-list] .item-title', (els) => els.map((e) => e.textContent));
  const before = ['Doors open', 'Keynote talk', 'Panel discussion'];
  await waitFor(async () => JSON.stringify(await titles()) === JSON.stringify(before), { what: 'the items listed' });

  await page.click('#operator-panel [data-test=clear-schedule]');
  await shownWithin(TITLE, /^No schedule yet$/);
  await waitForText(page, '#operator-panel [data-test=undo-text]', /^Cleared the schedule \(3 items\)\.$/);
  await page.click('#operator-panel [data-test=add-first-item]');
  await fillItem(page, { start: hms(testClock.now() - 60000), duration: 10, title: 'Fresh start' });
  await shownWithin(TITLE, /^Fresh start$/);
  await waitForText(page, '#operator-panel [data-test=undo-text]', /^Added “Fresh start”\.$/);
  await waitForText(page, '#operator-panel [data-test=undo]', /^Undo \(2\)$/);

  await page.click('#operator-panel [data-test=undo]');
  await shownWithin(TITLE, /^No schedule yet$/);
  await waitForText(page, '#operator-panel [data-test=undo-text]', /^Cleared the schedule/);
  await waitForText(page, '#operator-panel [data-test=undo]', /^Undo$/);
  await page.click('#operator-panel [data-test=undo]');
  await waitFor(async () => JSON.stringify(await titles()) === JSON.stringify(before), { what: 'the items back' });
  await shownWithin(TITLE, /^Keynote talk$/);
  await page.waitForSelector('#operator-panel .undo-bar', { state: 'hidden' });
  operator.assertClean();
  display.assertClean();
});

test('a removed item and a cleared schedule come back by Undo after the page reloads', async (t) => {
  const { operator, shownWithin } = await keynoteShow(t);
  const { page } = operator;
  await openOperator(page, 'schedule');
  const titles = () =>
    page.$$eval('#operator-panel [data-test=item-list] .item-title', (els) => els.map((e) => e.textContent));
  const listed = (want, what) => waitFor(async () => JSON.stringify(await titles()) === JSON.stringify(want), { what });
  const all = ['Doors open', 'Keynote talk', 'Panel discussion'];
  await listed(all, 'the items listed');
  const reloaded = async () => {
    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    await openOperator(page, 'schedule');
  };

  await page.click('#operator-panel li[data-id=b] [data-test=remove-item]');
  await listed(['Doors open', 'Panel discussion'], 'the keynote gone');
  await reloaded();
  await waitForText(page, '#operator-panel [data-test=undo-text]', /^Removed “Keynote talk”\.$/);
  await page.click('#operator-panel [data-test=undo]');
  await listed(all, 'the keynote back in its place');
  await shownWithin(TITLE, /^Keynote talk$/);
  await page.waitForSelector('#operator-panel .undo-bar', { state: 'hidden' });

  await page.fill('#operator-panel [data-test=event-title]', 'Tech Day');
  await page.press('#operator-panel [data-test=event-title]', 'Enter');
  await page.click('#operator-panel [data-test=clear-schedule]');
  await shownWithin(TITLE, /^No schedule yet$/);
  await reloaded();
  await waitForText(page, '#operator-panel [data-test=undo-text]', /^Cleared the schedule \(3 items\)\.$/);
  await page.click('#operator-panel [data-test=undo]');
  await listed(all, 'the items back');
  await shownWithin(TITLE, /^Keynote talk$/);
  assert.equal(await page.inputValue('#operator-panel [data-test=event-title]'), 'Tech Day');
  await page.waitForSelector('#operator-panel .undo-bar', { state: 'hidden' });
  operator.assertClean();
});

test('an item added before midnight to a show that runs past it goes to its place that night', async (t) => {
  const clock = fixedClock('23:52');
  const nightBrowser = await launchBrowser({ clock });
  t.after(() => nightBrowser.close());
  const show = await startShow(
    t,
    nightBrowser,
    {
      schedule: scheduleOf([
        { id: 'set', title: 'Late set', start: '22:00', duration: 90 },
        { id: 'encore', title: 'Encore', start: '00:30', duration: 60 },
        { id: 'close', title: 'Closing words', start: '02:00', duration: 10 },
      ]),
    },
    { clock },
  );
  const operator = await show.open();
  const display = await show.open({ viewport: PHONE });
  await waitForText(display.page, NEXT, /^Encore$/);
  const { page } = operator;
  await openOperator(page, 'schedule');
  await page.click('#operator-panel [data-test=add-item]');
  await fillItem(page, { start: '23:58', duration: 10, title: 'Midnight toast' });
  await waitForText(display.page, NEXT, /^Midnight toast$/);
  const order = await page.$$eval('#operator-panel [data-test=item-list] .item-title', (els) =>
    els.map((e) => e.textContent),
  );
  assert.deepEqual(order, ['Late set', 'Midnight toast', 'Encore', 'Closing words']);
  operator.assertClean();
  display.assertClean();
});

test('a schedule too large to send is not loaded, and a change the server refuses is named', async (t) => {
  // Two items whose notes fill most of a settings file of 4,200 bytes.
  const items = [0, 1].map((i) => itemAround(`i${i}`, `Session ${i}`, 5 - 10 * i, 10, { note: 'n'.repeat(1500) }));
  const show = await startShow(
    t,
    browser,
    { schedule: scheduleOf(items) },
    {
      env: { MARVOLT_TEST_LIMITS: 'scheduleFileBytes=4200' },
    },
  );
  const operator = await show.open();
  const { page } = operator;
  await openOperator(page, 'schedule');
  const titles = () =>
    page.$$eval('#operator-panel [data-test=item-list] .item-title', (els) => els.map((e) => e.textContent));
  await waitFor(async () => (await titles()).length === 2, { what: 'the 2 items listed' });

  // 12,000 rows of about 90 bytes: over the 1 MiB a message may hold.
  await page.click('#operator-panel details.transfer summary');
  const note = 'x'.repeat(80);
  const rows = Array.from({ length: 12000 }, (_, i) => `10:00,1,Row ${i},,${note}`);
  // Set at once: typing a megabyte into the field would take Chromium minutes.
  await page.$eval(
    '[data-test=paste-input]',
    (el, text) => {
      el.value = text;
    },
    `start,duration,title,speaker,note\n${rows.join('\n')}\n`,
  );
  await page.click('[data-test=paste-apply]');
  await waitForText(
    page,
    '#operator-panel .import-state',
    /^Cannot load the pasted text: the schedule would take \d+ KB, more than the 1023 KB a schedule may have\.$/,
  );
  assert.deepEqual(await titles(), ['Session 0', 'Session 1'], 'nothing was loaded');

  // Within what a message holds, but more than the settings file may take.
  await page.click('#operator-panel [data-test=add-item]');
  await fillItem(page, {
    start: hms(testClock.now() + 30 * 60000),
    duration: 5,
    title: 'One too many',
    note: 'm'.repeat(900),
  });
  await waitForText(
    page,
    '[data-test=access-notice]',
    /^Not saved: the schedule would make the settings file larger than 4 KB\.×?$/,
  );
  await waitFor(async () => JSON.stringify(await titles()) === '["Session 0","Session 1"]', {
    what: 'the stored items shown again',
  });
  operator.assertClean();
});
