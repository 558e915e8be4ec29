// Values this page has sent and the server has not confirmed yet. Until the server's value
// equals the one sent (or PENDING_MS pass without it), the sent value is shown, so that a
// control does not jump back while its change is on the way.
export const PENDING_MS = 3000;

export function pendingValues(now = () => Date.now()) {
  const pending = new Map(); // key -> {value, at}
  return {
    sent(key, value) {
      pending.set(key, { value, at: now() });
    },
    /// The value to show for key: the one sent while it waits, else the server's.
    shown(key, serverValue) {
      const p = pending.get(key);
      if (p && (p.value === serverValue || now() - p.at > PENDING_MS)) pending.delete(key);
      return pending.has(key) ? pending.get(key).value : serverValue;
    },
  };
}
