// Loading an .xlsx workbook made by a spreadsheet library, under the same headings as a CSV,
// and the messages for files that are no workbook.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import XLSX from 'xlsx';

import { PHONE, launchBrowser, scheduleOf, screenshot, startShow, waitFor, waitForText } from './support/harness.mjs';
import { openOperator } from './support/operator.mjs';

const STATE = '#operator-panel .import-state';
const INPUT = '#operator-panel [data-test=load-file]';
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

/**
 * A fresh show for test t, with a schedule of items or none yet, and a page at viewport on it
 * with the schedule tab's file loading open.
 */
async function loadingShow(t, { items, viewport } = {}) {
  const show = await startShow(t, browser, items ? { schedule: scheduleOf(items) } : {});
  const view = await show.open({ viewport });
  await openOperator(view.page, 'schedule');
  await view.page.click('#operator-panel .transfer summary');
  return view;
}

/** An .xlsx of sheets {name: rows}, the first sheet first; cells as SheetJS takes them. */
function workbook(sheets, options = {}) {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets))
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return XLSX.write(book, { type: 'buffer', bookType: 'xlsx', ...options });
}

/** The workbook with its first sheet's XML changed by edit(text). */
function withSheetXml(buffer, edit) {
  const zip = XLSX.CFB.read(buffer, { type: 'buffer' });
  const entry = zip.FileIndex[zip.FullPaths.findIndex((p) => p.endsWith('/xl/worksheets/sheet1.xml'))];
  entry.content = Buffer.from(edit(Buffer.from(entry.content).toString()));
  return XLSX.CFB.write(zip, { fileType: 'zip', type: 'buffer' });
}

/** A sheet of a heading row and one item, its item row numbered row and its cells in columns. */
const numberedRow = (row, columns = ['A', 'B']) =>
  withSheetXml(
    workbook({
      Plan: [
        ['Title', 'Start'],
        ['Welcome', '09:00'],
      ],
    }),
    (xml) =>
      xml
        .replace('<row r="2"', `<row r="${row}"`)
        .replace('r="A2"', `r="${columns[0]}${row}"`)
        .replace('r="B2"', `r="${columns[1]}${row}"`),
  );

/** The items a failed load must leave as they are. */
const KEPT = [
  { id: 'o', title: 'Opening', start: '08:30', duration: 45 },
  { id: 't', title: 'Talk', start: '09:15', duration: 30 },
];

const time = (h, m) => ({ t: 'n', v: (h * 60 + m) / 1440, z: 'hh:mm' });

/** Each listed item's texts, one space between the parts (start, duration, title...). */
async function itemTexts(page) {
  return page.$$eval('#operator-panel [data-test=item-list] li', (lis) =>
    lis.map((li) =>
      [...li.querySelectorAll('*')]
        .filter((el) => el.childElementCount === 0)
        .map((el) => el.textContent.replace(/\s+/g, ' ').trim())
        .filter(Boolean)
        .join(' '),
    ),
  );
}

/** Waits until the list holds one item for each of patterns, in order, matching it. */
async function assertItems(page, patterns) {
  const matches = (items) => items.length === patterns.length && patterns.every((re, i) => re.test(items[i]));
  await waitFor(async () => matches(await itemTexts(page)), { what: 'the items listed' }).catch(() => {});
  const items = await itemTexts(page);
  assert.equal(items.length, patterns.length, JSON.stringify(items));
  for (const [i, re] of patterns.entries()) assert.match(items[i], re);
}

async function load(page, name, buffer, mimeType = XLSX_TYPE) {
  await page.setInputFiles(INPUT, { name, mimeType, buffer });
}

test('a workbook\u2019s first sheet loads under the CSV\u2019s headings: times as times, texts shared or in the cell', async (t) => {
  const view = await loadingShow(t);
  const { page } = view;

  // Shared texts, deflated parts, starts and one duration formatted as times; a second sheet is left alone.
  const agenda = workbook(
    {
      'Day 1': [
        ['Session', 'Start time', 'Duration (min)', 'Speaker', 'Notes', 'Room'],
        ['Welcome', time(9, 0), 10, 'Ada', 'Lectern mic', 'A'],
        [
          'Keynote: shipping software',
          time(9, 10),
          { t: 'n', v: 75 / 1440, z: '[h]:mm' },
          'Grace',
          'Q&A at the end',
          'A',
        ],
        ['Coffee', time(10, 25), 20],
      ],
      'Day 2': [
        ['Session', 'Start'],
        ['Other day', '08:00'],
      ],
    },
    { bookSST: true, compression: true },
  );
  await load(page, 'agenda.xlsx', agenda);
  await waitForText(page, STATE, /^Loaded 3 items from agenda\.xlsx\. Not used: the column “Room”\.$/);
  await assertItems(page, [
    /^09:00 10 min Welcome Ada Lectern mic /,
    /^09:10 1:15 h Keynote: shipping software Grace Q&A at the end /,
    /^10:25 20 min Coffee /,
  ]);

  // Stored parts and texts written in the cells, starts as typed text, under other headings.
  const plain = workbook({
    Agenda: [
      ['Title', 'Start', 'Length', 'Notes'],
      ['Opening', '08:30', '0:45', 'Lights down'],
      ['Talk', '9:15', 30],
    ],
  });
  await load(page, 'plain.xlsx', plain);
  await waitForText(page, STATE, /^Loaded 2 items from plain\.xlsx\.$/);
  await assertItems(page, [/^08:30 45 min Opening Lights down /, /^09:15 30 min Talk /]);
  view.assertClean();
});

for (const [size, viewport] of [
  ['1920x1080', undefined],
  ['390x844', PHONE],
]) {
  test(`at ${size}: files that are no usable workbook are named for what they are`, async (t) => {
    const view = await loadingShow(t, { items: KEPT, viewport });
    const { page } = view;
    await assertItems(page, [/^08:30 45 min Opening /, /^09:15 30 min Talk /]);
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]);
    const before = await itemTexts(page);
    const noise = Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 73 + 11) % 256));
    const cases = [
      ['logo.xlsx', png, /^“logo\.xlsx” cannot be read as a workbook: it is a PNG image, not an \.xlsx workbook\.$/],
      [
        'noise.xlsx',
        noise,
        /^“noise\.xlsx” cannot be read as a workbook: it is a binary file, not an \.xlsx workbook\.$/,
      ],
      ['empty.xlsx', Buffer.alloc(0), /^“empty\.xlsx” cannot be read as a workbook: the file is empty\.$/],
      [
        'cut.xlsx',
        workbook({
          S: [
            ['Title', 'Start'],
            ['A', '09:00'],
          ],
        }).subarray(0, 300),
        /^“cut\.xlsx” cannot be read as a workbook: it is not a complete zip archive\.$/,
      ],
      ['blank.xlsx', workbook({ Blank: [] }), /^The sheet “Blank” holds no rows\.$/],
      ...[100000000, 4000000000].map((row) => [
        `row-${row}.xlsx`,
        numberedRow(row),
        new RegExp(
          `cannot be read as a workbook: its sheet has a row numbered ${row}, past the last row a sheet can have \\(1048576\\)\\.$`,
        ),
      ]),
      [
        'columns.xlsx',
        numberedRow(2, ['A', 'ZZZZZZ']),
        /cannot be read as a workbook: its sheet has a cell ZZZZZZ2, past the last column a sheet can have \(XFD\)\.$/,
      ],
      [
        'headings.xlsx',
        workbook({
          Plan: [
            ['When', 'Who'],
            ['9', 'Ada'],
          ],
        }),
        /^The first row must name the columns; "start" and "title" are needed \(it holds “When”, “Who”\)\.$/,
      ],
      [
        'bad-start.xlsx',
        workbook({
          Plan: [
            ['Title', 'Start'],
            ['Welcome', 'soon'],
          ],
        }),
        /^In the sheet “Plan” \(item 1 is the row after the header\): Item 1 \("Welcome"\) has no valid start time/,
      ],
    ];
    for (const [name, buffer, message] of cases) {
      await load(page, name, buffer);
      await waitForText(page, STATE, message);
      if (name === 'logo.xlsx') {
        await page.$eval(STATE, (el) => el.scrollIntoView());
        await screenshot(page, `day-xlsx-error-png-${size}`);
      }
      if (name === 'blank.xlsx') await screenshot(page, `day-xlsx-error-empty-${size}`);
    }
    assert.deepEqual(await itemTexts(page), before, 'nothing was loaded');
    view.assertClean();
  });
}
