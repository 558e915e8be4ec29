// The comparison server: the channel as a typical implementer writes it on Node.js and `ws`,
// limited to what the benchmark drives (init, schedule_update, force_time_sync, close).
// Default `ws` compression, one JSON.stringify per broadcast, the settings file rewritten
// synchronously on every change.
//
//   node bench/baseline/server.mjs --port 2360 --config /tmp/bench.conf [--stringify per-recipient] [--no-init-lists]
import http from 'node:http';
import os from 'node:os';
import { randomUUID } from 'node:crypto';
import { WebSocketServer } from 'ws';
import { ClientList } from './clients.mjs';
import { Settings } from './settings.mjs';
import { timeText } from './time.mjs';

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const port = Number(option('port', '2359'));
const settings = new Settings(option('config', 'marvolt.conf'));
const stringifyOnce = option('stringify', 'once') === 'once';
// Bench only: init sends no list to the others, for measuring the rounds where the
// registration storm cannot finish on the machine (1000 displays without compression).
const initLists = !process.argv.includes('--no-init-lists');
const clientList = new ClientList();

function sharedTime() {
  return new Date(Date.now() + Number(settings.get('timeOffset') ?? 0));
}

function ipAddresses() {
  const out = [];
  for (const list of Object.values(os.networkInterfaces())) {
    for (const a of list ?? []) {
      if (a.family === 'IPv4' && a.address !== '127.0.0.1') out.push(a.address);
    }
  }
  return out;
}

function encode(event, data) {
  return JSON.stringify({ event, data });
}

function sendMessage(conn, event, data, text) {
  if (conn.ws.readyState !== conn.ws.OPEN) {
    const client = clientList.getClientBySocketId(conn.id);
    if (client) client.setDisconnected();
    return;
  }
  conn.ws.send(text ?? encode(event, data));
}

function sendToClient(client, event, data, text) {
  if (client.disconnected === null) sendMessage(client.socket, event, data, text);
}

function sendToAll(event, data) {
  const text = stringifyOnce ? encode(event, data) : undefined;
  for (const client of clientList.clients) sendToClient(client, event, data, text);
}

function sendToOthers(conn, event, data) {
  const text = stringifyOnce ? encode(event, data) : undefined;
  for (const client of clientList.clients) {
    if (client.socketId !== conn.id) sendToClient(client, event, data, text);
  }
}

function sendTimeSync() {
  for (const client of clientList.clients) {
    sendToClient(client, 'time-sync', timeText(sharedTime()));
  }
}

function isEmpty(data) {
  if (data === null || data === undefined || data === false || data === 0 || data === '') return true;
  if (Array.isArray(data)) return data.length === 0;
  return typeof data === 'object' && Object.keys(data).length === 0;
}

const handlers = {
  event_init(conn, data) {
    sendMessage(conn, 'time-sync', timeText(sharedTime()));
    if (!isEmpty(data)) {
      const fields = typeof data === 'object' && !Array.isArray(data) ? data : {};
      let client = null;
      if (fields.id !== undefined && fields.id !== null) client = clientList.clientConnect(fields.id, conn);
      if (!client) client = clientList.createClient(conn);
      client.merge(fields);
      sendMessage(conn, 'client-settings', client.toDict());
    }
    sendMessage(conn, 'config', settings.get());
    if (initLists) sendToAll('clients', clientList.exportClients());
    sendMessage(conn, 'ipaddresses', ipAddresses());
  },
  event_schedule_update(conn, data) {
    settings.set('schedule', data);
    sendToOthers(conn, 'schedule', data);
  },
  event_force_time_sync() {
    sendTimeSync();
  },
};

const server = http.createServer((_req, res) => {
  res.writeHead(404);
  res.end();
});
const wss = new WebSocketServer({ server, path: '/marvolt', perMessageDeflate: true });

wss.on('connection', (ws, req) => {
  // IPv4 peers in the plain dotted form, so both servers send records of one size.
  const ip = req.socket.remoteAddress.replace(/^::ffff:/, '');
  const conn = { id: randomUUID(), ip, ws };
  ws.on('message', (raw, isBinary) => {
    if (isBinary) return;
    let message;
    try {
      message = JSON.parse(raw.toString());
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null || typeof message.event !== 'string') return;
    const handler = handlers[`event_${message.event.replaceAll('-', '_')}`];
    if (!handler) return;
    handler(conn, 'data' in message ? message.data : []);
  });
  ws.on('close', () => {
    const client = clientList.getClientBySocketId(conn.id);
    if (client) client.setDisconnected();
    sendToOthers(conn, 'clients', clientList.exportClients());
  });
});

setInterval(sendTimeSync, 60000);
server.listen(port);
