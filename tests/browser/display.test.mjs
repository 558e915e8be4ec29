// A display registers, counts down the current item, follows the warning time and the
// offset, and shows a message instead of a schedule it cannot read.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  itemAround,
  keptDisplay,
  launchBrowser,
  scheduleOf,
  secondsOf,
  startShow,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';

const DIGITS = '#display-view [data-test=digits]';
const EIGHT_LEFT = /^0[78]:\d\d$/;
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** Doors open ran, the keynote runs with 8 minutes left, the panel is next. */
const keynoteSchedule = () =>
  scheduleOf([
    itemAround('a', 'Doors open', 30, 20),
    itemAround('b', 'Keynote talk', 8, 16, { speaker: 'Ada Lovelace' }),
    itemAround('c', 'Panel discussion', -15, 30),
  ]);

/**
 * A fresh show for test t on the keynote schedule, warning at 5 minutes, no offset; a display
 * counting down the keynote, and a raw channel connection that sends what an operator page
 * would.
 */
async function keynoteShow(t) {
  const schedule = keynoteSchedule();
  const show = await startShow(t, browser, { schedule, warnTime: 5, scheduleOffset: 0 });
  const operator = await connectChannel(show.server.port);
  t.after(() => operator.close());
  operator.send('init', { id: null, name: 'test operator' });
  const display = await show.open();
  await waitForText(display.page, DIGITS, EIGHT_LEFT);
  return { schedule, operator, display };
}

/** Waits for read() to give a value that passes ok; fails with the last value read. */
async function readUntil(read, ok, what) {
  let value;
  try {
    await waitFor(
      async () => {
        value = await read();
        return ok(value);
      },
      { what },
    );
  } catch (error) {
    error.message += `; it was ${JSON.stringify(value)}`;
    throw error;
  }
}

const levelIs = (page, level) =>
  readUntil(
    () => page.getAttribute('#display-view', 'data-level'),
    (value) => value === level,
    `level ${level}`,
  );

test('a display registers and counts down the current item', async (t) => {
  const show = await startShow(t, browser, { schedule: keynoteSchedule(), warnTime: 5, scheduleOffset: 0 });
  const display = await show.open();
  const { page } = display;
  const kept = await waitFor(() => keptDisplay(page), { what: 'client-settings kept' });
  assert.match(kept.id, /^[A-Z0-9]{13}$/);
  assert.equal(kept.name, kept.id);

  await waitForText(page, DIGITS, EIGHT_LEFT);
  await waitForText(page, '#display-view .dv-title', /^Keynote talk$/);
  await waitForText(page, '#display-view .dv-speaker', /^Ada Lovelace$/);
  await waitForText(page, '#display-view .dv-next-title', /^Panel discussion$/);
  await levelIs(page, 'normal');

  // Between two readings some 2.1 s apart, as many seconds counted as whole seconds passed.
  const firstFrom = performance.now();
  const first = await textOf(page, DIGITS);
  const firstTo = performance.now();
  await page.waitForTimeout(2100);
  const laterFrom = performance.now();
  const later = await textOf(page, DIGITS);
  const laterTo = performance.now();
  const elapsed = secondsOf(first) - secondsOf(later);
  const fewest = Math.floor((laterFrom - firstTo) / 1000);
  const most = Math.ceil((laterTo - firstFrom) / 1000);
  assert.ok(
    elapsed >= fewest && elapsed <= most,
    `counted ${elapsed} s (${first} to ${later}) in ${fewest} to ${most} s`,
  );
  await readUntil(
    () => page.$eval(DIGITS, (el) => el.getBoundingClientRect().width),
    (width) => width > 1920 * 0.6,
    'the digits over 60 % of a 1920px screen',
  );
  display.assertClean();
});

// The screens of 2017 read the display's modules (ES2017) but not the operator's, and lack some
// later interfaces: the display counts down and fills the screen all the same.
const OLD_SCREENS = [
  {
    name: 'the operator modules do not parse',
    page: { answers: { '/operator-panel.js': { contentType: 'text/javascript', body: 'export const newer = ;' } } },
    errors: [/^page error: Unexpected token/],
  },
  {
    name: 'there is no ResizeObserver, IntersectionObserver or AbortController',
    page: {
      initScript: () => {
        delete window.ResizeObserver;
        delete window.IntersectionObserver;
        delete window.AbortController;
      },
    },
    errors: [],
  },
];

for (const screen of OLD_SCREENS) {
  test(`a display counts down when ${screen.name}`, async (t) => {
    const show = await startShow(t, browser, { schedule: keynoteSchedule(), warnTime: 5, scheduleOffset: 0 });
    const display = await show.open(screen.page);
    const { page } = display;
    const first = await waitForText(page, DIGITS, EIGHT_LEFT);
    await waitForText(page, '#display-view .dv-title', /^Keynote talk$/);
    await waitForText(page, DIGITS, new RegExp(`^(?!${first}$)`));
    await readUntil(
      () => page.$eval(DIGITS, (el) => el.getBoundingClientRect().width),
      (width) => width > 1920 * 0.6,
      'the digits over 60 % of a 1920px screen',
    );
    assert.deepEqual(
      display.errors.filter((error) => !screen.errors.some((re) => re.test(error))),
      [],
    );
    assert.equal(display.errors.length > 0, screen.errors.length > 0, `errors: ${display.errors.join('; ')}`);
  });
}

test('the warning time and the offset change what the display shows', async (t) => {
  const { operator, display } = await keynoteShow(t);
  const { page } = display;

  operator.send('config_update', { warnTime: 10 });
  await levelIs(page, 'warning');
  await readUntil(
    () => page.$eval(DIGITS, (el) => getComputedStyle(el).color),
    (colour) => colour === 'rgb(255, 182, 30)',
    'the warning colour',
  );

  operator.send('config_update', { scheduleOffset: 5 });
  const shifted = await waitForText(page, DIGITS, /^1[23]:\d\d$/);
  assert.ok(secondsOf(shifted) > 12 * 60);
  await levelIs(page, 'normal');
  await waitForText(page, '#display-view .dv-offset', /^\+5 min late$/);

  operator.send('config_update', { scheduleOffset: -11 }); // the keynote ended 3 min ago, the panel is 4 min off
  await waitForText(page, DIGITS, /^\+0[23]:\d\d$/);
  await levelIs(page, 'overtime');
  await waitForText(page, '#display-view .dv-label', /^Overtime$/);

  operator.send('config_update', { scheduleOffset: 0, warnTime: 5 });
  await waitForText(page, DIGITS, EIGHT_LEFT);
  await levelIs(page, 'normal');
  display.assertClean();
});

test('a schedule that cannot be read shows a message, and a good one brings the countdown back', async (t) => {
  const { schedule, operator, display } = await keynoteShow(t);
  const { page } = display;

  for (const [bad, reason] of [
    ['not a schedule', /is a text, not a schedule/],
    [{ version: 1, items: [{ title: 'Lunch', start: '25:99' }] }, /Item 1 \("Lunch"\) has no valid start time/],
  ]) {
    operator.send('schedule_update', bad);
    await waitForText(page, '#display-view .problem-detail', reason);
    await waitForText(page, '#display-view [data-test=problem] h2', /can.t be read/);
    await page.waitForSelector('#display-view [data-test=problem]', { state: 'visible' });
    await page.waitForSelector(DIGITS, { state: 'hidden' });
  }

  operator.send('schedule_update', schedule);
  await page.waitForSelector('#display-view [data-test=problem]', { state: 'hidden' });
  await waitForText(page, DIGITS, EIGHT_LEFT);
  await page.waitForSelector(DIGITS, { state: 'visible' });
  display.assertClean();
});
