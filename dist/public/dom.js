// Small DOM helpers shared by the components.

import { SizeObserver } from './size-observer.js';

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
  for (const child of [].concat(...children)) {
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

/** Sets el.dataset[key] only when it differs, so that an update leaves the DOM alone. */
export function setData(el, key, value) {
  if (el.dataset[key] !== value) el.dataset[key] = value;
}

/** Sends an action up to the app: el.dispatchEvent of a bubbling "action" event. */
export function emit(el, type, detail = {}) {
  el.dispatchEvent(new CustomEvent('action', { bubbles: true, detail: Object.assign({ type }, detail) }));
}

/** True while the user types in a field (shortcuts and updates keep off it). */
export function isTyping(target = document.activeElement) {
  if (!target) return false;
  const tag = target.tagName;
  return (
    tag === 'TEXTAREA' ||
    tag === 'SELECT' ||
    target.isContentEditable ||
    (tag === 'INPUT' && !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'file'].includes(target.type))
  );
}

/** Sets a field's value unless the user is editing it right now. */
export function setFieldValue(input, value) {
  if (document.activeElement === input) return;
  const v = value === null || value === undefined ? '' : String(value);
  if (input.value !== v) input.value = v;
}

/**
 * Keeps el's one line of text as large as fits box: its width, and its height less the outer
 * height of reserve (an element under the text, or null), at most max px. The sizes are read
 * when they change (a ResizeObserver), and the text's proportions once per shape of text, so
 * that a tick that only changes digits reads no layout. Returns fit(), to call after the text
 * changed.
 */
export function lineFitter(el, box, { max = 2000, fill = 0.96, reserve = null } = {}) {
  const proportions = new Map(); // shape of text -> its size at 100px
  let room = null;
  let fitted = '';

  function fit() {
    const shape = `${el.textContent.replace(/\d/g, '0')}|${el.className}`;
    if (!room || !el.textContent) return;
    const key = `${shape}|${room.width}x${room.height}`;
    if (key === fitted) return;
    fitted = key;
    if (room.width <= 0 || room.height <= 0) return;
    if (!proportions.has(shape)) {
      el.style.fontSize = '100px';
      proportions.set(shape, { width: el.scrollWidth || 1, height: el.offsetHeight || 1 });
    }
    const at100 = proportions.get(shape);
    const size = Math.min(max, (100 * room.width * fill) / at100.width, (100 * room.height * fill) / at100.height);
    el.style.fontSize = `${Math.max(8, Math.floor(size))}px`;
  }

  const observer = new SizeObserver(() => {
    let reserved = 0;
    if (reserve) {
      const style = getComputedStyle(reserve);
      reserved = reserve.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    }
    room = { width: box.clientWidth, height: box.clientHeight - reserved };
    fit();
  });
  observer.observe(box);
  if (reserve) observer.observe(reserve);
  return fit;
}

const shownProgress = new WeakMap();

/** Shows fraction (0..1) of a progress bar as wide as its track by sliding it along: a
 *  transform, which needs no layout. */
export function setProgress(bar, fraction) {
  const percent = ((Math.min(1, Math.max(0, fraction)) - 1) * 100).toFixed(2);
  if (shownProgress.get(bar) === percent) return;
  shownProgress.set(bar, percent);
  bar.style.transform = `translateX(${percent}%)`;
}

/** Keeps el's wrapped text at the largest font size at which it fits box. Searches anew when
 *  the text or the box's size changes (a ResizeObserver), never on a tick that changes neither.
 *  Returns fit(), to call after the text may have changed. */
export function blockFitter(el, box, { max = 600, min = 12 } = {}) {
  let room = null;
  let fitted = '';
  function fit() {
    if (!room) return;
    const key = `${el.textContent}|${room.width}x${room.height}`;
    if (key === fitted) return;
    fitted = key;
    if (!room.width || !room.height) return;
    let lo = min;
    let hi = max;
    while (hi - lo > 1) {
      const mid = Math.floor((lo + hi) / 2);
      el.style.fontSize = `${mid}px`;
      if (el.scrollWidth <= room.width && el.scrollHeight <= room.height) lo = mid;
      else hi = mid;
    }
    el.style.fontSize = `${lo}px`;
  }
  new SizeObserver(() => {
    room = { width: box.clientWidth, height: box.clientHeight };
    fit();
  }).observe(box);
  return fit;
}
