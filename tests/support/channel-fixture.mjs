import { afterEach, beforeEach } from 'node:test';

import { assertServerHealthy, openDisplay, openRegistered } from './channel-protocol.mjs';
import { startMarvolt } from './marvolt-process.mjs';

/**
 * A fresh server for every test of the file. Displays opened through the fixture are closed
 * after each test, and the server must still be healthy then. A test may replace `server`
 * (a restart); the fixture stops whichever server it holds at the end. testLimits: the
 * server's test-only limit changes (MARVOLT_TEST_LIMITS), if any; env: further environment
 * variables of the server.
 */
export function channelFixture({ testLimits, env: extra } = {}) {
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
    /** Closes display with the others after the test; gives it back. */
    track(display) {
      displays.push(display);
      return display;
    },
    /** Closes every display opened through the fixture so far. */
    async closeDisplays() {
      await Promise.all(displays.splice(0).map((display) => display.close()));
    },
  };
  const env =
    testLimits || extra
      ? { ...process.env, ...(testLimits ? { MARVOLT_TEST_LIMITS: testLimits } : {}), ...extra }
      : undefined;
  beforeEach(async () => {
    fixture.server = await startMarvolt(env ? { env } : {});
  });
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
