// Feeds the clock estimator with round trips to the server's time address: a round of a few
// requests at start, every half minute or so, and whenever asked (the page became visible, the
// channel reconnected, the shared clock was set).

const TIME_PATH = '/api/v1/time';
const SAMPLES_PER_ROUND = 5;
const SAMPLE_GAP_MS = 100;
const ROUND_EVERY_MS = 30000;
const REQUEST_TIMEOUT_MS = 3000;

/**
 * Starts sampling into clock (a ClockEstimator). onChange(outcome) runs after every sample
 * that moved the estimate. Returns { soon() }: a round as soon as the current one is over.
 */
export function startClockSampling({
  clock,
  onChange,
  monotonic = () => performance.now(),
  timers = window,
  fetchImpl = window.fetch,
}) {
  let running = false;
  let again = false;
  let timer = null;

  async function sampleOnce() {
    // Browsers of 2017 cannot abort a request: there a late answer is waited for.
    const abort = typeof AbortController === 'function' ? new AbortController() : null;
    const timeout = abort && timers.setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
    try {
      const sent = monotonic();
      const response = await fetchImpl(TIME_PATH, { cache: 'no-store', signal: abort ? abort.signal : undefined });
      const text = await response.text();
      const received = monotonic();
      if (!response.ok) return;
      const outcome = clock.addRoundTrip(sent, received, JSON.parse(text).now);
      if (outcome !== 'dropped') onChange(outcome);
    } catch (_lost) {
      // offline or an unreadable answer: this sample is lost, the next one may do
    } finally {
      timers.clearTimeout(timeout);
    }
  }

  async function round() {
    timers.clearTimeout(timer);
    running = true;
    for (let i = 0; i < SAMPLES_PER_ROUND; i++) {
      if (i) await new Promise((resolve) => timers.setTimeout(resolve, SAMPLE_GAP_MS));
      await sampleOnce();
    }
    running = false;
    // The browser keeps a timing entry for every request it made: a display runs for days.
    if (performance.clearResourceTimings) performance.clearResourceTimings();
    if (again) {
      again = false;
      round();
      return;
    }
    // A little spread, so that displays started together do not ask together for ever.
    timer = timers.setTimeout(round, ROUND_EVERY_MS * (0.9 + 0.2 * Math.random()));
  }

  round();
  return {
    soon() {
      if (running) again = true;
      else round();
    },
  };
}
