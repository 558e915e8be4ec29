// OSC packets for tests: a small encoder for messages (the server decodes with liblo), and a
// UDP sender on loopback.
import dgram from 'node:dgram';

function padded(buffer) {
  const size = Math.ceil((buffer.length + 1) / 4) * 4;
  const out = Buffer.alloc(size);
  buffer.copy(out);
  return out;
}

/** An argument: a number (int32 when whole, else float32), a text, a boolean, or
 *  {type, value} for an explicit type ("i", "f", "s"). */
function encodeArgument(arg) {
  const typed =
    typeof arg === 'object' && arg !== null
      ? arg
      : {
          type:
            typeof arg === 'string'
              ? 's'
              : typeof arg === 'boolean'
                ? arg
                  ? 'T'
                  : 'F'
                : Number.isInteger(arg)
                  ? 'i'
                  : 'f',
          value: arg,
        };
  const { type, value } = typed;
  if (type === 'i') {
    const b = Buffer.alloc(4);
    b.writeInt32BE(value);
    return { type, bytes: b };
  }
  if (type === 'f') {
    const b = Buffer.alloc(4);
    b.writeFloatBE(value);
    return { type, bytes: b };
  }
  if (type === 's') return { type, bytes: padded(Buffer.from(value, 'utf8')) };
  return { type, bytes: Buffer.alloc(0) };
}

/** One OSC message. */
export function oscMessage(address, ...args) {
  const encoded = args.map(encodeArgument);
  return Buffer.concat([
    padded(Buffer.from(address)),
    padded(Buffer.from(`,${encoded.map((a) => a.type).join('')}`)),
    ...encoded.map((a) => a.bytes),
  ]);
}

/** A UDP socket on loopback that sends packets to port and keeps what comes back. */
export async function oscSender(port) {
  const socket = dgram.createSocket('udp4');
  await new Promise((resolve) => socket.bind(0, '127.0.0.1', resolve));
  const replies = [];
  const waiters = [];
  let received = 0;
  socket.on('message', (data) => {
    received++;
    replies.push(data);
    for (const wake of waiters.splice(0)) wake();
  });
  return {
    send: (packet) =>
      new Promise((resolve, reject) => socket.send(packet, port, '127.0.0.1', (e) => (e ? reject(e) : resolve()))),
    /** How many packets came back in all. */
    get received() {
      return received;
    },
    /** The next reply packet; rejects when none comes within timeoutMs. */
    async reply({ timeoutMs = 5000 } = {}) {
      const deadline = Date.now() + timeoutMs;
      while (!replies.length) {
        const left = deadline - Date.now();
        if (left <= 0) throw new Error(`no OSC reply within ${timeoutMs} ms`);
        await new Promise((resolve) => {
          const timer = setTimeout(resolve, left);
          waiters.push(() => {
            clearTimeout(timer);
            resolve();
          });
        });
      }
      return replies.shift();
    },
    close: () => socket.close(),
  };
}

/** A UDP port on loopback that was free a moment ago. */
export async function freeUdpPort() {
  const socket = dgram.createSocket('udp4');
  await new Promise((resolve) => socket.bind(0, '127.0.0.1', resolve));
  const { port } = socket.address();
  socket.close();
  return port;
}

/** Reads the arguments of a reply made of floats, ints and strings. */
export function oscArguments(packet) {
  let at = 0;
  const text = () => {
    const end = packet.indexOf(0, at);
    const value = packet.toString('utf8', at, end);
    at = Math.ceil((end + 1) / 4) * 4;
    return value;
  };
  const address = text();
  const types = text().slice(1);
  const args = [];
  for (const type of types) {
    if (type === 'i') {
      args.push(packet.readInt32BE(at));
      at += 4;
    } else if (type === 'f') {
      args.push(packet.readFloatBE(at));
      at += 4;
    } else if (type === 's') args.push(text());
  }
  return { address, args };
}
