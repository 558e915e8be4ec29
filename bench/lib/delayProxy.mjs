// Loopback TCP proxies that hold every chunk for a fixed time in each direction, as a slow
// network link would. They run in a worker thread of their own, so that the bench's own work
// (driving browsers) does not add to the delay.
import net from 'node:net';
import { performance } from 'node:perf_hooks';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

/// One direction of a link: chunks leave in order, each delayMs after it arrived.
function delayedPipe(from, to, delayMs) {
  const queue = [];
  let timer = null;
  let ended = false;
  const flush = () => {
    timer = null;
    const now = performance.now();
    while (queue.length && queue[0].due <= now + 0.5) to.write(queue.shift().chunk);
    if (queue.length) timer = setTimeout(flush, queue[0].due - now);
    else if (ended) to.end();
  };
  from.on('data', (chunk) => {
    queue.push({ due: performance.now() + delayMs, chunk });
    if (timer === null) timer = setTimeout(flush, delayMs);
  });
  from.on('end', () => {
    ended = true;
    if (timer === null) flush();
  });
}

function startProxy(targetPort, delayMs) {
  const server = net.createServer((client) => {
    const upstream = net.connect(targetPort, '127.0.0.1');
    for (const s of [client, upstream]) {
      s.setNoDelay(true);
      s.on('error', () => {
        client.destroy();
        upstream.destroy();
      });
    }
    delayedPipe(client, upstream, delayMs);
    delayedPipe(upstream, client, delayMs);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

if (!isMainThread && workerData?.delayProxies) {
  const { targetPort, delays } = workerData.delayProxies;
  const ports = await Promise.all(delays.map((delay) => startProxy(targetPort, delay)));
  parentPort.postMessage(ports);
}

/// Starts one proxy per delay (ms each way) in front of 127.0.0.1:targetPort. Resolves to
/// { ports: [port per delay], stop() }.
export async function startDelayProxies(targetPort, delays) {
  const worker = new Worker(new URL(import.meta.url), { workerData: { delayProxies: { targetPort, delays } } });
  const ports = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  return { ports, stop: () => worker.terminate() };
}
