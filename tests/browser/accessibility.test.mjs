// axe-core on every view, at a stage screen's size and at a phone's: the stage display (with
// its controls and screen menu too), the display with the clock, backstage, a message on the
// stage while held, the operator page on each of its tabs (the Live tab is the phone remote on
// the phone; and with cues for some displays), and the viewer page with its notice. A serious
// or critical finding fails its view; every finding is printed, with the elements it names.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { axeVersion, axeViolations, FAILING, findingDetails, findingLines } from './support/axe.mjs';
import {
  DESKTOP,
  PHONE,
  itemAround,
  launchBrowser,
  scheduleOf,
  screenshot,
  startShow,
  waitForText,
} from './support/harness.mjs';
import { chooseTargets, openOperator } from './support/operator.mjs';

const KEY = 'front of house 7';
const DIGITS = '#display-view [data-test=digits]';

/** A conference day around now: two items done, the keynote runs, three to come. */
const conferenceDay = () =>
  scheduleOf(
    [
      itemAround('reg', 'Registration and coffee', 75, 30, { note: 'Badges at the side entrance' }),
      itemAround('open', 'Welcome and opening remarks', 45, 15, { speaker: 'Mira Okafor' }),
      itemAround('key', 'Keynote: Building resilient live systems', 28, 35, {
        speaker: 'Dr. Jonas Lindqvist',
        note: 'Handheld mic 2 as backup.',
      }),
      itemAround('panel', 'Panel: The future of hybrid events', -20, 45, { speaker: 'Ana Ruiz' }),
      itemAround('lunch', 'Lunch', -65, 60),
      itemAround('ws', 'Workshops in rooms A and B', -125, 90),
    ],
    { title: 'Live Systems Summit' },
  );

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

/** Sends a control API action to the show's server. */
async function control(server, action, body = {}) {
  const response = await fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, `${action}: ${await response.text()}`);
}

/** Moves the page's clock past the controls' idle time and waits for them to fade out. */
async function controlsFaded(page) {
  await page.clock.fastForward(5000);
  await page.waitForSelector('#control-bar:not(.is-visible)', { timeout: 1000 });
}

/** A page on a fresh show of the day for test t; options: openPage's; env: the server's. */
async function dayPage(t, viewport, options = {}, { env, url } = {}) {
  const show = await startShow(t, browser, { schedule: conferenceDay(), warnTime: 5 }, { env });
  const view = await show.open({ viewport, ...options }, url?.(show.server));
  await waitForText(view.page, DIGITS, /^\d\d:\d\d$/);
  return { show, view };
}

const asDisplay = (settings) => ({ 'marvolt.display': JSON.stringify({ id: null, name: 'Stage', ...settings }) });

/** Each view: its name and how to bring a page to it. */
const VIEWS = [
  [
    'stage display',
    async (t, viewport) => {
      const { view } = await dayPage(t, viewport, { clock: true });
      await controlsFaded(view.page);
      return view;
    },
  ],
  [
    'stage display, controls and screen menu',
    async (t, viewport) => {
      const { view } = await dayPage(t, viewport);
      await view.page.mouse.move(100, 300);
      await view.page.click('.cb-menu-wrap .cb-button');
      await view.page.waitForSelector('#control-bar .cb-menu:not([hidden])');
      return view;
    },
  ],
  [
    'display with clock',
    async (t, viewport) => {
      const { view } = await dayPage(t, viewport, { clock: true, storage: asDisplay({ showClock: true }) });
      await view.page.waitForSelector('#display-view [data-test=clock]:not([hidden])');
      await controlsFaded(view.page);
      return view;
    },
  ],
  [
    'backstage',
    async (t, viewport) => {
      const show = await startShow(t, browser, { schedule: conferenceDay(), warnTime: 5 });
      const view = await show.open({ viewport, clock: true, storage: asDisplay({ backstageMode: true }) });
      await view.page.waitForSelector('#backstage-view:not([hidden]) [data-test=running-order] .is-current');
      await controlsFaded(view.page);
      return view;
    },
  ],
  [
    'backstage, by cue, held, late, with a timer',
    async (t, viewport) => {
      const show = await startShow(t, browser, { schedule: conferenceDay(), warnTime: 5, scheduleOffset: 3 });
      const view = await show.open({ viewport, clock: true, storage: asDisplay({ backstageMode: true }) });
      await view.page.waitForSelector('#backstage-view:not([hidden]) [data-test=running-order] .is-current');
      await control(show.server, 'go');
      await control(show.server, 'previous');
      await control(show.server, 'hold');
      await control(show.server, 'timer', { seconds: 300, label: 'Doors', show: 'backstage' });
      await view.page.waitForSelector('#backstage-view [data-test=timer]:not([hidden])');
      await view.page.waitForSelector('#backstage-view [data-test=hold-mark]:not([hidden])');
      await controlsFaded(view.page);
      return view;
    },
  ],
  [
    'message on the stage, held',
    async (t, viewport) => {
      const { show, view } = await dayPage(t, viewport, { clock: true });
      await control(show.server, 'hold');
      await control(show.server, 'message', { text: 'Five minutes left, please move to Q&A' });
      await view.page.waitForSelector('#message-overlay:not([hidden])');
      await waitForText(view.page, '#display-view .dv-label', /^On hold$/);
      await controlsFaded(view.page);
      return view;
    },
  ],
  ...['live', 'schedule', 'displays', 'connect'].map((tab) => [
    `operator page, ${tab} tab`,
    async (t, viewport) => {
      const { view } = await dayPage(t, viewport);
      await openOperator(view.page, tab);
      if (tab === 'live' && viewport === PHONE) await view.page.waitForSelector('[data-test=remote]:visible');
      if (tab === 'connect') await view.page.waitForSelector('[data-test=address-list] .qr svg');
      return view;
    },
  ]),
  [
    'operator page, live tab: held, a timer, a message and the blackout on',
    async (t, viewport) => {
      const { show, view } = await dayPage(t, viewport);
      await control(show.server, 'hold');
      await control(show.server, 'timer', { seconds: 300, label: 'Doors' });
      await control(show.server, 'message', { text: 'Wrap up' });
      await control(show.server, 'blackout', { on: true });
      await openOperator(view.page, 'live');
      await view.page.waitForSelector('[data-test=timer-digits]:visible');
      await view.page.waitForSelector('#operator-panel .is-held:visible');
      return view;
    },
  ],
  [
    'operator page, live tab: a message and a blackout for some displays, the timer\u2019s targets open',
    async (t, viewport) => {
      const { view } = await dayPage(t, viewport);
      const { page } = view;
      await openOperator(page, 'live');
      await chooseTargets(page, 'message', ['confidence']);
      await page.fill('[data-test=message-input]', 'Wrap up');
      await page.click('[data-test=message-show]');
      await chooseTargets(page, 'blackout', ['audience']);
      await page.click('[data-test=blackout]');
      await chooseTargets(page, 'timer', ['stage', 'backstage']);
      await waitForText(page, '[data-test=message-entries]', /Confidence monitor/);
      await waitForText(page, '[data-test=blackout-entries]', /Audience \/ foyer/);
      return view;
    },
  ],
  [
    'viewer page with its notice',
    async (t, viewport) => {
      const { view } = await dayPage(t, viewport, {}, { env: { MARVOLT_OPERATOR_KEY: KEY } });
      await view.page.keyboard.press('o');
      await waitForText(view.page, '[data-test=access-notice]', /viewer link/);
      return view;
    },
  ],
];

/** What axe found, by size and view, printed once all ran. */
const report = [];
after(() => {
  console.log(`\naxe-core ${axeVersion} on every view (impact rule xcount):`);
  for (const { size, name, violations } of report) {
    const lines = findingLines(violations);
    console.log(`  ${size} ${name}: ${lines.length ? '' : 'no findings'}`);
    for (const line of lines) console.log(`    ${line}`);
  }
});

for (const [size, viewport] of [
  ['1920x1080', DESKTOP],
  ['390x844', PHONE],
]) {
  describe(`at ${size}`, () => {
    for (const [name, open] of VIEWS) {
      const label = name === 'operator page, live tab' && viewport === PHONE ? 'phone remote (live tab)' : name;
      test(label, async (t) => {
        const view = await open(t, viewport);
        await screenshot(view.page, `axe-${label.replace(/[^a-z0-9]+/gi, '-')}-${size}`);
        const violations = await axeViolations(view.page);
        report.push({ size, name: label, violations });
        if (violations.length) console.log(`${size} ${label}:\n${findingDetails(violations)}`);
        const failing = violations.filter((v) => FAILING.has(v.impact));
        assert.equal(
          failing.length,
          0,
          `serious or critical findings on ${label} at ${size}:\n${findingDetails(failing)}`,
        );
        view.assertClean();
      });
    }
  });
}
