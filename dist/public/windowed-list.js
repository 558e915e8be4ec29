// A long list that builds only the rows in view and a screenful either side. The rows above
// and below are one empty row each, as tall as they are (measured, or estimated until seen),
// so that the scroll bar stays true. Layout is read only when the list is rebuilt, scrolled or resized.

import { SizeObserver } from './size-observer.js';

const ESTIMATE_PX = 56;
const SPARE_SCREENS = 1;

/**
 * list: the element that holds the rows; scroller: the element that scrolls (list itself or
 * an ancestor). Returns { show(count, renderRow), scrollTo(index), refresh() }: show sets the
 * rows (renderRow(i) builds row i: an element, or an array of elements that go together) and
 * rebuilds what is in view; scrollTo brings row index into view, near the top.
 */
export function createWindowedList(list, scroller = list) {
  let count = 0;
  let renderRow = null;
  let heights = []; // measured heights, undefined until a row has been seen
  let built = { first: 0, last: 0 };
  let width = 0;
  let gap = null;
  let pending = false;

  const heightOf = (i) => (heights[i] === undefined ? estimate() : heights[i]);
  function estimate() {
    let sum = 0;
    let n = 0;
    for (const h of heights) {
      if (h !== undefined) {
        sum += h;
        n++;
      }
    }
    return n ? sum / n : ESTIMATE_PX;
  }
  const sumHeights = (from, to) => {
    let sum = 0;
    for (let i = from; i < to; i++) sum += heightOf(i);
    return sum;
  };

  /** The rows that the scroller shows now, and a screenful either side. */
  function wanted() {
    const listTop =
      scroller === list
        ? 0
        : list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    const view = scroller.clientHeight || window.innerHeight;
    const top = scroller.scrollTop - listTop - view * SPARE_SCREENS;
    const bottom = scroller.scrollTop - listTop + view * (1 + SPARE_SCREENS);
    let first = 0;
    let y = 0;
    while (first < count && y + heightOf(first) < top) y += heightOf(first++);
    let last = first;
    while (last < count && y < bottom) y += heightOf(last++);
    return { first, last };
  }

  /** An empty row that stands for height px of rows, or nothing for none. */
  function spacer(height) {
    if (height <= 0) return [];
    const li = document.createElement('li');
    li.setAttribute('aria-hidden', 'true');
    li.style.height = `${Math.max(0, height - gap)}px`; // the list's gap follows it
    return [li];
  }

  function build({ first, last }) {
    built = { first, last };
    if (gap === null) gap = parseFloat(getComputedStyle(list).rowGap) || 0;
    const rows = [];
    for (let i = first; i < last; i++) rows.push([].concat(renderRow(i)));
    list.textContent = '';
    list.append(...spacer(sumHeights(0, first)), ...[].concat(...rows), ...spacer(sumHeights(last, count)));
    if (!list.clientWidth) return; // not shown: nothing to measure yet
    rows.forEach((nodes, k) => {
      heights[first + k] = nodes.reduce((sum, node) => sum + node.offsetHeight + gap, 0);
    });
  }

  function refresh() {
    pending = false;
    if (!renderRow || !list.clientWidth) return;
    let stale = false;
    if (list.clientWidth !== width) {
      // shown at last, or a new width: measure afresh
      width = list.clientWidth;
      heights = [];
      stale = true;
    }
    const range = wanted();
    if (stale || range.first < built.first || range.last > built.last) build(range);
  }

  scroller.addEventListener(
    'scroll',
    () => {
      if (!pending) {
        pending = true;
        requestAnimationFrame(refresh);
      }
    },
    { passive: true },
  );
  const sizes = new SizeObserver(() => refresh());
  sizes.observe(scroller);
  // Shown at last: in the browsers of 2017, which have no IntersectionObserver, its size tells.
  if (typeof IntersectionObserver === 'function') new IntersectionObserver(() => refresh()).observe(list);
  else sizes.observe(list);

  return {
    show(n, render) {
      count = n;
      renderRow = render;
      heights.length = Math.min(heights.length, n);
      build(wanted());
    },
    scrollTo(index) {
      const listTop =
        scroller === list
          ? 0
          : list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      // The row before it shows whole above it: no row is cut in half at the top.
      scroller.scrollTop = Math.max(0, listTop + sumHeights(0, Math.max(0, index - 1)));
      refresh();
    },
    refresh,
  };
}

/** A short text that changes whenever a timing row's status or times do: what a list of
 *  rows needs to be rebuilt for, without comparing the rows whole on every tick. */
export function timesKey(rows) {
  const sec = (ms) => (ms === null || ms === undefined ? ms : Math.round(ms / 1000));
  return rows
    .map(
      (r) =>
        `${r.status} ${r.plannedStart} ${r.plannedEnd} ${sec(r.projectedStart)} ${sec(r.projectedEnd)} ${r.actualStart}`,
    )
    .join('|');
}
