// Operator rights on the page: a key or a link's code taken out of the address bar, the token
// kept instead, and what the server's answers make of the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  accessEvent,
  canOperate,
  channelUrlWith,
  currentLinkCode,
  initialAccess,
  linkCodeEvent,
  operatorHeaders,
  operatorLink,
  storeToken,
  takeCredentials,
  VIEWER_NOTICE,
  viewerNotice,
} from '../../../dist/public/operator-access.js';

function fakeBrowser(href, stored = {}) {
  const items = new Map(Object.entries(stored));
  const browser = {
    location: { href },
    history: {
      state: { kept: 1 },
      replaceState(state, _title, url) {
        browser.replaced = { state, url };
      },
    },
    storage: {
      getItem: (k) => items.get(k) ?? null,
      setItem: (k, v) => items.set(k, v),
      removeItem: (k) => items.delete(k),
    },
    items,
  };
  return browser;
}

test('a key or a code leaves the address bar; the token is kept from an earlier visit', () => {
  const token = 'T'.repeat(43);
  const cases = [
    // href, stored before, credentials, address afterwards (null: untouched)
    ['http://10.0.0.5:2359/?key=stage%20crew%2F42', {}, { key: 'stage crew/42', code: null, token: null }, '/'],
    [
      'http://10.0.0.5:2359/?lang=de&code=abc_-9#x',
      { 'marvolt.operatorToken': token },
      { key: null, code: 'abc_-9', token },
      '/?lang=de#x',
    ],
    ['http://10.0.0.5:2359/', { 'marvolt.operatorToken': token }, { key: null, code: null, token }, null],
    ['http://10.0.0.5:2359/', {}, { key: null, code: null, token: null }, null],
    // A key an earlier version kept is presented once more, to be exchanged for a token.
    [
      'http://10.0.0.5:2359/',
      { 'marvolt.operatorKey': 'older-key' },
      { key: 'older-key', code: null, token: null },
      null,
    ],
    [
      'http://10.0.0.5:2359/?key=&code=',
      { 'marvolt.operatorKey': 'older-key' },
      { key: null, code: null, token: null },
      '/',
    ],
  ];
  for (const [href, before, credentials, address] of cases) {
    const browser = fakeBrowser(href, before);
    assert.deepEqual(takeCredentials(browser), credentials, href);
    assert.equal(browser.replaced?.url ?? null, address, href);
    if (browser.replaced) assert.deepEqual(browser.replaced.state, { kept: 1 });
  }
  // Keeping a token forgets a key kept by an earlier version; null forgets both.
  const browser = fakeBrowser('http://h/', { 'marvolt.operatorKey': 'older-key' });
  storeToken(token, browser.storage);
  assert.deepEqual([...browser.items], [['marvolt.operatorToken', token]]);
  storeToken(null, browser.storage);
  assert.deepEqual([...browser.items], []);
});

test('the channel address, the API headers and the links carry what they should, encoded', () => {
  const none = { key: null, code: null, token: null };
  assert.equal(channelUrlWith('ws://h:1/marvolt', none), 'ws://h:1/marvolt');
  assert.equal(channelUrlWith('ws://h:1/marvolt', { ...none, key: 'a&b c' }), 'ws://h:1/marvolt?key=a%26b+c');
  assert.equal(
    channelUrlWith('ws://h:1/marvolt', { key: 'k', code: 'c', token: 't' }),
    'ws://h:1/marvolt?token=t&code=c&key=k',
  );
  assert.deepEqual(operatorHeaders(none), {});
  assert.deepEqual(operatorHeaders({ ...none, key: 'k' }), { Authorization: 'Bearer k' });
  assert.deepEqual(operatorHeaders({ key: 'k', code: null, token: 't' }), { Authorization: 'Bearer t' });
  assert.equal(new URL(operatorLink('http://10.0.0.5:2359/', 'a&b c#d')).searchParams.get('code'), 'a&b c#d');
});

test("a link's code is fresh until a minute before it ends, or a quarter of its life when shorter", () => {
  const long = linkCodeEvent({ code: 'c', expiresInMs: 600000 }, 1000);
  assert.equal(currentLinkCode(long, 540999), 'c');
  assert.equal(currentLinkCode(long, 541000), null);
  const short = linkCodeEvent({ code: 'c', expiresInMs: 8000 }, 0);
  assert.equal(currentLinkCode(short, 5999), 'c');
  assert.equal(currentLinkCode(short, 6000), null);
  assert.equal(currentLinkCode(null, 0), null);
  for (const data of [null, {}, { code: 1, expiresInMs: 1 }, { code: 'c', expiresInMs: 'soon' }]) {
    assert.equal(linkCodeEvent(data, 0), null, JSON.stringify(data));
  }
});

test("the server's answers: access, a token, a wrong key, an expired link, a key chosen here", () => {
  const credentials = { key: 'k', code: 'c', token: null };
  const state = { access: initialAccess(), self: { disableAdmin: false }, credentials, accessNotice: null };
  assert.equal(canOperate(state), true);
  assert.equal(canOperate({ ...state, self: { disableAdmin: true } }), false);

  const viewer = accessEvent(state, 'access', { operator: false, keySet: true, fixed: true, problem: null });
  assert.deepEqual(viewer, { access: { operator: false, keySet: true, fixed: true, problem: null, osc: null } });
  // The OSC setup comes to operators; anything else in its place is ignored.
  const osc = { port: 9000, key: '5f2c9a71e0d4b3a2c1f0e9d8c7b6a5f4' };
  assert.deepEqual(accessEvent(state, 'access', { operator: true, keySet: true, osc }).access.osc, osc);
  assert.equal(accessEvent(state, 'access', { operator: true, keySet: true, osc: { port: '9000' } }).access.osc, null);
  assert.equal(canOperate({ ...state, ...viewer }), false);

  // A token stands for the key and the code from then on.
  const given = accessEvent(state, 'access', { operator: true, keySet: true, problem: null, token: 'tok' });
  assert.deepEqual(given.credentials, { key: null, code: null, token: 'tok' });
  const wrong = accessEvent(state, 'access', { operator: false, keySet: true, problem: 'wrong-key' });
  assert.deepEqual(wrong.credentials, { key: null, code: 'c', token: null }, 'a wrong key is forgotten');
  assert.match(wrong.accessNotice, /^Wrong operator key/);
  const expired = accessEvent({ ...state, credentials: { key: null, code: 'c', token: 't' } }, 'access', {
    operator: false,
    keySet: true,
    problem: 'expired',
  });
  assert.deepEqual(expired.credentials, { key: null, code: null, token: null });
  assert.match(expired.accessNotice, /link has expired/);
  const tooMany = accessEvent(state, 'access', { operator: false, keySet: true, problem: 'too-many' });
  assert.equal('credentials' in tooMany, false, 'a key not checked is kept');
  assert.match(tooMany.accessNotice, /Too many/);
  assert.equal(
    accessEvent({ ...state, accessNotice: VIEWER_NOTICE }, 'access', { operator: true, keySet: true }).accessNotice,
    null,
  );

  assert.deepEqual(accessEvent(state, 'operator-key', { keySet: true }), { keyChange: { saved: true } });
  assert.deepEqual(accessEvent(state, 'operator-key', { keySet: false }), {
    credentials: { key: null, code: null, token: null },
    keyChange: { removed: true },
  });
  assert.deepEqual(accessEvent(state, 'operator-key', { error: 'no' }), { keyChange: { error: 'no' } });
  assert.deepEqual(accessEvent(state, 'access', null), {});
});

test('a page without controls asked for them says why: its key, else the viewer link', () => {
  assert.equal(viewerNotice({ operator: false, problem: null }), VIEWER_NOTICE);
  assert.match(viewerNotice({ operator: false, problem: 'wrong-key' }), /^Wrong operator key/);
  assert.match(viewerNotice({ operator: false, problem: 'too-many' }), /^Too many wrong operator keys/);
  assert.equal(viewerNotice(undefined), VIEWER_NOTICE);
});
