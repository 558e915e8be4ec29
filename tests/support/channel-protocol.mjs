// Shared steps of the channel protocol for tests: opening displays and registering them.
import assert from 'node:assert/strict';

import { connectChannel } from './channel-client.mjs';

/** The server's written time text. */
export const timeTextPattern = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00$/;

/** The keys of an exported client record, in order. */
export const recordKeys = ['id', 'ip', 'name', 'showClock', 'backstageMode', 'disableAdmin', 'disconnected'];

/** The keys of the settings map, in order. */
export const settingsKeys = [
  'ignoreDisconnectAfter',
  'timeOffset',
  'schedule',
  'scheduleOffset',
  'warnTime',
  'version',
];

/** Milliseconds since the epoch of a server time text. */
export function timeOf(text) {
  return Date.parse(text.replace('+00:00', 'Z'));
}

/** A channel connection to server (host: '127.0.0.1' or '::1'). */
export function openDisplay(server, { host = '127.0.0.1', ...options } = {}) {
  const address = host.includes(':') ? `[${host}]` : host;
  return connectChannel(`ws://${address}:${server.port}/marvolt`, options);
}

/**
 * Sends init with data and takes the five replies of a registration, checking their order.
 * Resolves to the record's exported form.
 */
export async function register(display, data = {}) {
  display.send('init', data);
  const replies = await display.next(5);
  assert.deepEqual(
    replies.map((m) => m.event),
    ['time-sync', 'client-settings', 'config', 'clients', 'ipaddresses'],
  );
  return replies[1].data;
}

/** Opens a display and registers it; resolves to { display, record }. */
export async function openRegistered(server, data = {}, options = {}) {
  const display = await openDisplay(server, options);
  const record = await register(display, data);
  return { display, record };
}

/** The record with id in a "clients" list. */
export function recordIn(clients, id) {
  return clients.find((record) => record.id === id);
}

/**
 * Asserts that server still runs and has reported nothing on standard error (a sanitizer
 * build reports there), after a moment for the closes just made to be handled.
 */
export async function assertServerHealthy(server) {
  await new Promise((resolve) => setTimeout(resolve, 100));
  const display = await openDisplay(server);
  display.send('init');
  await display.next(3);
  await display.close();
  assert.equal(server.process.exitCode, null, server.stderr);
  assert.equal(server.process.signalCode, null, server.stderr);
  assert.equal(server.stderr, '');
}
