// The first run: an empty page says how to reach the controls, and the panel opens where the
// schedule is made.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  PHONE,
  launchBrowser,
  openPage,
  scheduleOf,
  screenshot,
  startServer,
  textOf,
  waitForText,
} from './support/harness.mjs';

const HINT = '#display-view [data-test=first-run]';
let server;
let browser;

before(async () => {
  server = await startServer({});
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('from an empty page to a first item by keyboard: O opens the schedule, the item reaches the display', async () => {
  const view = await openPage(browser, server.url);
  const { page } = view;
  await waitForText(page, HINT, /^Press O, or move the mouse and choose Operator, to make the schedule\.$/);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '1'); // the fade-in done
  await screenshot(page, 'first-run-1920x1080');

  await page.keyboard.press('o');
  await page.waitForSelector('#operator-panel section[data-tab=schedule]:not([hidden]) [data-test=first-run-card]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.test), 'tab-schedule');
  assert.equal(await page.isVisible('#operator-panel [data-test=add-item]'), false);
  await screenshot(page, 'first-run-panel-1920x1080');

  await page.click('#operator-panel [data-test=add-first-item]');
  assert.match(await page.inputValue('#operator-panel [data-test=item-start]'), /^\d\d:\d\d$/);
  await page.fill('#operator-panel [data-test=item-title]', 'Doors open');
  await page.fill('#operator-panel [data-test=item-duration]', '1:30');
  await page.press('#operator-panel [data-test=item-title]', 'Enter');
  await waitForText(page, '#display-view .dv-title', /^Doors open$/);
  assert.equal(await page.isVisible(HINT), false);
  await page.waitForSelector('#operator-panel [data-test=first-run-card]', { state: 'hidden' });
  assert.equal(await textOf(page, '#operator-panel .item-duration'), '1:30 h');
  view.assertClean();
  await view.close();
});

test('on a phone: a tap shows the controls, and a sheet pasted from a spreadsheet makes the schedule', async () => {
  // Back to an empty schedule, as on a first run.
  const channel = await connectChannel(server.port);
  channel.send('init', { id: null, name: 'Reset' });
  channel.send('schedule_update', scheduleOf([]));
  await channel.close();

  const view = await openPage(browser, server.url, { viewport: PHONE });
  const { page } = view;
  await page.waitForSelector(HINT);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '1'); // the fade-in done
  await screenshot(page, 'first-run-390x844');
  await page.mouse.click(195, 420);
  await page.click('[data-test=open-operator]');
  await page.click('#operator-panel [data-test=open-paste]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.test), 'paste-input');
  await page.keyboard.insertText(
    'Start\tTitle\tMinutes\tSpeaker\n09:00\tWelcome\t10\tAda\n09:10\tKeynote\t45\tGrace\n',
  );
  await page.click('#operator-panel [data-test=paste-apply]');
  await waitForText(page, '#operator-panel .import-state', /^Loaded 2 items from the pasted text\.$/);
  assert.equal(await textOf(page, '#operator-panel [data-test=item-list] li:nth-child(2) .item-speaker'), 'Grace');
  await page.click('#operator-panel .op-close');
  await page.waitForSelector(HINT, { state: 'hidden' });
  view.assertClean();
  await view.close();
});
