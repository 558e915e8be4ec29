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
  scheduleOf,
  secondsOf,
  startShow,
  testClock,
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
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** What is left of the talk at the shared time now, from the relayed running state. */
function remainingMs(run, now) {
  const at = run.held ? Date.parse(run.held) : now;
  return TALK_MS + run.addedMs - (at - Date.parse(run.started) - run.pausedMs);
}

/**
 * A fresh show for test t: the introduction runs, the main talk and a break follow. An operator
 * page on its live tab, two displays and an observer channel connection on it.
 *   observe()               a new observer (after a restart)
 *   relayedRun()            the running state of the last schedule the server relayed
 *   waitForRun(check, what) waits for a relayed running state that passes check
 *   digitsAgree(expected)   waits for both displays' digits, read together, to agree with each
 *                           other and with expected(now) ms
 *   button(name)            a button of the operator page
 */
async function cueShow(t) {
  const show = await startShow(t, browser, {
    schedule: scheduleOf([
      itemAround('intro', 'Introduction', 2, 10),
      itemAround('talk', 'Main talk', -8, 12),
      itemAround('break', 'Break', -20, 15),
    ]),
  });
  const operator = await show.open({ allow: [refused] });
  const displays = [await show.open({ allow: [refused] }), await show.open({ viewport: PHONE, allow: [refused] })];
  for (const d of [operator, ...displays]) await waitForText(d.page, TITLE, /^Introduction$/);
  await openOperator(operator.page, 'live');

  let observer = null;
  const observe = async () => {
    const channel = await connectChannel(show.server.port);
    t.after(() => channel.close());
    channel.send('init', { id: null, name: 'observer' });
    await channel.until('config');
    observer = channel;
    return channel;
  };
  await observe();

  const relayedRun = () => {
    const schedules = observer.messages.filter(
      (m) => m.event === 'schedule' || (m.event === 'config' && m.data?.schedule),
    );
    const last = schedules[schedules.length - 1];
    return last ? (last.event === 'schedule' ? last.data : last.data.schedule).run : null;
  };
  const waitForRun = (check, what) =>
    waitFor(
      () => {
        const run = relayedRun();
        return run && check(run) ? run : null;
      },
      { what },
    );
  const digitsAgree = async (expected) => {
    let last = null;
    try {
      return await waitFor(
        async () => {
          const before = testClock.now();
          const texts = await Promise.all(displays.map((d) => textOf(d.page, DIGITS)));
          const want = expected((before + testClock.now()) / 2) / 1000;
          last = `displays show ${texts.join(' and ')}, expected ${want.toFixed(1)} s`;
          return texts.every((text) => text !== null && Math.abs(secondsOf(text) - want) <= 1) ? texts : null;
        },
        { what: 'the displays to agree with the running state' },
      );
    } catch (error) {
      error.message += `; ${last}`;
      throw error;
    }
  };
  const button = (name) => operator.page.getByRole('button', { name, exact: true });
  return { ...show, operator, displays, observe, relayedRun, waitForRun, digitsAgree, button };
}

/** GO from the introduction: the main talk runs by cue. */
async function goToTalk(cue) {
  await cue.button('Go').click();
  for (const d of cue.displays) await waitForText(d.page, TITLE, /^Main talk$/);
  return cue.waitForRun((r) => r.mode === 'cue' && r.item === 'talk', 'the cue relayed');
}

test('GO, hold, a reload while held, time added, resume', async (t) => {
  const cue = await cueShow(t);
  const { operator, displays, button, waitForRun, digitsAgree } = cue;
  let run = await goToTalk(cue);
  await digitsAgree((now) => remainingMs(run, now));

  await button('Hold').click();
  for (const d of displays) await d.page.waitForSelector(`${HOLD}:not([hidden])`);
  run = await waitForRun((r) => r.held !== null, 'the hold relayed');
  const held = await digitsAgree((now) => remainingMs(run, now));

  await displays[1].page.reload();
  await displays[1].page.waitForSelector('html[data-ready="true"]');
  await waitForText(displays[1].page, DIGITS, new RegExp(`^${held[0]}$`));
  await displays[1].page.waitForSelector(`${HOLD}:not([hidden])`);
  await digitsAgree((now) => remainingMs(run, now)); // still frozen, seconds later

  await button('+1 min').click();
  run = await waitForRun((r) => r.addedMs === 60000, 'the minute relayed');
  const longer = secondsOf(held[0]) + 60;
  for (const d of displays)
    await waitFor(async () => secondsOf(await textOf(d.page, DIGITS)) === longer, { what: 'the minute shown' });
  await digitsAgree((now) => remainingMs(run, now));

  const heldRevision = run.revision;
  await button('Resume').click();
  for (const d of displays) await d.page.waitForSelector(HOLD, { state: 'hidden' });
  run = await waitForRun((r) => r.held === null && r.revision > heldRevision, 'the resume relayed');
  await digitsAgree((now) => remainingMs(run, now));
  operator.assertClean();
  for (const d of displays) d.assertClean();
});

test('Undo after a stray Previous and GO gives the talk back its start and its minute', async (t) => {
  const cue = await cueShow(t);
  const { operator, displays, button, waitForRun, digitsAgree } = cue;
  await goToTalk(cue);
  await button('+1 min').click();
  const talk = await waitForRun((r) => r.addedMs === 60000, 'the minute relayed');
  await button('Previous').click();
  for (const d of displays) await waitForText(d.page, TITLE, /^Introduction$/);
  await button('Go').click();
  await waitForRun((r) => r.item === 'talk' && r.revision > talk.revision && r.addedMs === 0, 'the stray GO');

  for (const title of [/^Introduction$/, /^Main talk$/]) {
    await operator.page.click('[data-test=show-undo]');
    for (const d of displays) await waitForText(d.page, TITLE, title);
  }
  const back = await waitForRun((r) => r.item === 'talk' && r.addedMs === 60000, 'the talk as it was');
  assert.equal(back.started, talk.started);
  await digitsAgree((now) => remainingMs(back, now));
  operator.assertClean();
  for (const d of displays) d.assertClean();
});

test('an ad-hoc countdown takes the stage, and is dismissed', async (t) => {
  const cue = await cueShow(t);
  const { operator, displays, waitForRun, digitsAgree } = cue;
  await goToTalk(cue);
  await operator.page.fill('[data-test=timer-span]', '2:00');
  await operator.page.fill('[data-test=timer-label]', 'Doors');
  await operator.page.click('[data-test=timer-start-new]');
  for (const d of displays) await waitForText(d.page, TITLE, /^Doors$/);
  const run = await waitForRun((r) => r.timer?.started, 'the timer relayed');
  await digitsAgree((now) => 120000 - (now - Date.parse(run.timer.started)));
  await operator.page.click('[data-test=timer-dismiss]');
  for (const d of displays) await waitForText(d.page, TITLE, /^Main talk$/);
  await waitForRun((r) => r.timer === null, 'the dismissal relayed');
  operator.assertClean();
  for (const d of displays) d.assertClean();
});

test('after a server restart during a cue the displays count on from the stored state', async (t) => {
  const cue = await cueShow(t);
  const { server, operator, displays, button, waitForRun, relayedRun, digitsAgree } = cue;
  await goToTalk(cue);
  await button('+1 min').click();
  await waitForRun((r) => r.addedMs === 60000, 'the minute relayed');
  const run = relayedRun();

  await server.kill();
  for (const d of [operator, ...displays]) await d.page.waitForSelector('#status-mark:not([hidden])');
  await server.start();
  await cue.observe();
  assert.deepEqual(relayedRun(), run);
  for (const d of [operator, ...displays])
    await d.page.waitForSelector('#status-mark', { state: 'hidden', timeout: 10000 });
  await digitsAgree((now) => remainingMs(run, now));
  await waitForText(displays[1].page, TITLE, /^Main talk$/);
  operator.assertClean();
  for (const d of displays) d.assertClean();
});
