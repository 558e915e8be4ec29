// The operator key end to end: viewers change nothing shared, operators do; the key at
// start-up, chosen on a page, kept across a restart; the control API behind it.
import assert from 'node:assert/strict';
import { readFile, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { register } from '../support/channel-protocol.mjs';
import { channelFixture } from '../support/channel-fixture.mjs';
import { makeTempFolder, removeFolder, runMarvolt, startMarvolt } from '../support/marvolt-process.mjs';
import { freeUdpPort, oscArguments, oscMessage, oscSender } from '../support/osc.mjs';

const KEY = 'stage-crew-42';
/** The key OSC messages carry instead: long, and not the operator key. */
const OSC_KEY = 'desk-osc-key-5f2c9a71e0';

/** A display that presents key (none: no key) at the handshake, from host; resolves once
 *  its "access" came (unless expectAccess is false), to { display, access, token }: the
 *  token the page was given for the key, kept apart from the rest of its access. */
async function openWithKey(server, key, { expectAccess = true, host = '127.0.0.1' } = {}) {
  const suffix = key === undefined ? '' : `?key=${encodeURIComponent(key)}`;
  const display = await connectChannel(`ws://${host}:${server.port}/marvolt${suffix}`);
  if (!expectAccess) return { display, access: null };
  const [message] = await display.next(1);
  assert.equal(message.event, 'access');
  const { token, ...access } = message.data;
  assert.equal(token !== undefined, access.operator && key !== undefined, 'a token for the key alone');
  if (token !== undefined) assert.match(token, /^[A-Za-z0-9_-]{43}$/);
  return { display, access, token };
}

/** Opens and registers a display with key; resolves to { display, record, access }. */
async function registeredWithKey(fixture, key, data = { name: 'Display' }) {
  const { display, access } = await openWithKey(fixture.server, key);
  fixture.track(display);
  const record = await register(display, data);
  return { display, record, access };
}

describe('with a key set through the environment', () => {
  const fixture = channelFixture({ testLimits: 'broadcastStart=40', env: { MARVOLT_OPERATOR_KEY: KEY } });

  /** The operator, a viewer and an onlooker (another viewer), all registered. */
  async function venue() {
    const operator = await registeredWithKey(fixture, KEY, { name: 'Desk' });
    const viewer = await registeredWithKey(fixture, undefined, { name: 'Phone' });
    const onlooker = await registeredWithKey(fixture, undefined, { name: 'Foyer' });
    await operator.display.drain(100);
    await viewer.display.drain(0);
    return { operator, viewer, onlooker };
  }

  test('the handshake tells each page what it is', async () => {
    const { operator, viewer } = await venue();
    assert.deepEqual(operator.access, { operator: true, keySet: true, fixed: true, problem: null });
    assert.deepEqual(viewer.access, { operator: false, keySet: true, fixed: true, problem: null });
    const wrong = await openWithKey(fixture.server, 'stage-crew-43');
    fixture.track(wrong.display);
    assert.deepEqual(wrong.access, { operator: false, keySet: true, fixed: true, problem: 'wrong-key' });
  });

  test('the key is read once and no longer shows in the process environment', async () => {
    // Wine's loader keeps the environment of the Linux process it runs in: the program under it
    // cannot change that.
    if (process.env.MARVOLT_UNDER_WINE) return;
    const environ = await readFile(`/proc/${fixture.server.process.pid}/environ`);
    assert.ok(!environ.includes(KEY), 'the key is overwritten where it lay');
  });

  test("a viewer's every event that changes shared state is refused", async () => {
    const { operator, viewer, onlooker } = await venue();
    operator.display.send('config_update', { warnTime: 4 });
    await onlooker.display.until('config');
    await viewer.display.until('config');
    await operator.display.until('config');
    const before = await readFile(fixture.server.configPath, 'utf8');
    const desk = operator.record.id;
    const refused = [
      ['schedule_update', { version: 1, items: [{ id: 'x', title: 'Hijack', start: '10:00' }] }],
      ['schedule-update', []],
      ['config_update', { scheduleOffset: 15 }],
      ['config_update', { warnTime: 1 }],
      ['config_update', {}],
      ['time_sync', new Date(Date.now() + 3600000).toISOString()],
      ['time-sync', new Date(Date.now() - 3600000).toISOString()],
      ['force_time_sync', null],
      ['client_admin_update', { id: desk, name: 'Hijacked' }],
      ['client_admin_update', { id: desk, disableAdmin: true }],
      ['client_identify', { id: desk }],
      ['client-identify', { id: onlooker.record.id }],
    ];
    for (const [event, data] of refused) {
      viewer.display.send(event, data);
      // Handled in order: the viewer identifying itself marks the end of the refused event.
      viewer.display.send('client_identify', { id: viewer.record.id });
      assert.deepEqual(await viewer.display.next(1), [{ event: 'client-identify', data: null }], event);
    }
    // A page that presented a wrong key is a viewer as well.
    const guesser = await registeredWithKey(fixture, 'stage-crew-43', { name: 'Guess' });
    await operator.display.until('clients');
    await onlooker.display.until('clients');
    guesser.display.send('schedule_update', []);
    guesser.display.send('config_update', { scheduleOffset: 1 });
    assert.deepEqual(await operator.display.drain(300), []);
    assert.deepEqual(await onlooker.display.drain(0), []);
    assert.equal(await readFile(fixture.server.configPath, 'utf8'), before);
  });

  test("the operator's events are taken as without a key", async () => {
    const { operator, viewer, onlooker } = await venue();
    const accepted = [
      ['schedule_update', { version: 1, items: [{ id: 'k', title: 'Keynote', start: '10:00' }] }, 'schedule'],
      ['config_update', { scheduleOffset: 5 }, 'config'],
      ['time_sync', new Date(Date.now() + 60000).toISOString(), 'time-sync'],
      ['force_time_sync', null, 'time-sync'],
      ['client_admin_update', { id: onlooker.record.id, name: 'Lobby' }, 'clients'],
    ];
    for (const [event, data, received] of accepted) {
      operator.display.send(event, data);
      await onlooker.display.until(received);
      await viewer.display.until(received);
    }
    operator.display.send('client_identify', { id: viewer.record.id });
    assert.deepEqual(await viewer.display.next(1), [{ event: 'client-identify', data: null }]);
    const stored = JSON.parse(await readFile(fixture.server.configPath, 'utf8'));
    assert.equal(stored.scheduleOffset, 5);
    assert.equal(stored.schedule.items[0].title, 'Keynote');
  });

  test('a viewer renames itself, and the others see it', async () => {
    const { operator, viewer } = await venue();
    viewer.display.send('client_admin_update', { id: viewer.record.id, name: 'Side stage' });
    const [settings] = await viewer.display.next(1);
    assert.equal(settings.event, 'client-settings');
    assert.equal(settings.data.name, 'Side stage');
    const [clients] = await operator.display.next(1);
    assert.equal(clients.event, 'clients');
    assert.equal(clients.data.find((c) => c.id === viewer.record.id).name, 'Side stage');
  });

  test('a key from the environment cannot be changed on a page', async () => {
    const { operator } = await venue();
    operator.display.send('operator_key', { key: 'another-key-99' });
    const [answer] = await operator.display.next(1);
    assert.equal(answer.event, 'operator-key');
    assert.match(answer.data.error, /environment/);
    assert.doesNotMatch(JSON.stringify(answer), new RegExp(KEY));
  });
});

describe('wrong keys from one address', () => {
  const fixture = channelFixture({ env: { MARVOLT_OPERATOR_KEY: KEY, MARVOLT_TEST_LIMITS: 'wrongKeys=3' } });

  test('past the limit even the right key is not checked', async () => {
    for (let i = 0; i < 3; i++) {
      const { display, access } = await openWithKey(fixture.server, `guess-number-${i}`);
      fixture.track(display);
      assert.equal(access.problem, 'wrong-key');
    }
    const { display, access } = await openWithKey(fixture.server, KEY);
    fixture.track(display);
    const { retryInMs, ...rest } = access;
    assert.deepEqual(rest, { operator: false, keySet: true, fixed: true, problem: 'too-many' });
    // The page hears when its key is checked again: once the oldest wrong key is a minute old.
    assert.ok(retryInMs > 45000 && retryInMs <= 60000, `retry in ${retryInMs} ms`);
    // Another address is not held back by them.
    const other = await openWithKey(fixture.server, KEY, { host: '[::1]' });
    fixture.track(other.display);
    assert.deepEqual(other.access, { operator: true, keySet: true, fixed: true, problem: null });
  });
});

describe('a key chosen on a page of this computer', () => {
  const fixture = channelFixture();

  test('is kept hashed beside the settings file and outlives a restart', async () => {
    // Without a key nothing tells a page about access.
    const { display: desk } = await openWithKey(fixture.server, undefined, { expectAccess: false });
    fixture.track(desk);
    const deskRecord = await register(desk, { name: 'Desk' });
    const { display: phone } = await openWithKey(fixture.server, undefined, { expectAccess: false });
    fixture.track(phone);
    await register(phone, { name: 'Phone' });
    await desk.drain(100);

    for (const short of ['', 'short12']) {
      desk.send('operator_key', { key: short });
      const [answer] = await desk.next(1);
      assert.match(answer.data.error, /empty|shorter than 8/);
    }
    const chosen = 'front-of-house';
    desk.send('operator_key', { key: chosen });
    // The key is hashed off the event loop: a message sent after it is answered meanwhile.
    desk.send('operator_key', { key: 'short12' });
    const [first] = await desk.next(1);
    assert.match(first.data.error ?? '', /shorter than 8/, 'the loop went on while the key was hashed');
    const [saved, own] = await desk.next(2);
    assert.deepEqual(saved, { event: 'operator-key', data: { keySet: true } });
    const { token, ...access } = own.data;
    assert.deepEqual(access, { operator: true, keySet: true, fixed: false, problem: null });
    assert.match(token, /^[A-Za-z0-9_-]{43}$/, 'the page keeps a token, not the key');
    assert.deepEqual(await phone.next(1), [
      { event: 'access', data: { operator: false, keySet: true, fixed: false, problem: null } },
    ]);
    // The phone is a viewer from now on; the desk still an operator.
    phone.send('config_update', { warnTime: 9 });
    phone.send('client_identify', { id: deskRecord.id });
    desk.send('config_update', { warnTime: 2 });
    assert.equal((await desk.until('config')).at(-1).data.warnTime, 2);
    assert.deepEqual(await phone.until('config').then((m) => m.map((x) => x.event)), ['config']);

    const kept = `${fixture.server.configPath}.operator-key`;
    const text = await readFile(kept, 'utf8');
    assert.match(text, /^\$argon2id\$/);
    assert.ok(!text.includes(chosen));
    // Under Wine the file's access list shows as Unix modes: others get nothing.
    const mode = (await stat(kept)).mode;
    if (process.env.MARVOLT_UNDER_WINE) assert.equal(mode & 0o007, 0, mode.toString(8));
    else assert.equal(mode & 0o777, 0o600);
    const settings = JSON.parse(await readFile(fixture.server.configPath, 'utf8'));
    assert.equal(JSON.stringify(settings).includes('argon2'), false, 'never in the settings map');

    await fixture.closeDisplays();
    const { configPath } = fixture.server;
    await fixture.server.kill();
    fixture.server = await startMarvolt({ config: configPath });
    const again = await openWithKey(fixture.server, chosen);
    fixture.track(again.display);
    assert.deepEqual(again.access, { operator: true, keySet: true, fixed: false, problem: null });
    const guest = await openWithKey(fixture.server, undefined);
    fixture.track(guest.display);
    assert.deepEqual(guest.access, { operator: false, keySet: true, fixed: false, problem: null });

    // The environment wins over the kept key.
    await fixture.closeDisplays();
    await fixture.server.kill();
    fixture.server = await startMarvolt({ config: configPath, env: { ...process.env, MARVOLT_OPERATOR_KEY: KEY } });
    const old = await openWithKey(fixture.server, chosen);
    fixture.track(old.display);
    assert.equal(old.access.problem, 'wrong-key');

    // Removed on a page, the key is gone and every page is an operator's again.
    await fixture.closeDisplays();
    await fixture.server.kill();
    fixture.server = await startMarvolt({ config: configPath });
    const owner = await registeredWithKey(fixture, chosen);
    const viewer = await registeredWithKey(fixture, undefined);
    await owner.display.drain(100);
    owner.display.send('operator_key', { key: null });
    assert.deepEqual(await owner.display.next(2), [
      { event: 'operator-key', data: { keySet: false } },
      { event: 'access', data: { operator: true, keySet: false, fixed: false, problem: null } },
    ]);
    assert.deepEqual((await viewer.display.next(1))[0].data, {
      operator: true,
      keySet: false,
      fixed: false,
      problem: null,
    });
    await assert.rejects(stat(kept), { code: 'ENOENT' });
  });

  test('a viewer cannot choose the key', async () => {
    const { display: desk } = await openWithKey(fixture.server, undefined, { expectAccess: false });
    fixture.track(desk);
    desk.send('operator_key', { key: 'front-of-house' });
    await desk.next(2);
    const { display: phone } = await openWithKey(fixture.server, undefined);
    fixture.track(phone);
    phone.send('operator_key', { key: 'phone-owns-it' });
    const [answer] = await phone.next(1);
    assert.match(answer.data.error, /operator page/);
  });
});

describe('start-up', () => {
  test('a key that is empty, short, doubly set or unreadable stops the start', async () => {
    const folder = await makeTempFolder();
    try {
      const keyFile = path.join(folder, 'key');
      await writeFile(keyFile, 'tiny\n');
      const cases = [
        [{ MARVOLT_OPERATOR_KEY: '' }, /operator key is empty/],
        [{ MARVOLT_OPERATOR_KEY: 'seven77' }, /shorter than 8 characters/],
        [{ MARVOLT_OPERATOR_KEY: 'sechs\u00e4\u00e4' }, /shorter than 8 characters/],
        [{ MARVOLT_OPERATOR_KEY: KEY, MARVOLT_OPERATOR_KEY_FILE: keyFile }, /only one of/],
        [{ MARVOLT_OPERATOR_KEY_FILE: keyFile }, /shorter than 8 characters/],
        [{ MARVOLT_OPERATOR_KEY_FILE: path.join(folder, 'missing') }, /cannot read/],
      ];
      for (const [env, message] of cases) {
        const result = await runMarvolt(['--no-gui', '--port', '1', '--config', path.join(folder, 'marvolt.conf')], {
          env: { ...process.env, ...env },
        });
        assert.equal(result.code, 1, JSON.stringify(env));
        assert.match(result.stderr, message);
        assert.ok(!result.stderr.includes(KEY) && !result.stderr.includes('seven77'));
      }
      // A kept file that holds no hash: the start stops rather than run open.
      await writeFile(path.join(folder, 'marvolt.conf.operator-key'), 'not a hash\n');
      const result = await runMarvolt(['--no-gui', '--port', '1', '--config', path.join(folder, 'marvolt.conf')]);
      assert.equal(result.code, 1);
      assert.match(result.stderr, /holds no key hash/);
    } finally {
      await removeFolder(folder);
    }
  });

  test('a key file of one line works, its line end not part of the key', async () => {
    const folder = await makeTempFolder();
    const keyFile = path.join(folder, 'key');
    await writeFile(keyFile, `${KEY}\r\n`, { mode: 0o600 });
    const server = await startMarvolt({ env: { ...process.env, MARVOLT_OPERATOR_KEY_FILE: keyFile } });
    try {
      const { display, access } = await openWithKey(server, KEY);
      assert.equal(access.operator, true);
      await display.close();
      assert.equal(server.stdout.includes(KEY) || server.stderr.includes(KEY), false);
    } finally {
      await server.stop();
      await removeFolder(folder);
    }
  });
});

describe('control API with a key', () => {
  test('actions need the key, reading stays open; OSC needs it as first argument', async () => {
    const oscPort = await freeUdpPort();
    const server = await startMarvolt({
      env: { ...process.env, MARVOLT_OPERATOR_KEY: KEY, MARVOLT_OSC_PORT: String(oscPort), MARVOLT_OSC_KEY: OSC_KEY },
    });
    const osc = await oscSender(oscPort);
    try {
      const post = async (headers) => {
        const response = await fetch(`${server.url}/api/v1/blackout`, {
          method: 'POST',
          headers: { 'content-type': 'application/json', ...headers },
          body: '{"on": true}',
        });
        return {
          status: response.status,
          body: await response.json(),
          challenge: response.headers.get('www-authenticate'),
        };
      };
      const state = async () => (await fetch(`${server.url}/api/v1/state`)).json();
      for (const headers of [{}, { authorization: `Bearer ${KEY}x` }, { authorization: `Basic ${KEY}` }]) {
        const refused = await post(headers);
        assert.equal(refused.status, 401, JSON.stringify(headers));
        assert.match(refused.challenge, /^Bearer/);
        assert.ok(!JSON.stringify(refused.body).includes(KEY));
      }
      assert.equal((await state()).blackout, false);
      assert.equal((await fetch(`${server.url}/api/v1/time`)).status, 200);
      const taken = await post({ authorization: `bearer  ${KEY}` });
      assert.equal(taken.status, 200);
      assert.equal(taken.body.blackout, true);

      // OSC carries a key of its own, never the operator key; wrong ones slow nothing down.
      await osc.send(oscMessage('/marvolt/blackout', 0));
      await osc.send(oscMessage('/marvolt/blackout', 'not-the-key', 0));
      await osc.send(oscMessage('/marvolt/blackout', KEY, 0));
      for (let i = 0; i < 50; i++) await osc.send(oscMessage('/marvolt/blackout', `guess ${i}`, 0));
      await osc.send(oscMessage('/marvolt/blackout', OSC_KEY, 0));
      for (;;) {
        const now = await state();
        if (now.osc.received >= 54) {
          assert.equal(now.osc.refused, 53);
          assert.equal(now.blackout, false);
          break;
        }
        await new Promise((resolve) => setImmediate(resolve));
      }
      assert.equal((await post({ authorization: `Bearer ${KEY}` })).status, 200, 'the operator key still works');
      // The state over OSC is answered to those who carry the key.
      await osc.send(oscMessage('/marvolt/state'));
      await assert.rejects(osc.reply({ timeoutMs: 500 }));
      await osc.send(oscMessage('/marvolt/state', OSC_KEY));
      assert.equal(oscArguments(await osc.reply()).address, '/marvolt/state');
    } finally {
      osc.close();
      await server.stop();
    }
  });

  test('an OSC key made up when none is given is kept for this user alone, and shown to operators', async (t) => {
    const folder = await makeTempFolder();
    t.after(() => removeFolder(folder));
    const config = path.join(folder, 'marvolt.conf');
    const oscPort = await freeUdpPort();
    const env = { ...process.env, MARVOLT_OPERATOR_KEY: KEY, MARVOLT_OSC_PORT: String(oscPort) };
    delete env.MARVOLT_OSC_KEY;
    const kept = `${config}.osc-key`;
    let server = await startMarvolt({ config, env });
    t.after(() => server.stop());
    const made = (await readFile(kept, 'utf8')).trim();
    assert.match(made, /^[0-9a-f]{32}$/, '128 random bits');
    const mode = (await stat(kept)).mode;
    if (process.env.MARVOLT_UNDER_WINE) assert.equal(mode & 0o007, 0, mode.toString(8));
    else assert.equal(mode & 0o777, 0o600);

    const operator = await openWithKey(server, KEY);
    t.after(() => operator.display.close());
    assert.deepEqual(operator.access.osc, { port: oscPort, key: made });
    const viewer = await openWithKey(server, undefined);
    t.after(() => viewer.display.close());
    assert.equal(viewer.access.osc, undefined);
    const state = await (await fetch(`${server.url}/api/v1/state`)).text();
    assert.ok(!state.includes(made), 'never in the open state');

    await server.kill('SIGINT');
    server = await startMarvolt({ config, env, port: server.port });
    assert.equal((await readFile(kept, 'utf8')).trim(), made, 'the same key after a restart');
  });
});
