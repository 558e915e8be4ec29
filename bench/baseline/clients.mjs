// Client records and the client list, kept in registration order.
import { randomInt } from 'node:crypto';
import { timeText } from './time.mjs';

const ID_CHARS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';
const SETTINGS = ['name', 'showClock', 'backstageMode', 'disableAdmin'];

export class Client {
  constructor(socket) {
    this.id = Array.from({ length: 13 }, () => ID_CHARS[randomInt(ID_CHARS.length)]).join('');
    this.name = this.id;
    this.showClock = false;
    this.backstageMode = false;
    this.disableAdmin = false;
    this.disconnected = null;
    this.setConnected(socket);
  }

  setConnected(socket) {
    this.socket = socket;
    this.socketId = socket.id;
    this.ip = socket.ip;
    this.disconnected = null;
  }

  setDisconnected() {
    this.disconnected = new Date();
  }

  merge(data) {
    let changed = false;
    for (const key of SETTINGS) {
      const value = data[key];
      if (value !== undefined && value !== null && JSON.stringify(value) !== JSON.stringify(this[key])) {
        this[key] = value;
        changed = true;
      }
    }
    return changed;
  }

  toDict() {
    return {
      id: this.id,
      ip: this.ip,
      name: this.name,
      showClock: this.showClock,
      backstageMode: this.backstageMode,
      disableAdmin: this.disableAdmin,
      disconnected: this.disconnected === null ? null : timeText(this.disconnected),
    };
  }
}

export class ClientList {
  constructor() {
    this.clients = [];
  }

  createClient(socket) {
    const client = new Client(socket);
    this.clients.push(client);
    return client;
  }

  clientConnect(id, socket) {
    const client = this.clients.find((c) => c.id === id);
    if (!client || client.ip !== socket.ip) return null;
    client.setConnected(socket);
    return client;
  }

  getClientBySocketId(socketId) {
    return this.clients.find((c) => c.socketId === socketId) ?? null;
  }

  exportClients() {
    return this.clients.map((c) => c.toDict());
  }
}
