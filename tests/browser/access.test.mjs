// The operator link and the viewer link in Chromium: the operator's page keeps its rights
// across a reload and a server restart, a viewer's page has none and says why, a wrong key
// gets a viewer's page with a notice; a key chosen on this computer's page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { freeUdpPort } from '../support/osc.mjs';
import {
  itemAround,
  keptDisplay,
  launchBrowser,
  scheduleOf,
  screenshot,
  startShow,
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
after(() => browser?.close());

/** A fresh show for test t whose keynote runs; env: further environment of the server. */
const keynoteShow = (t, env = {}) =>
  startShow(t, browser, { schedule: scheduleOf([itemAround('k', 'Keynote talk', 5, 30)]) }, { env });

/** A registered channel display with the key that watches what the pages send to everyone,
 *  closed after test t. */
async function onlooker(t, server) {
  const display = await connectChannel(`ws://127.0.0.1:${server.port}/marvolt?key=${encodeURIComponent(KEY)}`);
  t.after(() => display.close());
  display.send('init', { name: 'Onlooker' });
  await display.until('ipaddresses');
  return display;
}

/** Presses b (blackout) on page, on the stage. */
async function pressBlackout(page) {
  await page.mouse.click(960, 700);
  await page.keyboard.press('b');
}

const blackoutIn = (messages, blackout) => messages.some((m) => m.event === 'schedule' && m.data.blackout === blackout);

/** Waits for the onlooker display to hear of the blackout going on (blackout true) or off. */
const hearsBlackout = (display, blackout, what) =>
  waitFor(async () => blackoutIn(await display.drain(100), blackout), { what });

async function operatorButtonShown(page) {
  await page.mouse.move(300, 300);
  await page.mouse.move(320, 310);
  return page.isVisible('[data-test=open-operator]');
}

/** Waits for page to show (shown true) or not show the button that opens the operator panel. */
const operatorButton = (page, shown, what) =>
  waitFor(async () => (await operatorButtonShown(page)) === shown, { what });

describe('with a key set', () => {
  const keyedShow = (t) => keynoteShow(t, { MARVOLT_OPERATOR_KEY: KEY });
  const operatorLink = (server) => `${server.url}/?key=${encodeURIComponent(KEY)}`;

  test('the operator link keeps its rights across a reload and a restart', async (t) => {
    const show = await keyedShow(t);
    const { server } = show;
    const display = await onlooker(t, server);
    const view = await show.open({ allow: [/WebSocket|ERR_CONNECTION_REFUSED/] }, operatorLink(server));
    const { page } = view;
    await waitFor(() => new URL(page.url()).search === '', { what: 'the key to leave the address bar' });
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await operatorButton(page, true, 'the operator button');
    await pressBlackout(page);
    await hearsBlackout(display, true, 'the blackout from the operator page');

    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(new URL(page.url()).search, '');
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await page.keyboard.press('b'); // blackout off again, from the reloaded page
    await hearsBlackout(display, false, 'the reloaded page to change the show');

    await display.close();
    await server.kill();
    await page.waitForSelector('#status-mark:not([hidden])');
    await server.start();
    await page.waitForSelector('#status-mark', { state: 'hidden', timeout: 15000 });
    const later = await onlooker(t, server);
    await pressBlackout(page);
    await hearsBlackout(later, true, 'the blackout from the operator page after the restart');
    await page.keyboard.press('b');
    await hearsBlackout(later, false, 'the blackout off after the restart');
    await openOperator(page, 'connect');
    await page.waitForSelector('[data-test=operator-link] .qr svg');
    await page.waitForSelector('[data-test=viewer-link] .qr svg');
    const links = await page.$$eval('[data-test$=-link] a', (as) => as.map((a) => a.href));
    assert.ok(
      links.some((href) => /^[A-Za-z0-9_-]{22}$/.test(new URL(href).searchParams.get('code'))),
      'the operator link carries a code',
    );
    assert.ok(!links.some((href) => href.includes(encodeURIComponent(KEY))), 'no link carries the key');
    assert.ok(
      links.some((href) => new URL(href).search === ''),
      'the viewer link does not',
    );
    // The page keeps a token of its own, never the key.
    const kept = await page.evaluate(() => [
      localStorage.getItem('marvolt.operatorKey'),
      localStorage.getItem('marvolt.operatorToken'),
    ]);
    assert.equal(kept[0], null);
    assert.match(kept[1], /^[A-Za-z0-9_-]{43}$/);
    await screenshot(page, 'key-connect');
    view.assertClean();
  });

  test('the viewer link shows the time, no controls, and says why on O', async (t) => {
    const show = await keyedShow(t);
    const display = await onlooker(t, show.server);
    const view = await show.open();
    const { page } = view;
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await operatorButton(page, false, 'no operator button on a viewer page');
    await pressBlackout(page);
    assert.equal(blackoutIn(await display.drain(600), true), false, 'no blackout from a viewer page');
    assert.equal(await page.isVisible(NOTICE), false);
    await screenshot(page, 'key-viewer');
    await page.keyboard.press('o');
    await waitForText(page, NOTICE, /viewer link/);
    assert.equal(await page.isVisible('#operator-panel'), false);
    view.assertClean();
  });

  test('a wrong key gets a viewer page with a notice, and is not kept', async (t) => {
    const show = await keyedShow(t);
    const view = await show.open({}, `${show.server.url}/?key=not-the-key`);
    const { page } = view;
    await waitForText(page, NOTICE, /Wrong operator key/);
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await operatorButton(page, false, 'no operator button with a wrong key');
    await screenshot(page, 'key-wrong');
    await waitFor(async () => (await page.evaluate(() => localStorage.getItem('marvolt.operatorKey'))) === null, {
      what: 'the wrong key forgotten',
    });
    view.assertClean();
  });

  test('the operator page forgets an offline display through the API, with its key', async (t) => {
    const show = await keyedShow(t);
    const op = await show.open({}, operatorLink(show.server));
    const lobby = await show.open();
    const lobbyId = (await waitFor(() => keptDisplay(lobby.page), { what: 'the lobby registered' })).id;
    await lobby.close();
    await openOperator(op.page, 'displays');
    await op.page.click('[data-test=show-offline]');
    const card = `#operator-panel .client-card[data-id="${lobbyId}"]`;
    await op.page.click(`${card}.is-offline [data-test=client-forget]`);
    await op.page.waitForSelector(card, { state: 'detached' });
    op.assertClean();
  });
});

describe('a key chosen on the server computer', () => {
  test('makes the other pages viewers and gives the operator link', async (t) => {
    const show = await keynoteShow(t);
    const desk = await show.open();
    const phone = await show.open();
    await operatorButton(phone.page, true, 'the operator button while no key is set');
    await openOperator(desk.page, 'connect');
    await desk.page.fill('[data-test=operator-key-input]', 'front-of-house');
    await desk.page.click('[data-test=operator-key-set]');
    await waitForText(desk.page, '[data-test=operator-key-status]', /Key saved/);
    await desk.page.waitForSelector('[data-test=operator-link] .qr svg');
    await operatorButton(phone.page, false, 'the phone to lose its controls');
    await waitFor(
      async () =>
        /^[A-Za-z0-9_-]{43}$/.test(await desk.page.evaluate(() => localStorage.getItem('marvolt.operatorToken'))),
      { what: 'a token kept on the desk' },
    );
    assert.equal(await desk.page.evaluate(() => localStorage.getItem('marvolt.operatorKey')), null, 'never the key');
    desk.assertClean();
    phone.assertClean();
  });
});

test('an operator link opens the controls on another device for a few minutes only', async (t) => {
  const show = await keynoteShow(t, { MARVOLT_OPERATOR_KEY: KEY, MARVOLT_TEST_LIMITS: 'linkCodeTime=6000' });
  const desk = await show.open({}, `${show.server.url}/?key=${encodeURIComponent(KEY)}`);
  await openOperator(desk.page, 'connect');
  const linkOf = async () => {
    await desk.page.waitForSelector('[data-test=operator-link] a');
    return desk.page.$eval('[data-test=operator-link] a', (a) => a.href);
  };
  const first = await linkOf();
  const readAt = Date.now();
  // Another device (a browser context of its own) opens the link: an operator's page, whose
  // address keeps no code and whose storage keeps a token.
  const stageManager = await show.open({}, new URL(new URL(first).search, show.server.url).href);
  await waitFor(() => new URL(stageManager.page.url()).search === '', { what: 'the code to leave the address bar' });
  await operatorButton(stageManager.page, true, 'the controls from the link');
  await stageManager.page.reload();
  await operatorButton(stageManager.page, true, 'the controls after a reload, by its token');
  // Later the same link opens nothing, and says so.
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, readAt + 6500 - Date.now())));
  const late = await show.open({}, new URL(new URL(first).search, show.server.url).href);
  await waitForText(late.page, NOTICE, /operator link has expired/);
  assert.equal(await operatorButtonShown(late.page), false);
  // Shown again, the tab has a fresh link.
  await openOperator(desk.page, 'live');
  await openOperator(desk.page, 'connect');
  await waitFor(async () => (await linkOf()) !== first, { what: 'a fresh operator link' });
  desk.assertClean();
  stageManager.assertClean();
  late.assertClean();
});

test('the operator page shows the OSC port and key on the Connect tab; the key is not the operator key', async (t) => {
  const oscKey = 'desk-osc-key-5f2c9a71e0';
  const oscPort = await freeUdpPort();
  const show = await keynoteShow(t, {
    MARVOLT_OPERATOR_KEY: KEY,
    MARVOLT_OSC_PORT: String(oscPort),
    MARVOLT_OSC_KEY: oscKey,
  });
  const operator = await show.open({}, `${show.server.url}/?key=${encodeURIComponent(KEY)}`);
  const { page } = operator;
  await openOperator(page, 'connect');
  await waitForText(page, '[data-test=osc-key]', new RegExp(`^${oscKey}$`));
  assert.match(await page.textContent('[data-test=osc-setup]'), new RegExp(`UDP port ${oscPort}\\.`));
  await screenshot(page, 'connect-osc');
  operator.assertClean();
});

test('a page held back after wrong keys from its device gets its rights on its own next try', async (t) => {
  const show = await keynoteShow(t, {
    MARVOLT_OPERATOR_KEY: KEY,
    MARVOLT_TEST_LIMITS: 'wrongKeys=2,wrongKeyTime=2000',
  });
  // Two wrong keys from this computer: its next key is not checked for two seconds.
  for (const guess of ['guess one', 'guess two']) {
    const wrong = await connectChannel(`ws://127.0.0.1:${show.server.port}/marvolt?key=${encodeURIComponent(guess)}`);
    t.after(() => wrong.close());
    await wrong.until('access');
  }
  const operator = await show.open({}, `${show.server.url}/?key=${encodeURIComponent(KEY)}`);
  const { page } = operator;
  await waitForText(page, NOTICE, /^Too many wrong operator keys/);
  assert.equal(await operatorButtonShown(page), false);
  // No reload: the page presents its key again once the server checks keys again.
  await waitFor(async () => !(await page.isVisible(NOTICE)) && (await operatorButtonShown(page)), {
    what: 'the operator controls back',
    timeoutMs: 8000,
  });
  operator.assertClean();
});
