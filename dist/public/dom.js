// Small DOM helpers shared by the components.

/** Creates an element: h('button', {class: 'x', onclick}, 'text', child). */
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else if (key === 'class') el.className = value;
    else if (key === 'dataset') Object.assign(el.dataset, value);
    else if (key in el && typeof value !== 'string') el[key] = value;
    else el.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : String(child));
  }
  return el;
}

/** Sets the text only when it differs, so that an update leaves the DOM alone. */
export function setText(el, value) {
  const textValue = value === null || value === undefined ? '' : String(value);
  if (el.textContent !== textValue) el.textContent = textValue;
}

export function setHidden(el, hidden) {
  if (el.hidden !== Boolean(hidden)) el.hidden = Boolean(hidden);
}

export function setAttr(el, name, value) {
  if (value === null || value === undefined || value === false) {
    if (el.hasAttribute(name)) el.removeAttribute(name);
  } else if (el.getAttribute(name) !== String(value)) {
    el.setAttribute(name, value === true ? '' : value);
  }
}

/** Sends an action up to the app: el.dispatchEvent of a bubbling "action" event. */
export function emit(el, type, detail = {}) {
  el.dispatchEvent(new CustomEvent('action', { bubbles: true, detail: { type, ...detail } }));
}

/** True while the user types in a field (shortcuts and updates keep off it). */
export function isTyping(target = document.activeElement) {
  if (!target) return false;
  const tag = target.tagName;
  return tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable
    || (tag === 'INPUT' && !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'file'].includes(target.type));
}

/** Sets a field's value unless the user is editing it right now. */
export function setFieldValue(input, value) {
  if (document.activeElement === input) return;
  const v = value === null || value === undefined ? '' : String(value);
  if (input.value !== v) input.value = v;
}

/** Scales el's font so that its one line fills box (its width, and its height less reserve
 *  px), at most max px. Measures once per text shape and space. */
export function fitLine(el, box, { max = 2000, fill = 0.96, reserve = 0 } = {}) {
  const shape = el.textContent.replace(/\d/g, '0');
  const room = box.clientHeight - reserve;
  const key = `${shape}|${el.className}|${box.clientWidth}x${room}`;
  if (el.dataset.fit === key) return;
  el.dataset.fit = key;
  if (!box.clientWidth || room <= 0 || !shape) return;
  el.style.fontSize = '100px';
  const width = el.scrollWidth || 1;
  const height = el.offsetHeight || 1;
  const size = Math.min(max, (100 * box.clientWidth * fill) / width, (100 * room * fill) / height);
  el.style.fontSize = `${Math.max(8, Math.floor(size))}px`;
}

/** Finds the largest font size at which el's wrapped text fits box. */
export function fitBlock(el, box, { max = 600, min = 12 } = {}) {
  const key = `${el.textContent}|${box.clientWidth}x${box.clientHeight}`;
  if (el.dataset.fit === key) return;
  el.dataset.fit = key;
  if (!box.clientWidth || !box.clientHeight) return;
  let lo = min;
  let hi = max;
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    el.style.fontSize = `${mid}px`;
    if (el.scrollWidth <= box.clientWidth && el.scrollHeight <= box.clientHeight) lo = mid;
    else hi = mid;
  }
  el.style.fontSize = `${lo}px`;
}
