// The operator key on the page: taken from the operator link (and out of the address bar),
// kept in this browser, presented on the channel; what the server says this page may do.

const KEY_STORE = 'marvolt.operatorKey';

/** What a page may do before the server has said: everything, as while no key is set. */
export function initialAccess() {
  return { operator: true, keySet: false, fixed: false, problem: null, osc: null };
}

/** Whether this page shows the operator's controls: an operator's page, not locked. */
export function canOperate(state) {
  return state.access.operator && !state.self.disableAdmin;
}

function readStored(storage) {
  try {
    return storage?.getItem(KEY_STORE) || null;
  } catch {
    return null;
  }
}

/** Keeps key in storage, or with null forgets it. Storage may refuse: then it is forgotten. */
export function storeOperatorKey(key, storage = globalThis.localStorage) {
  try {
    if (key) storage?.setItem(KEY_STORE, key);
    else storage?.removeItem(KEY_STORE);
  } catch {
    /* private modes */
  }
}

/**
 * The key of this page: the one in the address's "key" parameter (which is then kept and
 * removed from the address bar, so that the address shown and shared does not carry it),
 * else the one kept from an earlier visit, else null.
 */
export function takeOperatorKey({
  location = globalThis.location,
  history = globalThis.history,
  storage = globalThis.localStorage,
} = {}) {
  const url = new URL(location.href);
  if (!url.searchParams.has('key')) return readStored(storage);
  const key = url.searchParams.get('key');
  url.searchParams.delete('key');
  history.replaceState(history.state, '', `${url.pathname}${url.search}${url.hash}`);
  storeOperatorKey(key || null, storage);
  return key || null;
}

/** The channel address presenting key (none: as it is). */
export function channelUrlWithKey(url, key) {
  return key ? `${url}?key=${encodeURIComponent(key)}` : url;
}

/** The headers that carry key to the control API (none without one). */
export function operatorHeaders(key) {
  return key ? { Authorization: `Bearer ${key}` } : {};
}

/** The operator link for a page address. */
export function operatorLink(address, key) {
  return `${address}?key=${encodeURIComponent(key)}`;
}

/** Whether the page was opened on the server's own computer (only there can a key be chosen). */
export function isLoopbackHost(hostname) {
  return (
    hostname === 'localhost' || hostname === '[::1]' || hostname === '::1' || /^127\.\d+\.\d+\.\d+$/.test(hostname)
  );
}

const NOTICES = {
  'wrong-key': 'Wrong operator key: this page only shows the time. Ask the crew for the operator link.',
  'too-many':
    'Too many wrong operator keys from this device: this page only shows the time for now, and tries its key again by itself in a minute.',
};

/** The notice for a viewer who asked for the operator's controls. */
export const VIEWER_NOTICE =
  'This display was opened through the viewer link: it shows the time and changes nothing. The operator controls need the operator link.';

/** Why a page with access has no operator controls, when asked for them: its key's problem
 *  (a notice that closed may be asked for again), else that it is a viewer's page. */
export function viewerNotice(access) {
  return NOTICES[access?.problem] ?? VIEWER_NOTICE;
}

/**
 * The page's part of the state after "access" or "operator-key": access, the key it keeps
 * (pending: the key this page just asked to be set), and the notice to show.
 */
export function accessEvent(_state, event, data, pending = null) {
  if (!data || typeof data !== 'object') return {};
  if (event === 'access') {
    const osc = data.osc;
    const access = {
      operator: data.operator === true,
      keySet: data.keySet === true,
      fixed: data.fixed === true,
      problem: data.problem ?? null,
      // What show control needs for OSC: told to operators alone, while a key is set.
      osc:
        osc && typeof osc === 'object' && Number.isInteger(osc.port) && typeof osc.key === 'string'
          ? { port: osc.port, key: osc.key }
          : null,
    };
    const next = { access };
    if (access.problem === 'wrong-key') next.operatorKey = null; // it will never count
    if (NOTICES[access.problem]) next.accessNotice = NOTICES[access.problem];
    else if (access.operator) next.accessNotice = null;
    return next;
  }
  if (event === 'operator-key') {
    if (typeof data.error === 'string') return { keyChange: { error: data.error } };
    if (data.keySet === true) return { operatorKey: pending, keyChange: { saved: true } };
    if (data.keySet === false) return { operatorKey: null, keyChange: { removed: true } };
  }
  return {};
}
