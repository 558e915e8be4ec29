// One display: a WebSocket client on a plain TCP socket. It offers permessage-deflate the way
// browsers do, stamps every message with the time its last byte was read, and inflates only
// when asked (takeMessages), so that reading the sockets never waits for decompression.
import { displayAddress } from './displayAddress.mjs';
import net from 'node:net';
import crypto from 'node:crypto';
import zlib from 'node:zlib';
import { performance } from 'node:perf_hooks';

const SYNC_FLUSH = zlib.constants.Z_SYNC_FLUSH;
const DEFLATE_TAIL = Buffer.from([0x00, 0x00, 0xff, 0xff]);
const WINDOW = 32768;
const SHARED_READ_BUFFER = Buffer.alloc(256 * 1024);

function maskInto(out, offset, payload, key) {
  for (let i = 0; i < payload.length; i++) out[offset + i] = payload[i] ^ key[i & 3];
}

function parseExtension(header) {
  if (!header || !/^\s*permessage-deflate\b/i.test(header)) return null;
  const params = {};
  for (const part of header.split(';').slice(1)) {
    const [key, value] = part.trim().split('=');
    params[key.toLowerCase()] = value === undefined ? true : value.replace(/"/g, '');
  }
  return {
    serverNoContextTakeover: params.server_no_context_takeover === true,
    clientWindowBits: params.client_max_window_bits ? Number(params.client_max_window_bits) : 15,
  };
}

export class Display {
  constructor(index, onMessage) {
    this.index = index;
    this.onMessage = onMessage; // called with this display when a whole message has arrived
    this.socket = null;
    this.deflate = null; // negotiated parameters, or null without compression
    this.history = Buffer.alloc(0);
    this.inbox = []; // { t, compressed, payload } not yet inflated
    this.parts = [];
    this.partsLength = 0;
    this.need = 0; // bytes the frame in progress needs, once its header is known
    this.fragments = [];
    this.fragmentCompressed = false;
    this.closed = false;
  }

  connect(port, offerCompression) {
    return new Promise((resolve, reject) => {
      const key = crypto.randomBytes(16).toString('base64');
      let head = Buffer.alloc(0);
      let handshaking = true;
      // Reads go straight to a callback with one shared buffer (no stream events, no
      // allocation per read); what is kept is copied out.
      const onread = (nread, buffer) => {
        const chunk = Buffer.from(buffer.subarray(0, nread));
        if (!handshaking) {
          this.receive(chunk);
          return;
        }
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) return;
        handshaking = false;
        const lines = head.subarray(0, end).toString('latin1').split('\r\n');
        if (!/^HTTP\/1\.1 101/.test(lines[0])) {
          socket.destroy();
          reject(new Error(`handshake refused: ${lines[0]}`));
          return;
        }
        const extLine = lines.find((l) => /^sec-websocket-extensions:/i.test(l));
        this.deflate = offerCompression ? parseExtension(extLine?.slice(extLine.indexOf(':') + 1)) : null;
        this.socket = socket;
        const rest = head.subarray(end + 4);
        if (rest.length) this.receive(rest);
        resolve(this);
      };
      const socket = net.connect({
        host: '127.0.0.1',
        port,
        localAddress: displayAddress(this.index),
        onread: { buffer: SHARED_READ_BUFFER, callback: onread },
      });
      socket.setNoDelay(true);
      socket.on('close', () => {
        this.closed = true;
      });
      socket.on('error', (err) => {
        this.closed = true;
        if (handshaking) reject(err);
      });
      socket.once('connect', () => {
        const ext = offerCompression ? 'Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n' : '';
        socket.write(
          `GET /marvolt HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
            `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
            `Origin: http://127.0.0.1:${port}\r\n${ext}\r\n`,
        );
      });
    });
  }

  /// A masked text frame for text, compressed when compression was negotiated.
  textFrame(text) {
    let payload = Buffer.from(text);
    let first = 0x81;
    if (this.deflate) {
      const bits = Math.min(15, Math.max(9, this.deflate.clientWindowBits));
      const packed = zlib.deflateRawSync(payload, { finishFlush: SYNC_FLUSH, windowBits: bits });
      payload = packed.subarray(0, packed.length - 4);
      first |= 0x40;
    }
    return this.frame(first, payload);
  }

  frame(first, payload) {
    const len = payload.length;
    const headerLength = len < 126 ? 2 : len < 65536 ? 4 : 10;
    const out = Buffer.allocUnsafe(headerLength + 4 + len);
    out[0] = first;
    if (len < 126) {
      out[1] = 0x80 | len;
    } else if (len < 65536) {
      out[1] = 0x80 | 126;
      out.writeUInt16BE(len, 2);
    } else {
      out[1] = 0x80 | 127;
      out.writeBigUInt64BE(BigInt(len), 2);
    }
    const key = crypto.randomBytes(4);
    key.copy(out, headerLength);
    maskInto(out, headerLength + 4, payload, key);
    return out;
  }

  write(frame) {
    if (!this.closed) this.socket.write(frame);
  }

  close() {
    this.closed = true;
    this.socket?.destroy();
  }

  receive(chunk) {
    const t = performance.now();
    this.parts.push(chunk);
    this.partsLength += chunk.length;
    if (this.partsLength < this.need) return; // the frame begun earlier is not complete yet
    let buf = this.parts.length === 1 ? this.parts[0] : Buffer.concat(this.parts, this.partsLength);
    this.need = 0;
    let offset = 0;
    for (;;) {
      const avail = buf.length - offset;
      if (avail < 2) break;
      let len = buf[offset + 1] & 0x7f;
      let headerLength = 2;
      if (len === 126) {
        if (avail < 4) break;
        len = buf.readUInt16BE(offset + 2);
        headerLength = 4;
      } else if (len === 127) {
        if (avail < 10) break;
        len = Number(buf.readBigUInt64BE(offset + 2));
        headerLength = 10;
      }
      if (avail < headerLength + len) {
        this.need = headerLength + len;
        break;
      }
      this.frameArrived(t, buf[offset], buf.subarray(offset + headerLength, offset + headerLength + len));
      offset += headerLength + len;
    }
    if (offset === buf.length) {
      this.parts = [];
      this.partsLength = 0;
    } else {
      buf = buf.subarray(offset);
      this.parts = [buf];
      this.partsLength = buf.length;
    }
  }

  frameArrived(t, first, payload) {
    const opcode = first & 0x0f;
    if (opcode === 0x9) {
      this.write(this.frame(0x8a, payload));
      return;
    }
    if (opcode >= 0x8) {
      if (opcode === 0x8) this.closed = true;
      return;
    }
    if (opcode !== 0) {
      this.fragments = [];
      this.fragmentCompressed = (first & 0x40) !== 0;
    }
    this.fragments.push(payload);
    if ((first & 0x80) === 0) return;
    const whole = this.fragments.length === 1 ? this.fragments[0] : Buffer.concat(this.fragments);
    this.fragments = [];
    this.inbox.push({ t, compressed: this.fragmentCompressed, payload: whole });
    this.onMessage(this);
  }

  /// Inflates what has arrived, in order: [{ t, text (Buffer) }].
  takeMessages() {
    const out = [];
    for (const m of this.inbox) out.push({ t: m.t, text: m.compressed ? this.inflate(m.payload) : m.payload });
    this.inbox = [];
    return out;
  }

  inflate(payload) {
    const input = Buffer.concat([payload, DEFLATE_TAIL]);
    const chunkSize = Math.min(8 << 20, Math.max(16384, payload.length * 64));
    const options = { finishFlush: SYNC_FLUSH, chunkSize };
    if (this.history.length && !this.deflate.serverNoContextTakeover) options.dictionary = this.history;
    const out = zlib.inflateRawSync(input, options);
    if (!this.deflate.serverNoContextTakeover) {
      this.history =
        out.length >= WINDOW
          ? Buffer.from(out.subarray(out.length - WINDOW))
          : Buffer.concat([this.history, out]).subarray(-WINDOW);
    }
    return out;
  }
}
