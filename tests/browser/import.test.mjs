// Loading a schedule from a file: one that is not CSV or JSON is named for what it is; a sheet is read.
import { after, before, test } from 'node:test';

import { PHONE, launchBrowser, screenshot, startShow, waitForText } from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const STATE = '#operator-panel .import-state';
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]);

for (const [size, viewport] of [
  ['1920x1080', undefined],
  ['390x844', PHONE],
]) {
  test(`at ${size}: a PNG or a workbook is refused for what it is, and a sheet's "Notes" column is kept`, async (t) => {
    const show = await startShow(t, browser, {});
    const view = await show.open({ viewport });
    const { page } = view;
    await openOperator(page, 'schedule');
    await page.click('#operator-panel .transfer summary');
    const input = '#operator-panel [data-test=load-file]';

    await page.setInputFiles(input, { name: 'logo.png', mimeType: 'image/png', buffer: PNG });
    await waitForText(page, STATE, /^“logo\.png” is not a CSV or JSON file: it is a PNG image\./);
    const xls = Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0]);
    await page.setInputFiles(input, { name: 'agenda.xls', mimeType: 'application/vnd.ms-excel', buffer: xls });
    await waitForText(
      page,
      STATE,
      /^“agenda\.xls” is not a CSV or JSON file: it is a spreadsheet workbook\. Save it .* as \.xlsx or as CSV/,
    );
    await page.$eval(STATE, (el) => el.scrollIntoView());
    await screenshot(page, `import-error-${size}`);

    const sheet =
      'Session,Start time,Duration (min),Speaker,Notes\r\nWelcome,09:00,10,Ada,Lectern mic\r\nKeynote,09:10,45,Grace,Q&A at the end\r\n';
    await page.setInputFiles(input, { name: 'agenda.csv', mimeType: 'text/csv', buffer: Buffer.from(sheet) });
    await waitForText(page, STATE, /^Loaded 2 items from agenda\.csv\.$/);
    await waitForText(page, '#operator-panel [data-test=item-list] li:nth-child(2) .item-note', /^Q&A at the end$/);
    view.assertClean();
  });
}
