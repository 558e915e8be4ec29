import { afterEach, beforeEach } from 'node:test';

import { assertServerHealthy, openDisplay, openRegistered } from './channel-protocol.mjs';
import { startMarvolt } from './marvolt-process.mjs';

/**
 * A fresh server for every test of the file. Displays opened through the fixture are closed
 * after each test, and the server must still be healthy then. A test may replace `server`
 * (a restart); the fixture stops whichever server it holds at the end. testLimits: the
 * server's test-only limit changes (MARVOLT_TEST_LIMITS), if any.
 */
export function channelFixture({ testLimits } = {}) {
  const displays = [];
  const fixture = {
    server: null,
    async open(options) {
      const display = await openDisplay(fixture.server, options);
      displays.push(display);
      return display;
    },
    async registered(data, options) {
      const result = await openRegistered(fixture.server, data, options);
      displays.push(result.display);
      return result;
    },
    /** Closes every display opened through the fixture so far. */
    async closeDisplays() {
      await Promise.all(displays.splice(0).map((display) => display.close()));
    },
  };
  const env = testLimits ? { ...process.env, MARVOLT_TEST_LIMITS: testLimits } : undefined;
  beforeEach(async () => { fixture.server = await startMarvolt(env ? { env } : {}); });
  afterEach(async () => {
    await fixture.closeDisplays();
    try {
      await assertServerHealthy(fixture.server);
    } finally {
      await fixture.server.stop();
    }
  });
  return fixture;
}
