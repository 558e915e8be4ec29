// How late the show runs, read alike on every screen: the running item's start against its
// planned start (by cue its actual start, on the clock its start moved by the offset); after
// the last item, the end against the planned end. Counted in whole seconds, then in whole
// minutes toward zero: within a minute either way the show is on time.

/** The reading of ms late (below zero: early): {ms, minutes, status, ended}; status is
 *  "onTime", "late" or "early", minutes the whole minutes either way. */
export function readLateness(ms, ended = false) {
  const minutes = Math.floor(Math.round(Math.abs(ms) / 1000) / 60);
  const status = minutes === 0 ? 'onTime' : ms > 0 ? 'late' : 'early';
  return { ms: Math.round(ms) || 0, minutes, status, ended };
}

/** The reading of a timing state (timing.js), or null when there is nothing to say. */
export function latenessOf(timing) {
  if (!timing || timing.lateMs === null || timing.lateMs === undefined) return null;
  return readLateness(timing.lateMs, timing.phase === 'ended');
}
