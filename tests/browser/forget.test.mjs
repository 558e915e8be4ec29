// The display list: labels for displays without a name, and forgetting an offline display.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  PHONE,
  itemAround,
  keptDisplay,
  launchBrowser,
  openPage,
  scheduleOf,
  screenshot,
  startServer,
  textOf,
  waitFor,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

let server;
let browser;

before(async () => {
  server = await startServer({ schedule: scheduleOf([itemAround('a', 'Keynote', 2, 30)]) });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const card = (id) => `#operator-panel .client-card[data-id="${id}"]`;

test('displays without a name show as "Display N"; an offline one can be forgotten, a connected one cannot', async () => {
  const op = await openPage(browser, server.url);
  const opId = (await waitFor(() => keptDisplay(op.page), { what: 'operator registered' })).id;
  const lobby = await openPage(browser, server.url, { viewport: PHONE });
  const lobbyId = (await waitFor(() => keptDisplay(lobby.page), { what: 'lobby registered' })).id;
  const foyer = await openPage(browser, server.url, { viewport: PHONE });
  const foyerId = (await waitFor(() => keptDisplay(foyer.page), { what: 'foyer registered' })).id;

  await openOperator(op.page, 'displays');
  await op.page.waitForSelector(card(foyerId));
  const label = (id) => op.page.getAttribute(`${card(id)} [data-test=client-name]`, 'placeholder');
  assert.deepEqual(await Promise.all([opId, lobbyId, foyerId].map(label)), ['Display 1', 'Display 2', 'Display 3']);
  assert.equal(await op.page.inputValue(`${card(lobbyId)} [data-test=client-name]`), '');
  assert.equal(await textOf(foyer.page, '[data-test=display-name]'), 'Display 3');
  for (const id of [opId, lobbyId, foyerId])
    assert.equal(await op.page.isVisible(`${card(id)} [data-test=client-forget]`), false);

  await lobby.close();
  await op.page.click('[data-test=show-offline]');
  await op.page.waitForSelector(`${card(lobbyId)}.is-offline [data-test=client-forget]`);
  await screenshot(op.page, 'day-displays-before-forget');
  await op.page.click(`${card(lobbyId)} [data-test=client-forget]`);
  await op.page.waitForSelector(card(lobbyId), { state: 'detached' });
  await waitFor(
    async () =>
      (await textOf(op.page, '#operator-panel section[data-tab=displays] .section-head .muted')) ===
      '2 connected, 0 offline',
    { what: 'the count after forgetting' },
  );
  assert.equal(await label(foyerId), 'Display 2', 'labels follow the list');
  await screenshot(op.page, 'day-displays-forgotten');
  op.assertClean();
  foyer.assertClean();
});
