// A change the server does not take, against the real binary: its sender alone hears why
// ("refused": {event, reason, revision}) and then what holds instead, and keeps its connection;
// the other displays hear nothing of it.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { test } from 'node:test';

import { openRegistered } from '../support/channel-protocol.mjs';
import { startWithSettings } from '../support/marvolt-process.mjs';
import { sleep } from '../support/waiting.mjs';

const stored = {
  version: 2,
  timeZone: 'UTC',
  items: [{ id: 'a', title: 'Opening', start: '09:00', duration: 10 }],
  run: { revision: 4, mode: 'clock', item: null, started: null, actual: {} },
};

/** A server with the stored schedule and a settings file in its own folder, stopped after t. */
async function startWith(t, testLimits) {
  const env = testLimits ? { MARVOLT_TEST_LIMITS: testLimits } : {};
  const { server, folder } = await startWithSettings(t, { schedule: stored }, { env });
  const desk = await openRegistered(server, { name: 'desk' });
  const stage = await openRegistered(server, { name: 'stage' });
  t.after(() => Promise.all([desk.display.close(), stage.display.close()]));
  return { server, folder, desk: desk.display, stage: stage.display };
}

/** The next message of display, skipping the "clients" lists that registrations send. */
async function nextShown(display) {
  for (;;) {
    const [message] = await display.next(1);
    if (message.event !== 'clients') return message;
  }
}

test('a schedule too large for the settings file is refused to its sender, who keeps its connection', async (t) => {
  const { desk, stage } = await startWith(t, 'scheduleFileBytes=4000');
  const large = { ...stored, items: Array.from({ length: 80 }, (_, i) => ({ title: `Item ${i}`, start: '10:00' })) };
  desk.send('schedule_update', large);
  const refused = await nextShown(desk);
  assert.deepEqual(refused, {
    event: 'refused',
    data: {
      event: 'schedule_update',
      reason: 'the schedule would make the settings file larger than 3 KB',
      revision: 4,
    },
  });
  const holds = await nextShown(desk);
  assert.equal(holds.event, 'schedule');
  assert.deepEqual(holds.data, stored);
  // Still connected and heard: a change that fits goes through.
  desk.send('schedule_update', { ...stored, title: 'Day two' });
  const relayed = await nextShown(stage);
  assert.equal(relayed.event, 'schedule');
  assert.equal(relayed.data.title, 'Day two');
  assert.equal(desk.isClosed, undefined);
});

test('a change that cannot be saved is refused to its sender, and kept in memory', async (t) => {
  const { desk, stage, folder } = await startWith(t);
  await rm(folder, { recursive: true, force: true });
  desk.send('config_update', { warnTime: 9 });
  const refused = await nextShown(desk);
  assert.equal(refused.event, 'refused');
  assert.deepEqual(refused.data, {
    event: 'config_update',
    reason: 'the settings file cannot be written',
    revision: 4,
  });
  const holds = await nextShown(desk);
  assert.equal(holds.event, 'config');
  assert.equal(holds.data.warnTime, 9, 'the change stays in memory');
  await sleep(300);
  assert.deepEqual(
    stage.messages.slice(stage.cursor).filter((m) => m.event !== 'clients'),
    [],
    'the others hear nothing',
  );
});
