// The QR encoder against known values of the standard and matrices of a reference encoder.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import {
  dataCodewordsFor,
  encodeQr,
  formatBits,
  qrSvg,
  rsGenerator,
  rsRemainder,
  versionBits,
} from '../../../dist/public/qr.js';

const reference = JSON.parse(readFileSync(new URL('./fixtures/qr-reference.json', import.meta.url), 'utf8'));

test('Reed-Solomon codewords of the "HELLO WORLD" 1-M example', () => {
  const data = [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17];
  assert.deepEqual(rsRemainder(data, rsGenerator(10)), [196, 35, 39, 119, 235, 215, 231, 226, 93, 23]);
});

test('format bits for level M and version bits', () => {
  const m = [
    '101010000010010',
    '101000100100101',
    '101111001111100',
    '101101101001011',
    '100010111111001',
    '100000011001110',
    '100111110010111',
    '100101010100000',
  ];
  for (const [mask, bits] of m.entries()) assert.equal(formatBits(mask), parseInt(bits, 2), `mask ${mask}`);
  assert.deepEqual([7, 8, 9, 10].map(versionBits), [0x07c94, 0x085bc, 0x09a99, 0x0a4d3]);
});

test('data codewords: header, bytes, terminator and alternating pad bytes', () => {
  assert.deepEqual(
    dataCodewordsFor([0x61], 1),
    [0x40, 0x16, 0x10, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec],
  );
});

test('the smallest version that holds the bytes, by the capacity table', () => {
  const capacity = [14, 26, 42, 62, 84, 106, 122, 152, 180, 213];
  capacity.forEach((bytes, i) => {
    assert.equal(encodeQr('x'.repeat(bytes)).version, i + 1, `${bytes} bytes`);
    if (i < 9) assert.equal(encodeQr('x'.repeat(bytes + 1)).version, i + 2, `${bytes + 1} bytes`);
  });
  assert.throws(() => encodeQr('x'.repeat(214)), /too long/);
  assert.equal(encodeQr('\u00e4'.repeat(7)).version, 1); // 14 bytes of UTF-8
});

test(`matrices match the reference encoder (${reference.source}) with the same mask`, () => {
  for (const { text, mask, rows } of reference.symbols) {
    const symbol = encodeQr(text, mask);
    assert.equal(symbol.size, rows.length, text);
    assert.deepEqual(
      symbol.modules.map((r) => r.map((d) => (d ? '1' : '0')).join('')),
      rows,
      text.slice(0, 40),
    );
  }
});

test("the chosen mask is written into the symbol's format bits", () => {
  const symbol = encodeQr('http://192.168.1.20:2359/');
  let bits = 0;
  const positions = [
    [8, 0],
    [8, 1],
    [8, 2],
    [8, 3],
    [8, 4],
    [8, 5],
    [8, 7],
    [8, 8],
    [7, 8],
    [5, 8],
    [4, 8],
    [3, 8],
    [2, 8],
    [1, 8],
    [0, 8],
  ];
  positions.forEach(([x, y], i) => {
    bits |= (symbol.modules[y][x] ? 1 : 0) << i;
  });
  assert.equal(bits, formatBits(symbol.mask));
});

test('SVG with a quiet zone and an escaped label', () => {
  const svg = qrSvg('a', 'code for <a>');
  assert.match(svg, /viewBox="0 0 29 29"/);
  assert.match(svg, /aria-label="code for &#60;a&#62;"/);
  assert.ok(svg.includes('M4 4h1v1h-1z')); // the finder's corner module
});
