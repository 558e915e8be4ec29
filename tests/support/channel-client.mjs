// A small channel client over `ws` for tests: offers permessage-deflate, keeps every received
// message in order and lets a test wait for the next ones.
import WebSocket from 'ws';

export class ChannelClient {
  /** Use connectChannel. */
  constructor(socket) {
    this.socket = socket;
    /** Every message received, decoded, in order of arrival. */
    this.messages = [];
    this.cursor = 0;
    this.waiters = [];
    this.closed = new Promise((resolve) => {
      socket.on('close', (code, reason) => {
        this.isClosed = true;
        resolve({ code, reason: reason.toString() });
        this.wake();
      });
    });
    socket.on('message', (data, isBinary) => {
      const text = data.toString();
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        message = { unparsed: text, isBinary };
      }
      this.messages.push(message);
      this.wake();
    });
    socket.on('error', () => {});
  }

  /** The names of the negotiated extensions ("" when none). */
  get extensions() {
    return this.socket.extensions;
  }

  /** The server's Sec-WebSocket-Extensions answer, parameters included ("" when none). */
  get extensionsAnswer() {
    return this.handshakeHeaders?.['sec-websocket-extensions'] ?? '';
  }

  /** Sends one envelope {event, data}; data left out when undefined. */
  send(event, data) {
    const envelope = data === undefined ? { event } : { event, data };
    this.socket.send(JSON.stringify(envelope));
  }

  /** Sends a text (or with binary: true, a binary) message as it is. */
  sendRaw(text, { binary = false } = {}) {
    this.socket.send(text, { binary });
  }

  wake() {
    const waiting = this.waiters;
    this.waiters = [];
    for (const check of waiting) check();
  }

  /** The next count messages after those already taken; rejects after timeoutMs. */
  next(count = 1, { timeoutMs = 5000 } = {}) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        reject(
          new Error(
            `waited for ${count} message(s), got ${this.messages.length - this.cursor}: ` +
              JSON.stringify(this.messages.slice(this.cursor)),
          ),
        );
      }, timeoutMs);
      const check = () => {
        if (this.messages.length - this.cursor >= count) {
          clearTimeout(timer);
          const taken = this.messages.slice(this.cursor, this.cursor + count);
          this.cursor += count;
          resolve(taken);
        } else if (this.isClosed) {
          clearTimeout(timer);
          reject(
            new Error(
              `closed while waiting for ${count} message(s); got ${JSON.stringify(this.messages.slice(this.cursor))}`,
            ),
          );
        } else {
          this.waiters.push(check);
        }
      };
      check();
    });
  }

  /** The events of the next count messages. */
  async nextEvents(count, options) {
    return (await this.next(count, options)).map((message) => message.event);
  }

  /** The messages up to and including the next one of event (taking them). */
  async until(event, options) {
    const taken = [];
    do {
      taken.push(...(await this.next(1, options)));
    } while (taken[taken.length - 1].event !== event);
    return taken;
  }

  /** Waits quietMs and gives the messages that arrived meanwhile (taking them). */
  async drain(quietMs = 150) {
    await new Promise((resolve) => setTimeout(resolve, quietMs));
    const taken = this.messages.slice(this.cursor);
    this.cursor = this.messages.length;
    return taken;
  }

  /** Closes the connection and waits for the close to finish. */
  async close() {
    if (!this.isClosed) this.socket.close();
    return this.closed;
  }
}

/**
 * Opens a channel connection. url: a ws:// address or a port on 127.0.0.1.
 * Options: origin, headers, perMessageDeflate (default true), and any other `ws` option.
 * Rejects when the handshake fails, with error.statusCode set from the answer.
 */
export function connectChannel(url, { perMessageDeflate = true, ...options } = {}) {
  const address = typeof url === 'number' ? `ws://127.0.0.1:${url}/marvolt` : url;
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(address, { perMessageDeflate, ...options });
    const client = new ChannelClient(socket);
    socket.once('upgrade', (response) => {
      client.handshakeHeaders = response.headers;
    });
    socket.once('open', () => resolve(client));
    socket.once('unexpected-response', (_request, response) => {
      const error = new Error(`handshake refused: ${response.statusCode}`);
      error.statusCode = response.statusCode;
      response.resume();
      socket.terminate();
      reject(error);
    });
    socket.once('error', reject);
  });
}
