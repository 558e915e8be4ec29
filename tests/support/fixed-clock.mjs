// A fixed time of day for tests whose meaning depends on the wall clock. The programs a test
// starts (the server, Chromium) run under libfaketime with their clocks shifted so that the test
// begins at that time of day, UTC; the test reads the same shifted time through now(). The
// shift is a whole number of seconds, so seconds flip at the same moments on every clock.
import { existsSync } from 'node:fs';

const LIBFAKETIME = ['x86_64-linux-gnu', 'aarch64-linux-gnu']
  .map((arch) => `/usr/lib/${arch}/faketime/libfaketime.so.1`)
  .find((file) => existsSync(file));

const DAY_MS = 86400000;

/** The shift in seconds of a libfaketime already around this process (FAKETIME=+N or -N), else 0. */
function outerShiftSeconds(env) {
  if (!env.FAKETIME || !(env.LD_PRELOAD ?? '').includes('libfaketime')) return 0;
  const shift = /^[+-]\d+(\.\d+)?$/.exec(env.FAKETIME);
  if (!shift)
    throw new Error(`FAKETIME=${env.FAKETIME}: only a shift in seconds (+N or -N) can be combined with a fixed clock`);
  return Number(shift[0]);
}

/**
 * A clock at time of day at ("HH:MM" or "HH:MM:SS", UTC) of today, from now on:
 *   now()  the shifted time in ms, as the programs started with env see it
 *   env    the variables that start a program on it (LD_PRELOAD, FAKETIME)
 */
export function fixedClock(at, { env = process.env } = {}) {
  if (!LIBFAKETIME) throw new Error('libfaketime is missing (Debian package faketime)');
  const [h, m, s = 0] = at.split(':').map(Number);
  const wall = Date.now();
  const target = Math.floor(wall / DAY_MS) * DAY_MS + ((h * 60 + m) * 60 + s) * 1000;
  const shiftSeconds = Math.round((target - wall) / 1000);
  const total = shiftSeconds + outerShiftSeconds(env);
  const others = (env.LD_PRELOAD ?? '').split(/[: ]/).filter((lib) => lib && !lib.includes('libfaketime'));
  return {
    at,
    now: () => Date.now() + shiftSeconds * 1000,
    env: { LD_PRELOAD: [LIBFAKETIME, ...others].join(':'), FAKETIME: `${total < 0 ? '' : '+'}${total}` },
  };
}
