// Operator rights on the page: an operator link's code (or a typed key) taken out of the
// address bar and exchanged for a token of this page's own, kept in this browser and presented
// on the channel; what the server says this page may do.

const TOKEN_STORE = 'marvolt.operatorToken';
// Where an earlier version kept the key itself: presented once more, to be exchanged.
const KEY_STORE = 'marvolt.operatorKey';

/** What a page may do before the server has said: everything, as while no key is set. */
export function initialAccess() {
  return { operator: true, keySet: false, fixed: false, problem: null, osc: null };
}

/** Whether this page shows the operator's controls: an operator's page, not locked. */
export function canOperate(state) {
  return state.access.operator && !state.self.disableAdmin;
}

function readStored(storage, name) {
  try {
    return (storage && storage.getItem(name)) || null;
  } catch (_refused) {
    return null;
  }
}

function writeStored(storage, name, value) {
  if (!storage) return;
  try {
    if (value) storage.setItem(name, value);
    else storage.removeItem(name);
  } catch (_refused) {
    /* private modes */
  }
}

/** Keeps this page's token (null: forgets it); the key itself is never kept. Storage may
 *  refuse: then the page asks for a link again on its next visit. */
export function storeToken(token, storage = window.localStorage) {
  writeStored(storage, TOKEN_STORE, token);
  writeStored(storage, KEY_STORE, null);
}

/**
 * What this page presents to be an operator's, {key, code, token}, each null when missing: the
 * "key" or "code" of the address (both then removed from the address bar, so that the address
 * shown and shared carries neither), and the token kept from an earlier visit.
 */
export function takeCredentials({
  location = window.location,
  history = window.history,
  storage = window.localStorage,
} = {}) {
  const url = new URL(location.href);
  const taken = {};
  for (const name of ['key', 'code']) {
    if (!url.searchParams.has(name)) continue;
    taken[name] = url.searchParams.get(name) || null;
    url.searchParams.delete(name);
  }
  if (Object.keys(taken).length) history.replaceState(history.state, '', `${url.pathname}${url.search}${url.hash}`);
  return {
    key: 'key' in taken ? taken.key : readStored(storage, KEY_STORE),
    code: taken.code === undefined ? null : taken.code,
    token: readStored(storage, TOKEN_STORE),
  };
}

/** The channel address presenting credentials (none: as it is). */
export function channelUrlWith(url, credentials) {
  const query = new URLSearchParams();
  for (const name of ['token', 'code', 'key']) if (credentials && credentials[name]) query.set(name, credentials[name]);
  const text = query.toString();
  return text ? `${url}?${text}` : url;
}

/** The headers that carry this page's rights to the control API (none without any). */
export function operatorHeaders(credentials) {
  const secret = credentials && (credentials.token || credentials.key);
  return secret ? { Authorization: `Bearer ${secret}` } : {};
}

/** The operator link for a page address: it carries a code that counts for a few minutes. */
export function operatorLink(address, code) {
  return `${address}?code=${encodeURIComponent(code)}`;
}

/** The link's code kept in state.linkCode while it is fresh at monotonic time now, else null. */
export function currentLinkCode(linkCode, now) {
  return linkCode && now < linkCode.freshUntil ? linkCode.code : null;
}

/** The code of a "link-code" event received at monotonic time now, as kept: {code, freshUntil},
 *  fresh until a minute before it stops counting (a quarter of its life, when that is shorter),
 *  so that a link scanned from the screen still works. Null for anything else. */
export function linkCodeEvent(data, now) {
  if (!data || typeof data.code !== 'string' || !Number.isFinite(data.expiresInMs)) return null;
  const life = Math.max(0, data.expiresInMs);
  return { code: data.code, freshUntil: now + Math.max(life - 60000, life * 0.75) };
}

/** Whether the page was opened on the server's own computer (only there can a key be chosen). */
export function isLoopbackHost(hostname) {
  return (
    hostname === 'localhost' || hostname === '[::1]' || hostname === '::1' || /^127\.\d+\.\d+\.\d+$/.test(hostname)
  );
}

const NOTICES = {
  'wrong-key': 'Wrong operator key: this page only shows the time. Ask the crew for the operator link.',
  expired:
    'This operator link has expired, or the operator key has changed: this page only shows the time. Ask the crew for a new operator link.',
  'too-many':
    'Too many wrong operator keys from this device: this page only shows the time for now, and tries its key again by itself in a minute.',
};

/** The notice for a viewer who asked for the operator's controls. */
export const VIEWER_NOTICE =
  'This display was opened through the viewer link: it shows the time and changes nothing. The operator controls need the operator link.';

/** Why a page with access has no operator controls, when asked for them: its key's problem
 *  (a notice that closed may be asked for again), else that it is a viewer's page. */
export function viewerNotice(access) {
  return (access && NOTICES[access.problem]) || VIEWER_NOTICE;
}

/**
 * The page's part of the state after "access" or "operator-key": access, what the page presents
 * from now on (credentials), and the notice to show.
 */
export function accessEvent(state, event, data) {
  if (!data || typeof data !== 'object') return {};
  if (event === 'access') {
    const osc = data.osc;
    const access = {
      operator: data.operator === true,
      keySet: data.keySet === true,
      fixed: data.fixed === true,
      problem: data.problem === undefined ? null : data.problem,
      // What show control needs for OSC: told to operators alone, while a key is set.
      osc:
        osc && typeof osc === 'object' && Number.isInteger(osc.port) && typeof osc.key === 'string'
          ? { port: osc.port, key: osc.key }
          : null,
    };
    const next = { access };
    const had = state.credentials || { key: null, code: null, token: null };
    // A token stands for the key and the code from now on.
    if (typeof data.token === 'string' && data.token) next.credentials = { key: null, code: null, token: data.token };
    else if (access.problem === 'wrong-key')
      next.credentials = Object.assign({}, had, { key: null }); // it will never count
    else if (access.problem === 'expired') next.credentials = Object.assign({}, had, { code: null, token: null });
    if (NOTICES[access.problem]) next.accessNotice = NOTICES[access.problem];
    else if (access.operator) next.accessNotice = null;
    return next;
  }
  if (event === 'operator-key') {
    if (typeof data.error === 'string') return { keyChange: { error: data.error } };
    if (data.keySet === true) return { keyChange: { saved: true } };
    if (data.keySet === false)
      return { credentials: { key: null, code: null, token: null }, keyChange: { removed: true } };
  }
  return {};
}
