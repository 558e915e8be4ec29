// The display list: labels for displays without a name, and forgetting an offline display.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import {
  PHONE,
  itemAround,
  keptDisplay,
  launchBrowser,
  scheduleOf,
  screenshot,
  startShow,
  waitFor,
  waitForText,
} from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

const card = (id) => `#operator-panel .client-card[data-id="${id}"]`;

/** Opens a page on show (openPage's options) and waits for it to register; resolves to it and its id. */
async function registered(show, pageOptions, what) {
  const display = await show.open(pageOptions);
  const { id } = await waitFor(() => keptDisplay(display.page), { what: `${what} registered` });
  return { display, id };
}

/** Waits until the cards of ids on page show the labels want; fails with the labels shown. */
async function waitForLabels(page, ids, want) {
  const label = (id) => page.getAttribute(`${card(id)} [data-test=client-name]`, 'placeholder');
  let shown;
  try {
    await waitFor(
      async () => {
        shown = await Promise.all(ids.map(label));
        return isDeepStrictEqual(shown, want);
      },
      { what: `the labels ${want.join(', ')}` },
    );
  } catch (error) {
    error.message += `; they were ${JSON.stringify(shown)}`;
    throw error;
  }
}

test('displays without a name show as "Display N"; an offline one can be forgotten, a connected one cannot', async (t) => {
  const show = await startShow(t, browser, { schedule: scheduleOf([itemAround('a', 'Keynote', 2, 30)]) });
  const { display: op, id: opId } = await registered(show, {}, 'operator');
  const { display: lobby, id: lobbyId } = await registered(show, { viewport: PHONE }, 'lobby');
  const { display: foyer, id: foyerId } = await registered(show, { viewport: PHONE }, 'foyer');

  await openOperator(op.page, 'displays');
  await op.page.waitForSelector(card(foyerId));
  await waitForLabels(op.page, [opId, lobbyId, foyerId], ['Display 1', 'Display 2', 'Display 3']);
  assert.equal(await op.page.inputValue(`${card(lobbyId)} [data-test=client-name]`), '');
  await waitForText(foyer.page, '[data-test=display-name]', /^Display 3$/);
  for (const id of [opId, lobbyId, foyerId])
    assert.equal(await op.page.isVisible(`${card(id)} [data-test=client-forget]`), false);

  await lobby.close();
  await op.page.click('[data-test=show-offline]');
  await op.page.waitForSelector(`${card(lobbyId)}.is-offline [data-test=client-forget]`);
  await screenshot(op.page, 'day-displays-before-forget');
  await op.page.click(`${card(lobbyId)} [data-test=client-forget]`);
  await op.page.waitForSelector(card(lobbyId), { state: 'detached' });
  await waitForText(
    op.page,
    '#operator-panel section[data-tab=displays] .section-head .muted',
    /^2 connected, 0 offline$/,
  );
  await waitForLabels(op.page, [foyerId], ['Display 2']); // labels follow the list
  await screenshot(op.page, 'day-displays-forgotten');
  op.assertClean();
  foyer.assertClean();
});
