// The operator key on the page: taken from the link and out of the address bar, kept, and
// what the server's answers make of the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  accessEvent,
  canOperate,
  channelUrlWithKey,
  initialAccess,
  operatorLink,
  takeOperatorKey,
  VIEWER_NOTICE,
  viewerNotice,
} from '../../../dist/public/operator-access.js';

function fakeBrowser(href, stored = null) {
  const items = new Map(stored === null ? [] : [['marvolt.operatorKey', stored]]);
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
    stored: () => items.get('marvolt.operatorKey') ?? null,
  };
  return browser;
}

test('the key leaves the address bar and is kept; without one the kept key is used', () => {
  const cases = [
    // href, stored before, key, address afterwards (null: untouched), stored after
    ['http://10.0.0.5:2359/?key=stage%20crew%2F42', null, 'stage crew/42', '/', 'stage crew/42'],
    ['http://10.0.0.5:2359/?lang=de&key=abcdefgh#x', 'older-key', 'abcdefgh', '/?lang=de#x', 'abcdefgh'],
    ['http://10.0.0.5:2359/', 'older-key', 'older-key', null, 'older-key'],
    ['http://10.0.0.5:2359/', null, null, null, null],
    ['http://10.0.0.5:2359/?key=', 'older-key', null, '/', null],
  ];
  for (const [href, before, key, address, after] of cases) {
    const browser = fakeBrowser(href, before);
    assert.equal(takeOperatorKey(browser), key, href);
    assert.equal(browser.replaced?.url ?? null, address, href);
    if (browser.replaced) assert.deepEqual(browser.replaced.state, { kept: 1 });
    assert.equal(browser.stored(), after, href);
  }
});

test('links and the channel address carry the key encoded', () => {
  assert.equal(channelUrlWithKey('ws://h:1/marvolt', null), 'ws://h:1/marvolt');
  assert.equal(channelUrlWithKey('ws://h:1/marvolt', 'a&b c'), 'ws://h:1/marvolt?key=a%26b%20c');
  assert.equal(new URL(operatorLink('http://10.0.0.5:2359/', 'a&b c#d')).searchParams.get('key'), 'a&b c#d');
});

test("the server's answers: access, a wrong key, a key chosen here", () => {
  const state = { access: initialAccess(), self: { disableAdmin: false }, operatorKey: 'k', accessNotice: null };
  assert.equal(canOperate(state), true);
  assert.equal(canOperate({ ...state, self: { disableAdmin: true } }), false);

  const viewer = accessEvent(state, 'access', { operator: false, keySet: true, fixed: true, problem: null });
  assert.deepEqual(viewer, { access: { operator: false, keySet: true, fixed: true, problem: null, osc: null } });
  // The OSC setup comes to operators; anything else in its place is ignored.
  const osc = { port: 9000, key: '5f2c9a71e0d4b3a2c1f0e9d8c7b6a5f4' };
  assert.deepEqual(accessEvent(state, 'access', { operator: true, keySet: true, osc }).access.osc, osc);
  assert.equal(accessEvent(state, 'access', { operator: true, keySet: true, osc: { port: '9000' } }).access.osc, null);
  assert.equal(canOperate({ ...state, ...viewer }), false);

  const wrong = accessEvent(state, 'access', { operator: false, keySet: true, problem: 'wrong-key' });
  assert.equal(wrong.operatorKey, null, 'a wrong key is forgotten');
  assert.match(wrong.accessNotice, /^Wrong operator key/);
  const tooMany = accessEvent(state, 'access', { operator: false, keySet: true, problem: 'too-many' });
  assert.equal('operatorKey' in tooMany, false, 'a key not checked is kept');
  assert.match(tooMany.accessNotice, /Too many/);
  assert.equal(
    accessEvent({ ...state, accessNotice: VIEWER_NOTICE }, 'access', { operator: true, keySet: true }).accessNotice,
    null,
  );

  assert.deepEqual(accessEvent(state, 'operator-key', { keySet: true }, 'chosen-key'), {
    operatorKey: 'chosen-key',
    keyChange: { saved: true },
  });
  assert.deepEqual(accessEvent(state, 'operator-key', { keySet: false }), {
    operatorKey: null,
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
