// What lies over the stage leaves what matters in sight: a message to the presenter keeps the
// HOLD mark and the held colour of the countdown, and a long one stays clear of the control
// bar; a notice can be closed, and goes by itself after a while.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { NOTICE_MS } from '../../dist/public/access-notice.js';
import {
  DESKTOP,
  PHONE,
  itemAround,
  launchBrowser,
  scheduleOf,
  screenshot,
  startShow,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';

const KEY = 'front of house 7';
const DIGITS = '#display-view [data-test=digits]';
const OVERLAY = '#message-overlay';
const MESSAGE_HOLD = `${OVERLAY} [data-test=message-hold-mark]`;
const MESSAGE_DIGITS = `${OVERLAY} [data-test=message-digits]`;
const NOTICE = '[data-test=access-notice]';
const LAPTOP = { width: 1366, height: 768 };
const LONG_MESSAGE =
  'The live stream is down: please keep going with the demo for the room, we will cut to the ' +
  'recording afterwards. Q&A moves to the end of the session, and lunch starts ten minutes later ' +
  'than planned. Remind everybody that the workshops start in rooms A and B.';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

/** A show for test t whose keynote runs; env: further environment of the server. */
const keynoteShow = (t, env = {}) =>
  startShow(
    t,
    browser,
    { schedule: scheduleOf([itemAround('k', 'Keynote talk', 5, 30), itemAround('l', 'Lunch', -25, 60)]) },
    { env },
  );

/** Sends a control API action to the show's server. */
async function control(server, action, body = {}) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, `${action}: ${await response.text()}`);
}

const boxOf = (page, selector) =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });

/** Fails unless the element matching selector is shown, inside the screen, and on top at its
 *  middle (nothing covers it). */
async function assertInSight(page, selector, viewport) {
  const box = await boxOf(page, selector);
  assert.ok(
    box.left >= 0 && box.top >= 0 && box.right <= viewport.width + 1 && box.bottom <= viewport.height + 1,
    `${selector} at ${JSON.stringify(box)} leaves the ${viewport.width}x${viewport.height} screen`,
  );
  const onTop = await page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return el.contains(top);
  });
  assert.ok(onTop, `${selector} is covered`);
}

const colourOf = (page, selector) => page.$eval(selector, (el) => getComputedStyle(el).color);
const HOLD_COLOUR = 'rgb(124, 196, 255)'; // --hold

for (const [size, viewport] of [
  ['1920x1080', DESKTOP],
  ['390x844', PHONE],
]) {
  describe(`at ${size}`, () => {
    test('HOLD stays visible under a message', async (t) => {
      const show = await keynoteShow(t);
      const { page, assertClean } = await show.open({ viewport });
      await waitForText(page, DIGITS, /^\d\d:\d\d$/);
      await control(show.server, 'hold');
      await page.waitForSelector('#display-view [data-test=hold-mark]:not([hidden])');
      await control(show.server, 'message', { text: 'Please wrap up, five minutes to lunch' });
      await page.waitForSelector(`${OVERLAY}:not([hidden])`);

      // The mark and the held digits show in the message's strip, the digits in the hold's colour.
      await page.waitForSelector(`${MESSAGE_HOLD}:not([hidden])`);
      assert.equal(await textOf(page, MESSAGE_HOLD), 'HOLD');
      await assertInSight(page, MESSAGE_HOLD, viewport);
      await assertInSight(page, MESSAGE_DIGITS, viewport);
      assert.equal(await colourOf(page, MESSAGE_DIGITS), HOLD_COLOUR);
      const held = await textOf(page, MESSAGE_DIGITS);
      assert.equal(held, await textOf(page, DIGITS), 'the strip shows the display view\u2019s digits');
      await screenshot(page, `message-held-${size}`);
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal(await textOf(page, MESSAGE_DIGITS), held, 'the held digits stand still');

      // Resumed: no mark, and the digits are the running colour again.
      await control(show.server, 'resume');
      await page.waitForSelector(MESSAGE_HOLD, { state: 'hidden' });
      await waitFor(async () => (await colourOf(page, MESSAGE_DIGITS)) !== HOLD_COLOUR, { what: 'the running colour' });

      // A timer held on the stage is marked as well.
      await control(show.server, 'timer', { seconds: 120, label: 'Doors' });
      await control(show.server, 'timer/hold');
      await page.waitForSelector(`${MESSAGE_HOLD}:not([hidden])`);
      await waitForText(page, MESSAGE_DIGITS, /^0[12]:\d\d$/);
      assert.equal(await colourOf(page, MESSAGE_DIGITS), HOLD_COLOUR);
      await assertInSight(page, MESSAGE_HOLD, viewport);
      assertClean();
    });
  });
}

for (const [size, viewport] of [
  ['1920x1080', DESKTOP],
  ['1366x768', LAPTOP],
  ['390x844', PHONE],
]) {
  test(`a long message never runs under the top bar at ${size}`, async (t) => {
    const show = await keynoteShow(t);
    const { page, assertClean } = await show.open({ viewport });
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await control(show.server, 'message', { text: LONG_MESSAGE });
    await page.waitForSelector(`${OVERLAY}:not([hidden])`);
    await page.mouse.move(viewport.width / 2, viewport.height / 2);
    await page.mouse.move(viewport.width / 2 + 10, viewport.height / 2);
    await page.waitForSelector('#control-bar.is-visible');
    // The text is fitted again once the room for it is known: wait until its size settles.
    let last = null;
    await waitFor(
      async () => {
        const now = JSON.stringify(await boxOf(page, '[data-test=message]'));
        const settled = now === last;
        last = now;
        return settled;
      },
      { what: 'the message to settle', intervalMs: 200 },
    );
    await screenshot(page, `message-long-${size}`);
    const bar = await boxOf(page, '#control-bar');
    const text = await boxOf(page, '[data-test=message]');
    const strip = await boxOf(page, `${OVERLAY} .msg-foot`);
    assert.ok(text.top >= bar.bottom, `the message (top ${text.top}) runs under the bar (bottom ${bar.bottom})`);
    assert.ok(text.bottom <= strip.top, `the message (bottom ${text.bottom}) runs into the countdown (${strip.top})`);
    assert.ok(text.left >= 0 && text.right <= viewport.width, `the message leaves the screen: ${JSON.stringify(text)}`);
    assert.ok(text.bottom - text.top > viewport.height / 4, 'the message still fills the screen');
    assertClean();
  });
}

describe('a notice', () => {
  const keyedShow = (t) => keynoteShow(t, { MARVOLT_OPERATOR_KEY: KEY });

  test('can be closed with its button or Esc, and goes by itself, unless the pointer is on it', async (t) => {
    const show = await keyedShow(t);
    const { page, assertClean } = await show.open({ clock: true });
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    const ask = async () => {
      // The pointer starts off the notice: one left on it by the last click would keep it.
      await page.mouse.move(20, 300);
      await page.keyboard.press('o');
      await waitForText(page, NOTICE, /viewer link/);
    };

    await ask();
    await screenshot(page, 'notice-viewer');
    await page.click('[data-test=access-notice-close]');
    await page.waitForSelector(NOTICE, { state: 'hidden' });

    await ask();
    await page.keyboard.press('Escape');
    await page.waitForSelector(NOTICE, { state: 'hidden' });

    await ask();
    await page.clock.fastForward(NOTICE_MS - 2000);
    assert.ok(await page.isVisible(NOTICE), 'the notice stays a while');
    await page.hover(`${NOTICE} .access-notice-text`);
    await page.clock.fastForward(NOTICE_MS);
    assert.ok(await page.isVisible(NOTICE), 'the notice stays while the pointer is on it');
    await page.mouse.move(20, 300);
    await page.clock.fastForward(NOTICE_MS - 2000);
    assert.ok(await page.isVisible(NOTICE), 'the time starts again when the pointer leaves');
    await page.clock.fastForward(2500);
    await page.waitForSelector(NOTICE, { state: 'hidden' });
    assertClean();
  });

  test('of a wrong key goes by itself and says the same when the controls are asked for', async (t) => {
    const show = await keyedShow(t);
    const { page, assertClean } = await show.open({ clock: true }, `${show.server.url}/?key=not-the-key`);
    await waitForText(page, NOTICE, /^Wrong operator key/);
    await waitForText(page, DIGITS, /^\d\d:\d\d$/);
    await page.clock.fastForward(NOTICE_MS + 500);
    await page.waitForSelector(NOTICE, { state: 'hidden' });
    // Nothing covers the next item once it is gone.
    await assertInSight(page, '#display-view [data-test=next]', DESKTOP);
    await page.keyboard.press('o');
    await waitForText(page, NOTICE, /^Wrong operator key/);
    assertClean();
  });
});
