// The displays' texts in every language, and the wording built on them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { LANGUAGES, TEXTS, translate } from '../../../dist/public/texts.js';
import { wordingFor } from '../../../dist/public/wording.js';
import { resolveChoices } from '../../../dist/public/display-choices.js';

const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

test('every language has every key, no empty text, and the same placeholders as English', () => {
  assert.deepEqual(LANGUAGES.map(([code]) => code).sort(), Object.keys(TEXTS).sort());
  assert.equal(LANGUAGES.length, 7);
  const keys = Object.keys(TEXTS.en).sort();
  for (const [code] of LANGUAGES) {
    const table = TEXTS[code];
    assert.deepEqual(Object.keys(table).sort(), keys, `${code}: keys`);
    for (const key of keys) {
      assert.equal(typeof table[key], 'string', `${code}.${key}`);
      assert.notEqual(table[key].trim(), '', `${code}.${key} is empty`);
      assert.deepEqual(placeholders(table[key]), placeholders(TEXTS.en[key]), `${code}.${key} placeholders`);
    }
  }
});

test('translate fills in values and falls back to English for an unknown language', () => {
  assert.equal(translate('de', 'untilTime', { time: '14:30' }), 'bis 14:30');
  assert.equal(translate('xx', 'now'), 'Now');
  assert.equal(translate('fr', 'next'), 'Ensuite');
});

test('wording: 12- and 24-hour clocks and lateness in the language', () => {
  const t = (h, m, s = 0) => Date.UTC(2026, 11, 16, h, m, s);
  const cases = [
    // language, hour12, instant, clock with seconds, time of day
    ['en', false, t(14, 5, 9), '14:05:09', '14:05:09'],
    ['en', true, t(14, 5, 9), '2:05:09\u00a0PM', '2:05:09\u00a0PM'],
    ['de', true, t(0, 30), '12:30:00\u00a0AM', '12:30\u00a0AM'],
    ['de', true, t(12, 0), '12:00:00\u00a0PM', '12:00\u00a0PM'],
    ['es', true, t(9, 15), '9:15:00\u00a0a. m.', '9:15\u00a0a. m.'],
    ['nl', false, t(9, 15), '09:15:00', '09:15'],
  ];
  for (const [language, hour12, at, clock, time] of cases) {
    const w = wordingFor({ language, hour12 });
    assert.equal(w.clock(at), clock, `${language} ${hour12} clock`);
    assert.equal(w.time(at), time, `${language} ${hour12} time`);
  }
  const de = wordingFor({ language: 'de', hour12: false });
  const readings = [
    [{ minutes: 0, status: 'onTime', ended: false }, 'Im Zeitplan'],
    [{ minutes: 5, status: 'late', ended: false }, '+5 min Verzug'],
    [{ minutes: 3, status: 'early', ended: false }, '3 min Vorsprung'],
    [{ minutes: 0, status: 'onTime', ended: true }, 'P\u00fcnktlich beendet'],
    [{ minutes: 2, status: 'late', ended: true }, 'Beendet mit 2 min Verzug'],
    [{ minutes: 360, status: 'early', ended: true }, 'Beendet mit 6 h 00 min Vorsprung'],
  ];
  for (const [reading, text] of readings) assert.equal(de.lateness(reading), text, JSON.stringify(reading));
  assert.equal(wordingFor({ language: 'de', hour12: false }), de, 'one wording per choice');
});

test('choices: the operator\u2019s for this display win over the screen\u2019s own, then the defaults', () => {
  const schedule = { displays: { d1: { language: 'de', hideNext: true }, d2: { hour12: true, language: 'zz' } } };
  const cases = [
    // id, local, language, hour12, setBy, hideNext
    ['d1', { language: 'fr', hour12: true }, 'de', true, { language: 'operator', hour12: 'screen' }, true],
    ['d2', { language: 'fr', hour12: false }, 'fr', true, { language: 'screen', hour12: 'operator' }, false],
    ['d3', { language: null, hour12: null }, 'en', false, { language: 'default', hour12: 'default' }, false],
    [null, { language: 'it', hour12: null }, 'it', false, { language: 'screen', hour12: 'default' }, false],
  ];
  for (const [id, local, language, hour12, setBy, hideNext] of cases) {
    const c = resolveChoices(schedule, id, local);
    assert.deepEqual([c.language, c.hour12, c.setBy, c.hideNext], [language, hour12, setBy, hideNext], String(id));
  }
  assert.equal(resolveChoices(null, 'd1', null).language, 'en');
});
