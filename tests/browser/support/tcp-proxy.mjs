// A loopback TCP proxy that a test can cut, to drop a page's connections without stopping the
// server behind it, and that can hold every chunk for a while each way, as a slow link would.
import net from 'node:net';

/** Sends what arrives on from to to, each chunk delayMs after it arrived, in order. */
function pipeLate(from, to, delayMs) {
  const queue = [];
  let ended = false;
  const flush = () => {
    const now = performance.now();
    while (queue.length && queue[0].due <= now) to.write(queue.shift().chunk);
    if (queue.length) setTimeout(flush, queue[0].due - now);
    else if (ended) to.end();
  };
  from.on('data', (chunk) => {
    queue.push({ due: performance.now() + delayMs, chunk });
    if (queue.length === 1) setTimeout(flush, delayMs);
  });
  from.on('end', () => {
    ended = true;
    if (!queue.length) to.end();
  });
}

export async function startProxy(targetPort, { delayMs = 0 } = {}) {
  const sockets = new Set();
  const server = net.createServer((client) => {
    const upstream = net.connect(targetPort, '127.0.0.1');
    for (const s of [client, upstream]) {
      sockets.add(s);
      s.on('close', () => sockets.delete(s));
      s.on('error', () => {});
    }
    if (delayMs > 0) {
      for (const s of [client, upstream]) s.setNoDelay(true);
      pipeLate(client, upstream, delayMs);
      pipeLate(upstream, client, delayMs);
    } else {
      client.pipe(upstream);
      upstream.pipe(client);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    get connections() {
      return sockets.size;
    },
    /** Destroys every open connection; new ones are still accepted. */
    cut() {
      for (const s of sockets) s.destroy();
    },
    close() {
      this.cut();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
