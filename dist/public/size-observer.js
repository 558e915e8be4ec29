// ResizeObserver where the browser has it; in the browsers of 2017, which have none, a stand-in
// that compares the observed elements' sizes on every resize of the window and twice a second.
// Either calls back soon after observe() and whenever an element's size changed.

const POLL_MS = 500;

class PollingSizeObserver {
  constructor(callback) {
    this.callback = callback;
    this.sizes = new Map(); // element -> "width x height" when last seen
    this.check = this.check.bind(this);
  }

  observe(element) {
    if (this.sizes.size === 0) {
      window.addEventListener('resize', this.check);
      setInterval(this.check, POLL_MS);
    }
    this.sizes.set(element, null);
    requestAnimationFrame(this.check);
  }

  check() {
    let changed = false;
    for (const [element, last] of this.sizes) {
      const size = `${element.offsetWidth}x${element.offsetHeight}`;
      if (size !== last) {
        this.sizes.set(element, size);
        changed = true;
      }
    }
    if (changed) this.callback();
  }
}

export const SizeObserver = typeof ResizeObserver === 'function' ? ResizeObserver : PollingSizeObserver;
