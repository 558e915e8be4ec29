// The report of the day, downloaded from the operator page as CSV.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { hms, itemAround, launchBrowser, scheduleOf, startShow, testClock, waitFor } from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const MIN = 60000;
const second = (ms) => Math.floor(ms / 1000) * 1000;
const iso = (ms) => new Date(ms).toISOString();
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t: the welcome ran late from 22 minutes ago, the keynote runs since 5
 * minutes ago. Resolves to the show and the instants the two started.
 */
async function keynoteRunning(t) {
  const now = testClock.now();
  const aStarted = second(now - 22 * MIN);
  const bStarted = second(now - 5 * MIN);
  const show = await startShow(t, browser, {
    schedule: scheduleOf([itemAround('a', 'Welcome', 20, 10), itemAround('b', 'Keynote', 10, 30, { speaker: 'Ada' })], {
      version: 2,
      run: {
        revision: 4,
        mode: 'cue',
        item: 'b',
        started: iso(bStarted),
        held: null,
        pausedMs: 0,
        addedMs: 0,
        actual: { a: iso(aStarted), b: iso(bStarted) },
      },
    }),
  });
  return { show, aStarted, bStarted };
}

test('the operator downloads the day\u2019s report: planned and actual times of every item', async (t) => {
  const { show, aStarted, bStarted } = await keynoteRunning(t);
  const view = await show.open();
  const { page } = view;
  await openOperator(page, 'schedule');
  // The report is made from the schedule the page holds.
  await waitFor(async () => (await page.$$('#operator-panel [data-test=item-list] li')).length === 2, {
    what: 'both items listed',
  });
  await page.click('#operator-panel .transfer summary');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-test=save-report]')]);
  assert.equal(download.suggestedFilename(), `marvolt-report-${iso(testClock.now()).slice(0, 10)}.csv`);
  const lines = (await readFile(await download.path(), 'utf8')).split('\r\n');
  assert.equal(lines[0].split(',').slice(3, 7).join(','), 'planned start,planned end,actual start,actual end');
  const rows = lines.slice(1, 3).map((line) => line.split(','));
  const clock = (ms) => hms(ms).replace(/:00$/, '');
  assert.deepEqual(rows[0].slice(0, 2), ['1', 'Welcome']);
  assert.deepEqual(rows[0].slice(5, 7), [clock(aStarted), clock(bStarted)]);
  assert.deepEqual(rows[1].slice(0, 3), ['2', 'Keynote', 'Ada']);
  assert.deepEqual(rows[1].slice(5, 7), [clock(bStarted), ''], 'the running item has no end yet');
  assert.equal(rows[0][9], String(Math.round((bStarted - aStarted) / 6000) / 10));
  view.assertClean();
});
