// Tools for the hostile-client and crash tests: a WebSocket client on a plain TCP socket that
// can send any frame, and readings of the server's memory and open files from /proc.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { readFile, readdir } from 'node:fs/promises';
import net from 'node:net';

import { connectChannel } from '../support/channel-client.mjs';
import { waitFor } from '../support/waiting.mjs';

/** The server's resident memory in KiB. */
export async function rssKiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]);
}

/** How many files the server has open. */
export async function openFiles(pid) {
  return (await readdir(`/proc/${pid}/fd`)).length;
}

/**
 * Whether the server runs under AddressSanitizer (its memory then behaves otherwise): on x86-64
 * its shadow memory leaves the fixed gap 8fff7000-2008fff7000 unmapped, whether the runtime is
 * a shared library (gcc) or linked in (clang).
 */
export async function isSanitized(pid) {
  return /^8fff7000-2008fff7000 /m.test(await readFile(`/proc/${pid}/maps`, 'utf8'));
}

/** A display that has registered with init, its first replies taken. */
export async function registeredDisplay(port, name, options = {}) {
  const display = await connectChannel(port, options);
  display.send('init', { id: null, name });
  const replies = await display.next(5);
  const settings = replies.find((message) => message.event === 'client-settings');
  display.clientId = settings.data.id;
  // Displays registered earlier hear of this one; so may this one of later ones.
  return display;
}

/** Messages of one event that arrive from now on, dropping the others. */
export async function nextOf(display, event, { timeoutMs = 5000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const [message] = await display.next(1, { timeoutMs: Math.max(1, deadline - Date.now()) });
    if (message.event === event) return message;
  }
}

/**
 * One WebSocket frame as a client writes it. opcode: 1 text, 2 binary, 8 close, 9 ping;
 * mask: false writes it unmasked (a protocol fault for a client); length: a false length.
 */
export function clientFrame(opcode, payload = Buffer.alloc(0), { fin = true, rsv = 0, mask = true, length } = {}) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  const size = length ?? BigInt(body.length);
  const head = [(fin ? 0x80 : 0) | (rsv << 4) | opcode];
  const maskBit = mask ? 0x80 : 0;
  let extended = Buffer.alloc(0);
  if (size < 126n) {
    head.push(maskBit | Number(size));
  } else if (size < 65536n) {
    head.push(maskBit | 126);
    extended = Buffer.alloc(2);
    extended.writeUInt16BE(Number(size));
  } else {
    head.push(maskBit | 127);
    extended = Buffer.alloc(8);
    extended.writeBigUInt64BE(size);
  }
  if (!mask) return Buffer.concat([Buffer.from(head), extended, body]);
  const key = randomBytes(4);
  const masked = Buffer.alloc(body.length);
  for (let i = 0; i < body.length; i++) masked[i] = body[i] ^ key[i % 4];
  return Buffer.concat([Buffer.from(head), extended, key, masked]);
}

/**
 * A channel connection on a raw socket, without compression. Resolves once the server has
 * answered the handshake with 101; rejects with error.status for any other answer.
 */
export function rawChannel(port, { path = '/marvolt', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port, host: '127.0.0.1' });
    const key = randomBytes(16).toString('base64');
    const lines = [
      `GET ${path} HTTP/1.1`,
      `Host: 127.0.0.1:${port}`,
      'Upgrade: websocket',
      'Connection: Upgrade',
      `Sec-WebSocket-Key: ${key}`,
      'Sec-WebSocket-Version: 13',
    ];
    for (const [name, value] of Object.entries(headers)) lines.push(`${name}: ${value}`);
    let head = Buffer.alloc(0);
    const onData = (chunk) => {
      head = Buffer.concat([head, chunk]);
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      socket.off('data', onData);
      const answer = head.subarray(0, end).toString('latin1');
      const status = Number(answer.split(' ')[1]);
      if (status !== 101) {
        socket.destroy();
        const error = new Error(`handshake answered ${status}`);
        error.status = status;
        reject(error);
        return;
      }
      const accept = createHash('sha1').update(`${key}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
      if (!answer.toLowerCase().includes(`sec-websocket-accept: ${accept.toLowerCase()}`)) {
        socket.destroy();
        reject(new Error('wrong Sec-WebSocket-Accept'));
        return;
      }
      resolve(new RawChannel(socket, head.subarray(end + 4)));
    };
    socket.on('data', onData);
    socket.once('error', reject);
    socket.write(`${lines.join('\r\n')}\r\n\r\n`);
  });
}

function decode(payload) {
  const text = payload.toString();
  try {
    return JSON.parse(text);
  } catch {
    return { unparsed: text };
  }
}

/** The client end of a raw channel connection: writes any bytes, reads the server's frames. */
export class RawChannel {
  constructor(socket, rest) {
    this.socket = socket;
    this.buffer = rest;
    /** Messages and control frames received: { opcode, payload }. */
    this.frames = [];
    this.decoded = [];
    this.waiters = [];
    this.closed = new Promise((resolve) =>
      socket.once('close', () => {
        this.isClosed = true;
        resolve();
        this.wake();
      }),
    );
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.parse();
    });
    this.parse();
  }

  parse() {
    for (;;) {
      if (this.buffer.length < 2) break;
      let length = this.buffer[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (this.buffer.length < 4) break;
        length = this.buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) break;
        length = Number(this.buffer.readBigUInt64BE(2));
        offset = 10;
      }
      if (this.buffer.length < offset + length) break;
      const fin = (this.buffer[0] & 0x80) !== 0;
      const opcode = this.buffer[0] & 0x0f;
      const payload = this.buffer.subarray(offset, offset + length);
      this.buffer = this.buffer.subarray(offset + length);
      // The server may split a message into fragments: put them together again.
      if (opcode === 0 && this.partial) {
        this.partial.payload = Buffer.concat([this.partial.payload, payload]);
      } else if (opcode < 8) {
        this.partial = { opcode, payload };
      } else {
        this.frames.push({ opcode, payload });
        continue;
      }
      if (fin) {
        this.frames.push(this.partial);
        if (this.partial.opcode === 1) this.decoded.push(decode(this.partial.payload));
        this.partial = undefined;
      }
    }
    this.wake();
  }

  wake() {
    const waiting = this.waiters;
    this.waiters = [];
    for (const check of waiting) check();
  }

  /** Writes bytes as they are. */
  write(bytes) {
    this.socket.write(bytes);
  }

  /** Sends one text message {event, data}, masked, in one frame. */
  send(event, data) {
    this.write(clientFrame(1, JSON.stringify(data === undefined ? { event } : { event, data })));
  }

  /** The decoded text messages received so far. */
  messages() {
    return this.decoded;
  }

  /** Resolves once at least count text messages have arrived. */
  waitForMessages(count, { timeoutMs = 5000 } = {}) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`waited for ${count} message(s), got ${this.messages().length}`)),
        timeoutMs,
      );
      const check = () => {
        const messages = this.messages();
        if (messages.length >= count) {
          clearTimeout(timer);
          resolve(messages);
        } else if (this.isClosed) {
          clearTimeout(timer);
          reject(new Error(`closed after ${messages.length} message(s)`));
        } else {
          this.waiters.push(check);
        }
      };
      check();
    });
  }

  /**
   * Resolves once the server has ended the connection: { closeCode } from its close frame
   * (null when it sent none). Rejects after timeoutMs.
   */
  async waitForEnd({ timeoutMs = 5000 } = {}) {
    let timer;
    const timeout = new Promise((_resolve, reject) => {
      timer = setTimeout(() => reject(new Error('the server did not end the connection')), timeoutMs);
    });
    try {
      await Promise.race([this.closed, timeout]);
    } finally {
      clearTimeout(timer);
    }
    const close = this.frames.find((frame) => frame.opcode === 8);
    return { closeCode: close && close.payload.length >= 2 ? close.payload.readUInt16BE(0) : null };
  }

  destroy() {
    this.socket.destroy();
  }
}

/**
 * Sends bytes and gathers the answer until the server ends the connection. A server that
 * refuses a request early may close while the rest is still being written; the write
 * error that brings is expected, and the answer has arrived all the same.
 */
export function sendUntilClosed(port, bytes, { timeoutMs = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port, host: '127.0.0.1' });
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error('the server kept the connection open'));
    }, timeoutMs);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(Buffer.concat(chunks));
    });
    socket.write(bytes);
  });
}

/**
 * Waits until the server's open files and memory are back near baseline ({files, rss}), then
 * checks that it reported nothing and notes the figures on the test.
 */
export async function assertSettledBack(t, server, pid, baseline, rssSlackKiB) {
  await waitFor(async () => (await openFiles(pid)) <= baseline.files, 'open files to return');
  const rss = await waitFor(
    async () => {
      const now = await rssKiB(pid);
      return now <= baseline.rss + rssSlackKiB ? now : 0;
    },
    'memory to return',
    { timeoutMs: 5000 },
  ).catch(async () => rssKiB(pid));
  assert.ok(rss <= baseline.rss + rssSlackKiB, `RSS ${rss} KiB, baseline ${baseline.rss} KiB`);
  assert.doesNotMatch(server.stderr, /Sanitizer|runtime error/);
  t.diagnostic(
    `server RSS ${rss} KiB (baseline ${baseline.rss} KiB), open files ${await openFiles(pid)} (baseline ${baseline.files})`,
  );
}
