// A controller that sends actions as fast as it can, against the real binary: what every display
// receives is drawn from one budget, as a page's changes are, and merged past it, so a flood of
// requests does not become a flood of schedules on every display, and the last state still
// reaches them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openRegistered } from '../support/channel-protocol.mjs';
import { startMarvolt } from '../support/marvolt-process.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';

const post = (server, action, body) =>
  fetch(`${server.url}/api/v1/${action}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });

test('200 blackout actions at once reach a display as a few schedules, the last one as it ends', async (t) => {
  const server = await startMarvolt();
  t.after(() => server.stop());
  const { display } = await openRegistered(server, { name: 'stage' });
  t.after(() => display.close());
  const started = Date.now();
  for (let i = 0; i < 200; i++) {
    const answer = await post(server, 'blackout', { on: i % 2 === 0 });
    assert.equal(answer.status, 200);
  }
  const seconds = (Date.now() - started) / 1000;
  // The 200th switched it off: the display hears that, merged if need be, within the period.
  const schedules = () => display.messages.filter((m) => m.event === 'schedule');
  await waitFor(() => schedules().at(-1)?.data?.blackout === false && schedules().length > 0, 'the last state');
  await sleep(300);
  const count = schedules().length;
  t.diagnostic(`${count} schedules for 200 actions in ${seconds} s`);
  // A burst of 40, then 20 a second, and the merged ones at most ten a second.
  assert.ok(count <= 40 + Math.ceil(30 * (seconds + 0.3)) + 2, `${count} schedules for 200 actions in ${seconds} s`);
  assert.equal(schedules().at(-1).data.blackout, false);
  const state = await (await fetch(`${server.url}/api/v1/state`)).json();
  assert.equal(state.blackout, false);
});
