// The operator link and the viewer link in Chromium: the operator's page keeps its rights
// across a reload and a server restart, a viewer's page has none and says why, a wrong key
// gets a viewer's page with a notice; a key chosen on this computer's page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  itemAround,
  keptDisplay,
  launchBrowser,
  openPage,
  scheduleOf,
  screenshot,
  startServer,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const KEY = 'stage crew/42'; // a space and a slash: the link must carry them whole
const DIGITS = '#display-view [data-test=digits]';
const NOTICE = '[data-test=access-notice]';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** A registered channel display that watches what the pages send to everyone. */
async function onlooker(server) {
  const display = await connectChannel(`ws://127.0.0.1:${server.port}/marvolt?key=${encodeURIComponent(KEY)}`);
  display.send('init', { name: 'Onlooker' });
  await display.until('ipaddresses');
  return display;
}

/** Presses b (blackout) on page; true when the onlooker then hears of a blackout. */
async function blackoutReaches(page, display) {
  await page.mouse.click(960, 700);
  await page.keyboard.press('b');
  const messages = await display.drain(600);
  return messages.some((m) => m.event === 'schedule' && m.data.blackout === true);
}

async function operatorButtonShown(page) {
  await page.mouse.move(300, 300);
  await page.mouse.move(320, 310);
  return page.isVisible('[data-test=open-operator]');
}

describe('with a key set', () => {
  let server;
  before(async () => {
    server = await startServer(
      { schedule: scheduleOf([itemAround('k', 'Keynote talk', 5, 30)]) },
      { env: { MARVOLT_OPERATOR_KEY: KEY } },
    );
  });
  after(async () => {
    await server?.stop();
  });

  test('the operator link keeps its rights across a reload and a restart', async () => {
    const display = await onlooker(server);
    const view = await openPage(browser, `${server.url}/?key=${encodeURIComponent(KEY)}`, {
      allow: [/WebSocket|ERR_CONNECTION_REFUSED/],
    });
    const { page } = view;
    assert.equal(new URL(page.url()).search, '', 'the key leaves the address bar');
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    assert.equal(await operatorButtonShown(page), true);
    assert.equal(await blackoutReaches(page, display), true);

    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(new URL(page.url()).search, '');
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await page.keyboard.press('b'); // blackout off again, from the reloaded page
    await waitFor(
      async () => (await display.drain(100)).some((m) => m.event === 'schedule' && m.data.blackout === false),
      { what: 'the reloaded page to change the show' },
    );

    await display.close();
    await server.restart();
    await page.waitForSelector('#status-mark', { state: 'hidden', timeout: 15000 });
    const after = await onlooker(server);
    assert.equal(await blackoutReaches(page, after), true, 'still an operator after the restart');
    await page.keyboard.press('b');
    await after.until('schedule');
    await openOperator(page, 'connect');
    await page.waitForSelector('[data-test=operator-link] .qr svg');
    await page.waitForSelector('[data-test=viewer-link] .qr svg');
    const links = await page.$$eval('[data-test$=-link] a', (as) => as.map((a) => a.href));
    assert.ok(
      links.some((href) => new URL(href).searchParams.get('key') === KEY),
      'the operator link carries the key',
    );
    assert.ok(
      links.some((href) => new URL(href).search === ''),
      'the viewer link does not',
    );
    await screenshot(page, 'key-connect');
    await after.close();
    await view.close();
  });

  test('the viewer link shows the time, no controls, and says why on O', async () => {
    const display = await onlooker(server);
    const view = await openPage(browser, `${server.url}/`);
    const { page } = view;
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    assert.equal(await operatorButtonShown(page), false);
    assert.equal(await blackoutReaches(page, display), false);
    assert.equal(await page.isVisible(NOTICE), false);
    await screenshot(page, 'key-viewer');
    await page.keyboard.press('o');
    await waitForText(page, NOTICE, /viewer link/);
    assert.equal(await page.isVisible('#operator-panel'), false);
    view.assertClean();
    await display.close();
    await view.close();
  });

  test('a wrong key gets a viewer page with a notice, and is not kept', async () => {
    const view = await openPage(browser, `${server.url}/?key=not-the-key`);
    const { page } = view;
    await waitForText(page, NOTICE, /Wrong operator key/);
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    assert.equal(await operatorButtonShown(page), false);
    await screenshot(page, 'key-wrong');
    assert.equal(await page.evaluate(() => localStorage.getItem('marvolt.operatorKey')), null);
    view.assertClean();
    await view.close();
  });

  test('the operator page forgets an offline display through the API, with its key', async () => {
    const op = await openPage(browser, `${server.url}/?key=${encodeURIComponent(KEY)}`);
    const lobby = await openPage(browser, `${server.url}/`);
    const lobbyId = (await waitFor(() => keptDisplay(lobby.page), { what: 'the lobby registered' })).id;
    await lobby.close();
    await openOperator(op.page, 'displays');
    await op.page.click('[data-test=show-offline]');
    const card = `#operator-panel .client-card[data-id="${lobbyId}"]`;
    await op.page.click(`${card}.is-offline [data-test=client-forget]`);
    await op.page.waitForSelector(card, { state: 'detached' });
    op.assertClean();
    await op.close();
  });
});

describe('a key chosen on the server computer', () => {
  let server;
  before(async () => {
    server = await startServer({ schedule: scheduleOf([itemAround('k', 'Keynote talk', 5, 30)]) });
  });
  after(async () => {
    await server?.stop();
  });

  test('makes the other pages viewers and gives the operator link', async () => {
    const desk = await openPage(browser, server.url);
    const phone = await openPage(browser, server.url);
    assert.equal(await operatorButtonShown(phone.page), true);
    await openOperator(desk.page, 'connect');
    await desk.page.fill('[data-test=operator-key-input]', 'front-of-house');
    await desk.page.click('[data-test=operator-key-set]');
    await waitForText(desk.page, '[data-test=operator-key-status]', /Key saved/);
    await desk.page.waitForSelector('[data-test=operator-link] .qr svg');
    await waitFor(async () => !(await operatorButtonShown(phone.page)), { what: 'the phone to lose its controls' });
    assert.equal(await desk.page.evaluate(() => localStorage.getItem('marvolt.operatorKey')), 'front-of-house');
    desk.assertClean();
    phone.assertClean();
    await desk.close();
    await phone.close();
  });
});
