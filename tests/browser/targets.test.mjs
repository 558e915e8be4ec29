// The right cue on the right screen: the operator gives displays roles, and sends the message,
// the blackout and the timer to every display, to some roles or to some displays. A display
// shows what is meant for it and nothing meant for others, also after a server restart.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';

import {
  PHONE,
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
import { chooseTargets, giveRole, openOperator } from './support/operator.mjs';

const MESSAGE = '#message-overlay [data-test=message]';
const DIGITS = '#display-view [data-test=digits]';
const REFUSED = /WebSocket connection to 'ws:\/\/127\.0\.0\.1:\d+\/marvolt' failed|ERR_CONNECTION_REFUSED/;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

/** Makes page keep every message and blackout it ever shows, from now on: seen(page) reads
 *  them, so that a cue meant for others is caught even if it showed for a moment. */
async function recordCues(page) {
  await page.evaluate(() => {
    const seen = { messages: [], blackout: false };
    window.seenCues = seen;
    const overlay = document.getElementById('message-overlay');
    const layer = document.getElementById('blackout-layer');
    const look = () => {
      const text = overlay.querySelector('[data-test=message]')?.textContent;
      if (!overlay.hidden && text && !seen.messages.includes(text)) seen.messages.push(text);
      if (!layer.hidden) seen.blackout = true;
    };
    new MutationObserver(look).observe(document.getElementById('stage'), {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
    look();
  });
}
const seen = (page) => page.evaluate(() => window.seenCues);

/**
 * A show for test t whose keynote runs: the operator's page (op) and three displays, named
 * "Lectern", "Foyer" and "Side screen", with the ids they registered with. The operator gives
 * the lectern the role "confidence" and the foyer "audience" on the Displays tab; the side
 * screen has no role. stored() reads the schedule in the settings file. Pages allow the
 * refused connections of a restart.
 */
async function rolesShow(t) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([itemAround('k', 'Keynote', 5, 30), itemAround('l', 'Lunch', -25, 60)]),
  });
  const named = (name) =>
    show.open({ allow: [REFUSED], storage: { 'marvolt.display': JSON.stringify({ id: null, name }) } });
  const op = await show.open({ allow: [REFUSED] });
  const lectern = await named('Lectern');
  const foyer = await named('Foyer');
  const side = await named('Side screen');
  const ids = {};
  for (const [key, display] of Object.entries({ lectern, foyer, side })) {
    ids[key] = (await waitFor(() => keptDisplay(display.page), { what: `${key} registered` })).id;
    await waitForText(display.page, '#display-view .dv-title', /^Keynote$/);
  }
  const stored = async () => JSON.parse(await readFile(show.server.config, 'utf8')).schedule;
  await giveRole(op.page, ids.lectern, 'confidence');
  await giveRole(op.page, ids.foyer, 'audience');
  let last;
  await waitFor(
    async () => {
      last = (await stored()).displays;
      return isDeepStrictEqual(last, { [ids.lectern]: { role: 'confidence' }, [ids.foyer]: { role: 'audience' } });
    },
    { what: `the roles stored; last ${JSON.stringify(last)}` },
  );
  for (const display of [lectern, foyer, side]) await recordCues(display.page);
  const displays = [op, lectern, foyer, side];
  return {
    show,
    op,
    lectern,
    foyer,
    side,
    ids,
    stored,
    assertClean: () => {
      for (const page of displays) page.assertClean();
    },
  };
}

/** Types text into the message card and shows it to the targets chosen there. */
async function showMessage(page, text) {
  await page.fill('[data-test=message-input]', text);
  await page.click('[data-test=message-show]');
}

test('a message for the confidence monitors reaches them alone, over the one for all', async (t) => {
  const { op, lectern, foyer, side, stored, assertClean } = await rolesShow(t);
  const { page } = op;
  await openOperator(page, 'live');
  await chooseTargets(page, 'message', ['confidence']);
  await waitForText(page, '[data-test=message-targets]', /^Confidence monitor$/);
  await showMessage(page, 'Wrap up');
  await waitForText(lectern.page, MESSAGE, /^Wrap up$/);
  await waitForText(page, '[data-test=message-entries]', /^\u201cWrap up\u201d \u2192 Confidence monitorHide$/);
  assert.equal((await stored()).message.visible, false, 'a targeted message stays out of the schedule');

  // A message for all shows everywhere else; the lectern keeps the one meant for it.
  await chooseTargets(page, 'message', []);
  await showMessage(page, 'Doors open at noon');
  for (const display of [foyer, side]) await waitForText(display.page, MESSAGE, /^Doors open at noon$/);
  await waitForText(page, '#message-overlay [data-test=message]', /^Doors open at noon$/);
  assert.equal(await textOf(lectern.page, MESSAGE), 'Wrap up');
  await screenshot(page, 'targets-message-live-1920x1080');

  // Hidden there, the lectern shows the message for all again.
  await page.click('[data-test=message-entries] button[aria-label="Hide the message on Confidence monitor"]');
  await waitForText(lectern.page, MESSAGE, /^Doors open at noon$/);
  await waitForText(page, '[data-test=message-entries]', /^\u201cDoors open at noon\u201d \u2192 All displaysHide$/);
  for (const display of [foyer, side])
    assert.deepEqual((await seen(display.page)).messages, ['Doors open at noon'], 'never the lectern\u2019s message');
  assertClean();
});

test('a targeted blackout blacks out its targets alone, and ends one by one', async (t) => {
  const { op, lectern, foyer, side, ids, assertClean } = await rolesShow(t);
  const { page } = op;
  await openOperator(page, 'live');
  await chooseTargets(page, 'blackout', ['audience', ids.side]);
  await waitForText(page, '[data-test=blackout]', /^Black out Audience \/ foyer, Side screen$/);
  await page.click('[data-test=blackout]');
  for (const display of [foyer, side]) await display.page.waitForSelector('#blackout-layer:not([hidden])');
  await waitForText(
    page,
    '[data-test=blackout]',
    /^Blackout is ON for Audience \/ foyer, Side screen \u2013 click to end$/,
  );
  await waitForText(page, '[data-test=blackout-entries]', /^Black: Audience \/ foyerEndBlack: Side screenEnd$/);

  // For all displays, the button does not claim that they are black.
  await chooseTargets(page, 'blackout', []);
  await waitForText(page, '[data-test=blackout]', /^Black out all displays$/);
  assert.equal(await page.getAttribute('[data-test=blackout]', 'aria-pressed'), 'false');
  assert.equal(await page.isVisible('#blackout-layer'), false, 'the operator\u2019s own display stays lit');

  await page.click('[data-test=blackout-entries] button[aria-label="End the blackout on Side screen"]');
  await side.page.waitForSelector('#blackout-layer', { state: 'hidden' });
  await waitForText(page, '[data-test=blackout-entries]', /^Black: Audience \/ foyerEnd$/);
  assert.equal(await foyer.page.isVisible('#blackout-layer'), true);
  assert.equal((await seen(lectern.page)).blackout, false, 'the lectern never went black');
  assertClean();
});

test('a timer for the confidence monitors runs there alone; the operator still controls it', async (t) => {
  const { op, lectern, foyer, assertClean } = await rolesShow(t);
  const { page } = op;
  await openOperator(page, 'live');
  await page.fill('[data-test=timer-span]', '3:00');
  await page.fill('[data-test=timer-label]', 'Q&A');
  await chooseTargets(page, 'timer', ['confidence']);
  await page.click('[data-test=timer-start-new]');
  await waitForText(lectern.page, DIGITS, /^0[23]:\d\d$/);
  await waitForText(lectern.page, '#display-view .dv-title', /^Q&A$/);
  await waitForText(page, '#operator-panel [data-test=timer] .tp-times', /for Confidence monitor$/);
  assert.match(await textOf(foyer.page, '#display-view .dv-title'), /^Keynote$/);
  assert.match(await textOf(page, '#display-view .dv-title'), /^Keynote$/, 'not on the operator\u2019s own display');

  await page.click('[data-test=timer-toggle]'); // hold
  await waitForText(lectern.page, '#display-view .dv-label', /^On hold$/);
  await page.click('[data-test=timer-dismiss]');
  await waitForText(lectern.page, '#display-view .dv-title', /^Keynote$/);
  assertClean();
});

test('a preset keeps its target, and choosing it picks that target', async (t) => {
  const { op, lectern, side, stored, assertClean } = await rolesShow(t);
  const { page } = op;
  await openOperator(page, 'live');
  await chooseTargets(page, 'message', ['confidence']);
  await page.click('[data-test=preset-edit]');
  await page.fill('[data-test=preset-new]', 'Questions now');
  await page.press('[data-test=preset-new]', 'Enter');
  await page.click('[data-test=preset-edit]');
  const presets = ['5 minutes', 'Wrap up', 'Mic check', { text: 'Questions now', to: ['confidence'] }];
  await waitFor(async () => isDeepStrictEqual((await stored()).presets, presets), { what: 'the preset stored' });
  await waitForText(page, '[data-test=presets]', /Questions now \u2192 Confidence monitor$/);

  await chooseTargets(page, 'message', []);
  await page.click('[data-test=preset]:has-text("Questions now")');
  await waitForText(lectern.page, MESSAGE, /^Questions now$/);
  await waitForText(page, '[data-test=message-targets]', /^Confidence monitor$/);
  assert.deepEqual((await seen(side.page)).messages, []);
  assertClean();
});

test('after a restart a display keeps its role, and a cue for the role reaches it again', async (t) => {
  const { show, op, lectern, foyer, ids, stored, assertClean } = await rolesShow(t);
  await show.server.restart();
  await waitFor(async () => (await stored()).displays[ids.lectern]?.role === 'confidence', {
    what: 'the role still stored',
  });
  for (const display of [op, lectern, foyer])
    await display.page.waitForSelector('#status-mark', { state: 'hidden', timeout: 10000 });
  assert.equal((await keptDisplay(lectern.page)).id, ids.lectern, 'the lectern keeps its id');

  await openOperator(op.page, 'live');
  await chooseTargets(op.page, 'message', ['confidence']);
  await showMessage(op.page, 'After the restart');
  await waitForText(lectern.page, MESSAGE, /^After the restart$/);
  await openOperator(op.page, 'displays');
  const role = `#operator-panel .client-card[data-id="${ids.lectern}"] [data-test=client-role]`;
  assert.equal(await op.page.inputValue(role), 'confidence');
  assert.deepEqual((await seen(foyer.page)).messages, []);
  assertClean();
});

test('on a phone the remote shows and ends the message meant for this display', async (t) => {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([itemAround('k', 'Keynote', 5, 30)], { message: { text: '', visible: false, blink: false } }),
  });
  const phone = await show.open({ viewport: PHONE });
  const { page } = phone;
  const { id } = await waitFor(() => keptDisplay(page), { what: 'the phone registered' });
  await openOperator(page, 'live');
  const remoteMessage = '[data-test=remote] [data-test=remote-message]';
  await waitForText(page, remoteMessage, /^Show message$/);
  await chooseTargets(page, 'message', [id]);
  await showMessage(page, 'Call the next speaker');
  await waitForText(page, remoteMessage, /^Hide message$/);
  await page.locator(remoteMessage).scrollIntoViewIfNeeded();
  await page.click(remoteMessage);
  await waitForText(page, remoteMessage, /^Show message$/);
  await page.waitForSelector('#message-overlay', { state: 'hidden' });
  phone.assertClean();
});

test('backstage names the message for all screens and the one meant for it', async (t) => {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([itemAround('k', 'Keynote', 5, 30), itemAround('l', 'Lunch', -25, 60)]),
  });
  const op = await show.open();
  const greenRoom = await show.open({
    storage: { 'marvolt.display': JSON.stringify({ id: null, name: 'Green room', backstageMode: true }) },
  });
  const { id } = await waitFor(() => keptDisplay(greenRoom.page), { what: 'the green room registered' });
  await giveRole(op.page, id, 'backstage');
  const CUES = '#backstage-view [data-test=cues]';
  const post = (action, body) =>
    fetch(`${show.server.url}/api/v1/${action}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
  await post('message', { text: 'Doors open' });
  await waitForText(greenRoom.page, CUES, /^Message to all screens: \u201cDoors open\u201d$/);
  await post('message', { text: 'Five minutes', to: ['backstage'] });
  await waitForText(
    greenRoom.page,
    CUES,
    /^Message here: \u201cFive minutes\u201d \u00b7 Message to all screens: \u201cDoors open\u201d$/,
  );
  await post('message', { text: 'Mic 3', to: ['confidence'] });
  await post('message/hide', {});
  await waitForText(greenRoom.page, CUES, /^Message here: \u201cFive minutes\u201d$/);
  op.assertClean();
  greenRoom.assertClean();
});
