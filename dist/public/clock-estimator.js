// The page's estimate of the shared time, the way NTP estimates a clock: round-trip samples
// (sent, answered with the shared time, received), of which the one with the smallest round
// trip wins, its midpoint taken as the moment the server read its clock. Small corrections
// are slewed (the shown time runs a little faster or slower until it agrees), large ones
// stepped. Times are ms: "at" values on the page's monotonic clock, shared times since the
// epoch. The device's own clock setting plays no part. Pure: no timers, no DOM.

/** How fast a correction is slewed: the shown time runs this much faster or slower. */
export const SLEW_RATE = 0.05;
/** Corrections this large or larger are stepped. */
export const STEP_MS = 1000;
/** How much error a sample gains per ms of age (the monotonic clock's rate error, generously). */
export const DRIFT_RATE = 1e-4;
/** Round-trip samples kept. */
export const KEPT_SAMPLES = 8;
/** A one-way reading later than the estimate by more than this means the shared clock moved. */
export const LATE_LIMIT_MS = 1000;
/** Allowance for rounding and the server's own handling time when comparing intervals. */
const MARGIN_MS = 2;

export class ClockEstimator {
  constructor() {
    this.samples = []; // round trips: { at (midpoint), offset (shared - at), rtt }
    this.target = null; // the offset the shown time moves to
    this.base = null; // { at, offset }: the shown offset at monotonic at, slewing from there
  }

  get synced() {
    return this.base !== null;
  }

  /** The best sample at monotonic at: the smallest error bound, round trip plus age. */
  best(at) {
    let best = null;
    for (const s of this.samples) {
      const error = s.rtt / 2 + Math.max(0, at - s.at) * DRIFT_RATE;
      if (!best || error < best.error) best = { sample: s, error };
    }
    return best;
  }

  /**
   * A request sent at monotonic sent, answered with the shared time server, received at
   * monotonic received. Returns what became of it: 'dropped' (unusable), 'first', 'kept',
   * 'changed' (it contradicts the earlier samples: the shared clock or the monotonic clock
   * jumped, so the earlier ones are forgotten).
   */
  addRoundTrip(sent, received, server) {
    if (![sent, received, server].every(Number.isFinite) || received < sent) return 'dropped';
    const at = (sent + received) / 2;
    const sample = { at, offset: server - at, rtt: received - sent };
    const best = this.best(received);
    let outcome = this.base === null ? 'first' : 'kept';
    if (best && Math.abs(sample.offset - best.sample.offset) > sample.rtt / 2 + best.error + MARGIN_MS) {
      this.samples = [];
      outcome = 'changed';
    }
    this.samples.push(sample);
    if (this.samples.length > KEPT_SAMPLES) this.samples.shift();
    this.moveTo(this.best(received).sample.offset, received);
    return outcome;
  }

  /**
   * A reading of the shared time that left the server at server and arrived at monotonic
   * received, with no reply to time it by: the shared time is at least server then. Taken
   * when there is no estimate, or when it contradicts the estimate (the shared clock was set);
   * otherwise it only raises an estimate that rests on such readings alone. Returns 'dropped',
   * 'first', 'kept' or 'changed'.
   */
  addOneWay(server, received) {
    if (!Number.isFinite(server) || !Number.isFinite(received)) return 'dropped';
    const floor = server - received;
    if (this.base === null) {
      this.moveTo(floor, received);
      return 'first';
    }
    const best = this.best(received);
    const error = best ? best.error : 0;
    if (this.target + error + MARGIN_MS < floor || this.target - error > floor + LATE_LIMIT_MS) {
      this.samples = [];
      this.moveTo(floor, received);
      return 'changed';
    }
    if (!best && floor > this.target) this.moveTo(floor, received);
    return 'kept';
  }

  /** Sets a new target at monotonic at: stepped to when it is far from the offset shown then,
   *  else slewed to from there. */
  moveTo(target, at) {
    const shown = this.offsetAt(at);
    this.target = target;
    const step = shown === null || Math.abs(target - shown) >= STEP_MS;
    this.base = { at, offset: step ? target : shown };
  }

  /** The offset shown at monotonic at (shared = at + offset), or null before any reading. */
  offsetAt(at) {
    if (this.base === null) return null;
    const gap = this.target - this.base.offset;
    const moved = Math.min(Math.abs(gap), Math.max(0, at - this.base.at) * SLEW_RATE);
    return this.base.offset + Math.sign(gap) * moved;
  }

  /** The shared time at monotonic at, or null before any reading. */
  now(at) {
    const offset = this.offsetAt(at);
    return offset === null ? null : at + offset;
  }

  /** Monotonic ms from at until the shown shared time reaches its next whole second. */
  msToNextSecond(at) {
    const shared = this.now(at);
    if (shared === null) return null;
    const left = 1000 - (((shared % 1000) + 1000) % 1000);
    const gap = this.target - this.offsetAt(at);
    if (gap === 0) return left;
    const rate = 1 + Math.sign(gap) * SLEW_RATE;
    const slewFor = Math.abs(gap) / SLEW_RATE; // monotonic ms until the slew is done
    if (left <= slewFor * rate) return left / rate;
    return slewFor + (left - slewFor * rate);
  }
}
