// All displays of one run. Sockets are read first; the messages that arrived are inflated and
// handed to the current listener once per turn of the event loop (setImmediate), or, while
// held, only when the listener's frame count says a round may be complete.
import { performance } from 'node:perf_hooks';
import { Display } from './Display.mjs';

export class DisplayPool {
  constructor() {
    this.displays = [];
    this.pending = new Set();
    this.drainScheduled = false;
    this.listener = null; // { onFrame?(display, t), onMessage(display, t, text) }
    this.held = false;
    this.lastArrival = 0;
  }

  async open(port, count, offerCompression, concurrency = 50) {
    let next = 0;
    const worker = async () => {
      while (next < count) {
        const display = new Display(next++, (d) => this.arrived(d));
        await display.connect(port, offerCompression);
        this.displays[display.index] = display;
      }
    };
    await Promise.all(Array.from({ length: concurrency }, worker));
  }

  arrived(display) {
    this.lastArrival = performance.now();
    this.pending.add(display);
    this.listener?.onFrame?.(display, display.inbox[display.inbox.length - 1].t);
    if (!this.held) this.scheduleDrain();
  }

  scheduleDrain() {
    if (this.drainScheduled) return;
    this.drainScheduled = true;
    setImmediate(() => {
      this.drainScheduled = false;
      this.drain();
    });
  }

  drain() {
    const displays = [...this.pending];
    this.pending.clear();
    for (const d of displays) {
      for (const m of d.takeMessages()) this.listener?.onMessage(d, m.t, m.text);
    }
  }

  hold() {
    this.held = true;
  }

  release() {
    this.held = false;
    this.drain();
  }

  /// Milliseconds since the last message arrived.
  quietFor() {
    return performance.now() - this.lastArrival;
  }

  /// Resolves once no message has arrived for quietMs and everything is handed out.
  async quiet(quietMs, limitMs) {
    const start = performance.now();
    for (;;) {
      this.drain();
      const idle = this.quietFor();
      if (idle >= quietMs || performance.now() - start > limitMs) return idle >= quietMs;
      await new Promise((r) => setTimeout(r, Math.max(1, quietMs - idle)));
    }
  }

  closeAll() {
    for (const d of this.displays) d?.close();
  }
}
