// A controller's polling, in a process of its own so that it keeps its rate whatever the
// load generator does: GET /api/v1/state at a rate per second on kept-alive connections,
// until the parent says "stop"; then it reports what was answered.
//   fork('stateLoad.mjs', [port, rate])
import http from 'node:http';
import { performance } from 'node:perf_hooks';

const [port, rate] = process.argv.slice(2).map(Number);
const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
const load = { sent: 0, answered: 0, failed: 0 };
const started = performance.now();
let owed = 0;

function get() {
  load.sent++;
  const request = http.get({ host: '127.0.0.1', port, path: '/api/v1/state', agent }, (response) => {
    response.resume();
    response.on('end', () => {
      if (response.statusCode === 200) load.answered++;
      else load.failed++;
    });
  });
  request.on('error', () => {
    load.failed++;
  });
}

const timer = setInterval(() => {
  for (owed += rate / 200; owed >= 1; owed--) get();
}, 5);

process.on('message', (message) => {
  if (message !== 'stop') return;
  clearInterval(timer);
  const seconds = (performance.now() - started) / 1000;
  process.send({ ...load, seconds, ratePerSecond: load.answered / seconds }, () => process.exit(0));
});
