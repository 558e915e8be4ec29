// A display survives a dropped connection with its id, and a server restart with its name
// and flags; it keeps counting meanwhile.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import {
  CUT_OFF,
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
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/** A show for test t whose keynote runs, 28 minutes left. */
const keynoteShow = (t) => startShow(t, browser, { schedule: scheduleOf([itemAround('a', 'Keynote talk', 2, 30)]) });

/** A registered channel connection to server that watches the "clients" lists, closed after test t. */
async function observer(t, server) {
  const channel = await connectChannel(server.port);
  t.after(() => channel.close());
  channel.send('init', { id: null, name: 'observer' });
  return channel;
}

/** The last "clients" list the observer got. */
function lastClients(channel) {
  const lists = channel.messages.filter((m) => m.event === 'clients');
  return lists.length ? lists[lists.length - 1].data : null;
}

/** Records every appearance of the offline mark, for checking afterwards. */
function watchOfflineMark(page) {
  return page.evaluate(() => {
    window.offlineSeen = [];
    const mark = document.getElementById('status-mark');
    new MutationObserver(() => {
      if (!mark.hidden) window.offlineSeen.push(mark.textContent);
    }).observe(mark, { attributes: true, childList: true, characterData: true, subtree: true });
  });
}

test('a dropped connection comes back with the same id', async (t) => {
  const show = await keynoteShow(t);
  const proxy = await show.proxy();
  const watcher = await observer(t, show.server);
  const display = await show.open({ allow: CUT_OFF }, `http://127.0.0.1:${proxy.port}/`);
  const { page } = display;
  const { id } = await waitFor(() => keptDisplay(page), { what: 'registration' });
  await waitFor(() => lastClients(watcher)?.some((c) => c.id === id && c.disconnected === null), { what: 'connected' });
  await watchOfflineMark(page);

  proxy.cut();
  await waitFor(() => lastClients(watcher)?.some((c) => c.id === id && c.disconnected !== null), {
    what: 'seen disconnected',
  });
  await waitFor(() => lastClients(watcher)?.some((c) => c.id === id && c.disconnected === null), {
    what: 'back',
    timeoutMs: 8000,
  });
  const seen = await page.evaluate(() => window.offlineSeen);
  assert.ok(seen.length > 0 && seen.every((t) => t === 'Offline \u00b7 reconnecting'), JSON.stringify(seen));
  await page.waitForSelector('#status-mark', { state: 'hidden' });
  assert.equal((await keptDisplay(page)).id, id);
  const records = lastClients(watcher).filter((c) => c.name !== 'observer');
  assert.equal(records.length, 1, JSON.stringify(records));
  await waitForText(page, DIGITS, /^2\d:\d\d$/);
  display.assertClean();
});

test('after a server restart the display registers again under its own handle, with its name and flags', async (t) => {
  const show = await keynoteShow(t);
  const { server } = show;
  const refused = /WebSocket connection to 'ws:\/\/127\.0\.0\.1:\d+\/marvolt' failed|ERR_CONNECTION_REFUSED/;
  const display = await show.open({ allow: [refused] });
  const { page } = display;
  const { id } = await waitFor(() => keptDisplay(page), { what: 'registration' });
  const admin = await observer(t, server);
  admin.send('client_admin_update', { id, name: 'Stage right', showClock: true });
  await waitForText(page, '[data-test=display-name]', /^Stage right$/);
  await page.waitForSelector('#display-view [data-test=clock]:not([hidden])');
  await admin.close();

  await server.kill();
  await page.waitForSelector('#status-mark:not([hidden])');
  const whileDown = secondsOf(await textOf(page, DIGITS));
  await waitFor(async () => whileDown - secondsOf(await textOf(page, DIGITS)) >= 2, {
    what: `the countdown to go on from ${whileDown} s while offline`,
  });
  await server.start();

  const watcher = await observer(t, server);
  const record = await waitFor(() => lastClients(watcher)?.find((c) => c.name === 'Stage right'), {
    what: 'the display registered again',
    timeoutMs: 10000,
  });
  assert.equal(record.id, id, 'its proof takes its handle back');
  assert.equal(record.showClock, true);
  assert.equal(record.backstageMode, false);
  assert.equal((await keptDisplay(page)).id, id);
  await page.waitForSelector('#status-mark', { state: 'hidden' });
  assert.equal(await page.isVisible('#display-view [data-test=clock]'), true);
  display.assertClean();
});
