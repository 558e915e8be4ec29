// Steps on the operator's panel, as a person would take them.

/** Shows the controls and opens the operator panel on tab. */
export async function openOperator(page, tab = 'live') {
  if (!(await page.isVisible('#operator-panel'))) {
    await page.mouse.move(200, 200);
    await page.mouse.move(220, 210);
    await page.click('[data-test=open-operator]');
    await page.waitForSelector('#operator-panel:not([hidden])');
  }
  await page.click(`[data-test=tab-${tab}]`);
  await page.waitForSelector(`#operator-panel section[data-tab=${tab}]:not([hidden])`);
}

/** Fills the item form and saves it. */
export async function fillItem(page, { start, duration, title, speaker, note }) {
  const form = '#operator-panel .item-form';
  if (start !== undefined) await page.fill(`${form} [data-test=item-start]`, start);
  if (duration !== undefined) await page.fill(`${form} [data-test=item-duration]`, String(duration));
  if (title !== undefined) await page.fill(`${form} [data-test=item-title]`, title);
  if (speaker !== undefined) await page.fill(`${form} [data-test=item-speaker]`, speaker);
  if (note !== undefined) await page.fill(`${form} [data-test=item-note]`, note);
  await page.click(`${form} [data-test=item-save]`);
}

/** Gives the display with id a role on the Displays tab ('' for none). */
export async function giveRole(page, id, role) {
  await openOperator(page, 'displays');
  await page.selectOption(`#operator-panel .client-card[data-id="${id}"] [data-test=client-role]`, role);
}

/** Chooses whom the card of name ("message", "blackout", "timer") sends to: roles and display
 *  ids, none for every display. */
export async function chooseTargets(page, name, targets) {
  const menu = `#operator-panel details:has(> [data-test=${name}-target-toggle])`;
  if (!(await page.$eval(menu, (details) => details.open))) await page.click(`[data-test=${name}-target-toggle]`);
  await page.check(`${menu} [data-target=""]`);
  for (const target of targets) await page.check(`${menu} [data-target="${target}"]`);
}
