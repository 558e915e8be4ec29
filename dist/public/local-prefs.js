// What this browser keeps between visits: the display's id, proof and settings, the local
// choices of this screen, and the items an operator removed here (removed-items.js). Storage
// may be missing or refuse writes (private modes): then the page just forgets.

const DISPLAY_KEY = 'marvolt.display';
const LOCAL_KEY = 'marvolt.local';
const REMOVED_KEY = 'marvolt.removed';

// Node.js, where the page's pure modules are tested, has none.
const storage = () => (typeof localStorage === 'undefined' ? null : localStorage);

function read(key) {
  try {
    const store = storage();
    const text = store ? store.getItem(key) : null;
    return text ? JSON.parse(text) : null;
  } catch (_unreadable) {
    return null;
  }
}

function write(key, value) {
  try {
    const store = storage();
    if (store) store.setItem(key, JSON.stringify(value));
  } catch (_refused) {
    /* storage full or refused */
  }
}

/** 128 random bits as URL-safe base64: the proof that this browser is the display it was. */
export function newProof(random = crypto) {
  const bytes = random.getRandomValues(new Uint8Array(16));
  return btoa(String.fromCharCode(...bytes))
    .replace(/\+/g, '-')
    .replace(/\//g, '_')
    .replace(/=+$/, '');
}

/** The settings from the last "client-settings", with this display's proof (made and kept
 *  on its first visit): {} at first. */
export function loadDisplay() {
  const kept = read(DISPLAY_KEY) || {};
  if (typeof kept.proof === 'string' && kept.proof.length >= 16) return kept;
  const made = Object.assign({}, kept, { proof: newProof() });
  write(DISPLAY_KEY, made);
  return made;
}

export function saveDisplay(self) {
  write(DISPLAY_KEY, {
    id: self.id,
    proof: self.proof,
    name: self.name,
    showClock: self.showClock,
    backstageMode: self.backstageMode,
    disableAdmin: self.disableAdmin,
  });
}

/** This screen's own choices: a chime at zero, a mirrored picture, the language of its texts
 *  and a 12-hour clock (null: not chosen here). */
export function loadLocal() {
  const kept = read(LOCAL_KEY) || {};
  return {
    chime: kept.chime === true,
    mirror: kept.mirror === true,
    language: typeof kept.language === 'string' ? kept.language : null,
    hour12: typeof kept.hour12 === 'boolean' ? kept.hour12 : null,
  };
}

export function saveLocal(local) {
  write(LOCAL_KEY, { chime: local.chime, mirror: local.mirror, language: local.language, hour12: local.hour12 });
}

/** The removals kept for Undo, as stored (removed-items.js reads them), or null. */
export function loadRemovals() {
  return read(REMOVED_KEY);
}

export function saveRemovals(removals) {
  write(REMOVED_KEY, removals);
}
