// Every view at a stage screen's size and at a phone's: it fits the screen without sideways
// scrolling, and the digits are large. With MARVOLT_SHOTS set, screenshots go to that folder.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  DESKTOP,
  PHONE,
  itemAround,
  launchBrowser,
  scheduleOf,
  screenshot,
  startShow,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

/** The summit's day around now: the keynote runs. */
const summit = () =>
  scheduleOf(
    [
      itemAround('reg', 'Registration and coffee', 75, 30, { note: 'Badges at the side entrance' }),
      itemAround('open', 'Welcome and opening remarks', 45, 15, { speaker: 'Mira Okafor' }),
      itemAround('key', 'Keynote: Building resilient live systems', 28, 35, {
        speaker: 'Dr. Jonas Lindqvist',
        note: 'Handheld mic 2 as backup. Q&A from the floor at the end.',
      }),
      itemAround('panel', 'Panel: The future of hybrid events, live streams and shipping software', -20, 45, {
        speaker: 'Four guests, moderated by Ana Ruiz',
      }),
      itemAround('lunch', 'Lunch', -65, 60),
      itemAround('ws', 'Workshops in rooms A and B', -125, 90, { note: 'Projector in room B needs HDMI adapter' }),
    ],
    { title: 'Live Systems Summit' },
  );

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t: the summit's keynote runs, 3 minutes late, warnings at 5 minutes;
 * a page at pageOptions (openPage's) on it and a registered channel, the test desk, that
 * changes the show. Resolves to them and the schedule it started with.
 */
async function summitShow(t, pageOptions) {
  const schedule = summit();
  const show = await startShow(t, browser, { schedule, scheduleOffset: 3, warnTime: 5 });
  const channel = await connectChannel(show.server.port);
  t.after(() => channel.close());
  channel.send('init', { id: null, name: 'Test desk' });
  const view = await show.open(pageOptions);
  return { view, channel, schedule };
}

/** Fails when the page, or the element selector, scrolls sideways. */
async function assertNoSidewaysScroll(page, selector = null) {
  const overflow = await page.evaluate((s) => {
    const el = s ? document.querySelector(s) : document.documentElement;
    return { scroll: el.scrollWidth, client: el.clientWidth };
  }, selector);
  assert.ok(
    overflow.scroll <= overflow.client + 1,
    `${selector ?? 'page'} ${overflow.scroll}px wide in ${overflow.client}px`,
  );
}

async function assertInside(page, selector, viewport) {
  const box = await page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  assert.ok(
    box.x >= 0 && box.y >= 0 && box.x + box.w <= viewport.width + 1 && box.y + box.h <= viewport.height + 1,
    `${selector} at ${JSON.stringify(box)} leaves the ${viewport.width}x${viewport.height} screen`,
  );
  return box;
}

/** Moves the page's clock past the controls' idle time and waits for them to fade out. */
async function controlsFaded(page) {
  await page.clock.fastForward(5000);
  await page.waitForSelector('#control-bar:not(.is-visible)', { timeout: 1000 });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('control-bar')).opacity === '0');
}

for (const [size, viewport] of [
  ['1920x1080', DESKTOP],
  ['390x844', PHONE],
]) {
  describe(`at ${size}`, () => {
    test('display view', async (t) => {
      const { view } = await summitShow(t, { viewport, clock: true });
      const { page } = view;
      await waitForText(page, '#display-view [data-test=digits]', /^\d\d:\d\d$/);
      await controlsFaded(page);
      await screenshot(page, `display-${size}`);
      await assertNoSidewaysScroll(page);
      const digits = await assertInside(page, '#display-view [data-test=digits]', viewport);
      assert.ok(digits.w >= viewport.width * 0.6, `digits ${digits.w}px wide`);
      await assertInside(page, '#display-view .dv-foot', viewport);
      // A long next title ends in an ellipsis inside the screen, on a phone as on a stage.
      await assertInside(page, '#display-view .dv-next-title', viewport);

      await page.mouse.move(viewport.width / 2, viewport.height / 2);
      await page.waitForSelector('#control-bar.is-visible');
      await assertInside(page, '[data-test=open-operator]', viewport);
      await screenshot(page, `display-controls-${size}`);
      view.assertClean();
    });

    test('backstage view', async (t) => {
      const { view, channel, schedule } = await summitShow(t, {
        viewport,
        clock: true,
        storage: { 'marvolt.display': JSON.stringify({ id: null, name: 'Backstage', backstageMode: true }) },
      });
      const { page } = view;
      await page.waitForSelector('#backstage-view:not([hidden]) [data-test=running-order] .is-current');
      await controlsFaded(page);
      await screenshot(page, `backstage-${size}`);
      await assertNoSidewaysScroll(page);
      await assertNoSidewaysScroll(page, '[data-test=running-order]');
      await assertInside(page, '#backstage-view [data-test=digits]', viewport);
      // The event's name heads the crew's screen.
      await waitForText(page, '#backstage-view [data-test=event-title]', /^Live Systems Summit$/);
      await assertInside(page, '#backstage-view [data-test=event-title]', viewport);

      // The crew's screen stays lit in a blackout, and says so.
      channel.send('schedule_update', { ...schedule, blackout: true });
      await waitForText(page, '#backstage-view [data-test=cues]', /^Stage is blacked out$/);
      assert.equal(await page.isVisible('#blackout-layer'), false);
      channel.send('schedule_update', schedule);
      await page.waitForSelector('#backstage-view [data-test=cues]', { state: 'hidden' });
      view.assertClean();
    });

    test('operator panel', async (t) => {
      const { view } = await summitShow(t, { viewport });
      const { page } = view;
      await waitForText(page, '#display-view [data-test=digits]', /^\d\d:\d\d$/);
      for (const tab of ['live', 'schedule', 'displays', 'connect']) {
        await openOperator(page, tab);
        if (tab === 'connect')
          await page.waitForSelector(
            '[data-test=address-list] .qr svg, #operator-panel section[data-tab=connect] p.muted:not([hidden])',
          );
        await screenshot(page, `operator-${tab}-${size}`);
        await assertNoSidewaysScroll(page, '#operator-panel .op-body');
        await assertNoSidewaysScroll(page);
      }
      // Every tab in sight: none cut off or hidden behind a sideways scroll.
      await assertNoSidewaysScroll(page, '#operator-panel [role=tablist]');
      for (const tab of ['live', 'schedule', 'displays', 'connect'])
        await assertInside(page, `#operator-panel [data-test=tab-${tab}]`, viewport);
      view.assertClean();
    });

    test('before the first item, after the last one, and with no schedule', async (t) => {
      const { view, channel, schedule } = await summitShow(t, { viewport, clock: true });
      const { page } = view;
      await waitForText(page, '#display-view [data-test=digits]', /^\d\d:\d\d$/);
      await controlsFaded(page);
      const cases = [
        [
          scheduleOf([itemAround('s', 'Opening night', -30, 60), itemAround('t', 'Second act', -95, 30)]),
          'Starts in',
          /^3[23]:\d\d$/,
          'before',
        ],
        [scheduleOf([itemAround('s', 'Closing remarks', 25, 10)]), 'Finished', /^\+1[12]:\d\d$/, 'ended'],
        [scheduleOf([]), 'Marvolt', /^\d\d:\d\d:\d\d$/, 'empty'],
      ];
      for (const [next, label, digits, name] of cases) {
        channel.send('schedule_update', next);
        await waitForText(page, '#display-view .dv-label', new RegExp(`^${label}$`));
        await waitForText(page, '#display-view [data-test=digits]', digits);
        await assertInside(page, '#display-view [data-test=digits]', viewport);
        await screenshot(page, `${name}-${size}`);
      }
      channel.send('schedule_update', schedule);
      await waitForText(page, '#display-view .dv-label', /^Now$/);
      view.assertClean();
    });

    test('message, warning, overtime, identify and a broken schedule', async (t) => {
      const { view, channel, schedule } = await summitShow(t, { viewport, clock: true });
      const { page } = view;
      await waitForText(page, '#display-view [data-test=digits]', /^\d\d:\d\d$/);
      await controlsFaded(page);

      channel.send('schedule_update', {
        ...schedule,
        message: { text: 'Five minutes left \u2013 please move to Q&A', visible: true, blink: false },
      });
      await page.waitForSelector('#message-overlay:not([hidden])');
      await assertInside(page, '[data-test=message]', viewport);
      await screenshot(page, `message-${size}`);

      channel.send('schedule_update', schedule);
      channel.send('config_update', { warnTime: 15 });
      await waitFor(async () => (await page.getAttribute('#display-view', 'data-level')) === 'warning', {
        what: 'warning',
      });
      await screenshot(page, `warning-${size}`);
      channel.send('config_update', { scheduleOffset: -12, warnTime: 5 });
      await waitFor(async () => (await page.getAttribute('#display-view', 'data-level')) === 'overtime', {
        what: 'overtime',
      });
      await screenshot(page, `overtime-${size}`);

      const own = await waitFor(() => page.evaluate(() => JSON.parse(localStorage.getItem('marvolt.display'))?.id));
      channel.send('client_admin_update', { id: own, name: 'Main stage' });
      channel.send('client_identify', { id: own });
      await page.waitForSelector('#identify-overlay:not([hidden])');
      await waitForText(page, '[data-test=identify-name]', /^Main stage$/);
      await assertInside(page, '[data-test=identify-name]', viewport);
      await screenshot(page, `identify-${size}`);
      await page.click('#identify-overlay');
      await page.waitForSelector('#identify-overlay', { state: 'hidden' });

      channel.send('schedule_update', { version: 1, items: [{ title: 'Lunch', start: 'noon' }] });
      await page.waitForSelector('#display-view [data-test=problem]:not([hidden])');
      await screenshot(page, `problem-${size}`);
      channel.send('schedule_update', schedule);
      await page.waitForSelector('#display-view [data-test=problem]', { state: 'hidden' });
      view.assertClean();
    });
  });
}
