// How late the show runs reads the same on the stage, backstage, the operator's phone and the
// operator page, on the clock and by cue, and after the last item; going back to an earlier
// item leaves the items after it without actual starts backstage.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import {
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

const AMBER = 'rgb(255, 182, 30)';
const BACKSTAGE = { 'marvolt.display': JSON.stringify({ id: null, name: 'Backstage', backstageMode: true }) };
const ROWS = '#backstage-view [data-test=running-order] .bs-row';
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t: the introduction runs (started 5 minutes ago), the talk and the
 * break follow; settings: more members of the settings file. A stage, a backstage display, the
 * operator's phone and the operator page on its live tab, each with where it says how late
 * the show runs. storedRun() reads the running state from the server's settings file.
 */
async function dayShow(t, settings = {}) {
  const items = [itemAround('intro', 'Introduction', 5, 10), itemAround('talk', 'Talk', -8, 12)];
  items.push(itemAround('break', 'Break', -20, 15));
  const show = await startShow(t, browser, { schedule: scheduleOf(items), ...settings });
  const stage = await show.open();
  const backstage = await show.open({ storage: BACKSTAGE });
  const phone = await show.open({ viewport: PHONE });
  const operator = await show.open();
  await openOperator(phone.page, 'live');
  await openOperator(operator.page, 'live');
  const screens = [
    ['stage', stage, '#display-view [data-test=offset]'],
    ['backstage', backstage, '#backstage-view [data-test=lateness]'],
    ['phone', phone, '#operator-panel [data-test=remote-lateness]'],
    ['operator', operator, '#operator-panel [data-test=transport] [data-test=lateness]'],
  ];
  const storedRun = async () => JSON.parse(await readFile(show.server.config, 'utf8')).schedule.run;
  return { items, stage, backstage, phone, operator, screens, storedRun };
}

/** Waits until every screen says text; late: whether it is amber. */
async function allSay({ screens }, text, { late }) {
  for (const [name, { page }, selector] of screens) {
    await waitForText(page, selector, new RegExp(`^${text.replace('+', '\\+')}$`), { what: `${name}: ${text}` });
    await page.waitForSelector(`${selector}:visible`);
    const colour = await page.$eval(selector, (el) => getComputedStyle(el).color);
    assert.equal(colour === AMBER, late, `${name} says "${text}" in ${colour}`);
  }
}

/** The wall time in ms of an item's "HH:MM:SS" start on the day of instant. */
function plannedAt(item, instant) {
  const [h, m, s] = item.start.split(':').map(Number);
  return Math.floor(instant / 86400000) * 86400000 + ((h * 60 + m) * 60 + s) * 1000;
}

/** Whole minutes of ms, counted in whole seconds, toward zero. */
const wholeMinutes = (ms) => Math.floor(Math.round(Math.abs(ms) / 1000) / 60);

/** Clicks GO on the operator page and waits until the settings file holds the running item. */
async function go(show, item) {
  await show.operator.page.click('#operator-panel [data-test=transport] [data-test=go]');
  return waitFor(
    async () => {
      const run = await show.storedRun();
      return run?.mode === 'cue' && run.item === item ? run : null;
    },
    { what: `${item ?? 'the end'} started by cue` },
  );
}

test('every screen says how late the show runs alike: on the clock, by cue, after the last item', async (t) => {
  const show = await dayShow(t, { scheduleOffset: 3 });
  const { items, screens } = show;
  await allSay(show, '+3 min late', { late: true });
  await screenshot(show.backstage.page, 'lateness-clock-backstage-1920x1080');

  // By cue the talk starts now, minutes before its planned start.
  const talk = await go(show, 'talk');
  const started = Date.parse(talk.started);
  const early = wholeMinutes(plannedAt(items[1], started) - started);
  assert.ok(early >= 1, `the talk started ${early} min early`);
  await allSay(show, `${early} min early`, { late: false });
  // The expected times after it are early too: none of them amber.
  const expected = await show.backstage.page.$$eval(`${ROWS} .bs-projected:not(.is-actual)`, (els) =>
    els.map((el) => getComputedStyle(el).color),
  );
  assert.ok(expected.length > 0 && !expected.includes(AMBER), `expected times in ${expected.join(', ')}`);
  await screenshot(show.backstage.page, 'lateness-cue-backstage-1920x1080');
  await screenshot(show.phone.page, 'lateness-cue-remote-390x844');
  await screenshot(show.stage.page, 'lateness-cue-stage-1920x1080');

  // After the last item: its end against its planned end.
  await go(show, 'break');
  const end = await go(show, null);
  const ended = Date.parse(end.started);
  const plannedEnd = plannedAt(items[2], ended) + 15 * 60000;
  await allSay(show, `Ended ${wholeMinutes(plannedEnd - ended)} min early`, { late: false });
  await screenshot(show.backstage.page, 'lateness-ended-backstage-1920x1080');
  for (const [, display] of screens) display.assertClean();
});

test('going back to an earlier item leaves the items after it without actual starts backstage', async (t) => {
  const show = await dayShow(t);
  const { page } = show.backstage;
  const actualRows = () => page.$$eval(`${ROWS} .bs-projected.is-actual`, (els) => els.length);
  await go(show, 'talk');
  await go(show, 'break');
  await waitFor(async () => (await actualRows()) === 2, { what: 'the talk and the break started backstage' });
  await waitForText(page, `${ROWS}:nth-child(3) .bs-delta`, /^\u2212\d+:\d\d$/);

  // Back to the introduction: it starts again, and neither the talk nor the break has started.
  for (const item of ['talk', 'intro']) {
    await show.operator.page.click('#operator-panel [data-test=transport] [data-test=previous]');
    await waitFor(async () => (await show.storedRun()).item === item, { what: `${item} started again` });
  }
  await waitForText(page, '#backstage-view .bs-title', /^Introduction$/);
  await waitFor(async () => (await actualRows()) === 1, { what: 'only the introduction started backstage' });
  const deltas = await page.$$eval(ROWS, (rows) => rows.map((row) => row.querySelector('.bs-delta')?.textContent));
  assert.match(deltas[0], /^\+\d+:\d\d$/, 'the introduction started again, late');
  assert.deepEqual(deltas.slice(1), [undefined, undefined], 'the talk and the break have no actual start');
  assert.deepEqual(Object.keys((await show.storedRun()).actual), ['intro']);
  await screenshot(page, 'lateness-back-backstage-1920x1080');
  show.backstage.assertClean();
  show.operator.assertClean();
});
