// A show run by cue from an operator page, followed by two displays: GO, hold, a reload during
// the hold, time for the running item, resume, an ad-hoc countdown, and a server restart mid-cue.
// The displays' digits agree with each other and with the running state the server relays.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  PHONE,
  itemAround,
  launchBrowser,
  openPage,
  scheduleOf,
  secondsOf,
  startServer,
  textOf,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const DIGITS = '#display-view [data-test=digits]';
const TITLE = '#display-view .dv-title';
const HOLD = '#display-view [data-test=hold-mark]';
const TALK_MS = 12 * 60000;
const refused = /WebSocket connection to 'ws:\/\/127\.0\.0\.1:\d+\/marvolt' failed|ERR_CONNECTION_REFUSED/;
let server;
let browser;
let operator;
let displays;
let observer;

before(async () => {
  server = await startServer({
    schedule: scheduleOf([
      itemAround('intro', 'Introduction', 2, 10),
      itemAround('talk', 'Main talk', -8, 12),
      itemAround('break', 'Break', -20, 15),
    ]),
  });
  browser = await launchBrowser();
  operator = await openPage(browser, server.url, { allow: [refused] });
  displays = [
    await openPage(browser, server.url, { allow: [refused] }),
    await openPage(browser, server.url, { viewport: PHONE, allow: [refused] }),
  ];
  await openOperator(operator.page, 'live');
  await observe();
});

after(async () => {
  await observer?.close();
  await browser?.close();
  await server?.stop();
});

async function observe() {
  observer = await connectChannel(server.port);
  observer.send('init', { id: null, name: 'observer' });
}

/** The running state of the last schedule the server relayed. */
function relayedRun() {
  const schedules = observer.messages.filter(
    (m) => m.event === 'schedule' || (m.event === 'config' && m.data?.schedule),
  );
  const last = schedules[schedules.length - 1];
  return last ? (last.event === 'schedule' ? last.data : last.data.schedule).run : null;
}

async function waitForRun(check, what) {
  return waitFor(
    () => {
      const run = relayedRun();
      return run && check(run) ? run : null;
    },
    { what },
  );
}

/** What is left of the talk at host time now, from the relayed running state (the shared clock
 *  is the server's own on this machine). */
function remainingMs(run, now) {
  const at = run.held ? Date.parse(run.held) : now;
  return TALK_MS + run.addedMs - (at - Date.parse(run.started) - run.pausedMs);
}

/** Both displays' digits, read together, agree with each other and with the expected figure. */
async function assertDigitsAgree(expected) {
  const before = Date.now();
  const texts = await Promise.all(displays.map((d) => textOf(d.page, DIGITS)));
  const now = (before + Date.now()) / 2;
  const want = expected(now) / 1000;
  for (const text of texts) {
    assert.ok(
      Math.abs(secondsOf(text) - want) <= 1,
      `displays show ${texts.join(' and ')}, expected ${want.toFixed(1)} s`,
    );
  }
  return texts;
}

const button = (name) => operator.page.getByRole('button', { name, exact: true });

test('GO, hold, a reload while held, time added, resume', async () => {
  await button('Go').click();
  for (const d of displays) await waitForText(d.page, TITLE, /^Main talk$/);
  let run = await waitForRun((r) => r.mode === 'cue' && r.item === 'talk', 'the cue relayed');
  await assertDigitsAgree((now) => remainingMs(run, now));

  await button('Hold').click();
  for (const d of displays) await d.page.waitForSelector(`${HOLD}:not([hidden])`);
  run = await waitForRun((r) => r.held !== null, 'the hold relayed');
  const held = await assertDigitsAgree((now) => remainingMs(run, now));

  await displays[1].page.reload();
  await displays[1].page.waitForSelector('html[data-ready="true"]');
  await waitForText(displays[1].page, DIGITS, new RegExp(`^${held[0]}$`));
  assert.equal(await displays[1].page.isVisible(HOLD), true);
  await assertDigitsAgree((now) => remainingMs(run, now)); // still frozen, seconds later

  await button('1 minute more').click();
  run = await waitForRun((r) => r.addedMs === 60000, 'the minute relayed');
  const longer = secondsOf(held[0]) + 60;
  for (const d of displays)
    await waitFor(async () => secondsOf(await textOf(d.page, DIGITS)) === longer, { what: 'the minute shown' });
  await assertDigitsAgree((now) => remainingMs(run, now));

  const heldRevision = run.revision;
  await button('Resume').click();
  for (const d of displays) await d.page.waitForSelector(HOLD, { state: 'hidden' });
  run = await waitForRun((r) => r.held === null && r.revision > heldRevision, 'the resume relayed');
  await assertDigitsAgree((now) => remainingMs(run, now));
  operator.assertClean();
  for (const d of displays) d.assertClean();
});

test('an ad-hoc countdown takes the stage, and is dismissed', async () => {
  await operator.page.fill('[data-test=timer-span]', '2:00');
  await operator.page.fill('[data-test=timer-label]', 'Doors');
  await operator.page.click('[data-test=timer-start-new]');
  for (const d of displays) await waitForText(d.page, TITLE, /^Doors$/);
  const run = await waitForRun((r) => r.timer?.started, 'the timer relayed');
  await assertDigitsAgree((now) => 120000 - (now - Date.parse(run.timer.started)));
  await operator.page.click('[data-test=timer-dismiss]');
  for (const d of displays) await waitForText(d.page, TITLE, /^Main talk$/);
  await waitForRun((r) => r.timer === null, 'the dismissal relayed');
  operator.assertClean();
  for (const d of displays) d.assertClean();
});

test('after a server restart during a cue the displays count on from the stored state', async () => {
  const run = relayedRun();
  await observer.close();
  await server.restart();
  await observe();
  await waitFor(() => observer.messages.some((m) => m.event === 'config'), { what: 'config after the restart' });
  assert.deepEqual(relayedRun(), run);
  for (const d of [operator, ...displays])
    await d.page.waitForSelector('#status-mark', { state: 'hidden', timeout: 10000 });
  await assertDigitsAgree((now) => remainingMs(run, now));
  assert.equal(await textOf(displays[1].page, TITLE), 'Main talk');
});
