// HTTP over a plain TCP socket, so that request targets go out exactly as written
// (no client tidies "/../" away).
import net from 'node:net';

/**
 * Sends text as it is to host:port and reads until the server closes the connection
 * (or timeoutMs passes). Resolves to the raw answer bytes.
 */
export function exchange(port, text, { host = '127.0.0.1', timeoutMs = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port, host });
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no end of answer within ${timeoutMs} ms: ${Buffer.concat(chunks).toString('latin1')}`));
    }, timeoutMs);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    socket.on('end', () => {
      clearTimeout(timer);
      socket.destroy();
      resolve(Buffer.concat(chunks));
    });
    socket.write(text);
  });
}

/** Splits raw bytes into answers: [{ status, headers (lower-case names), body }]. */
export function parseAnswers(raw, { head = false } = {}) {
  const answers = [];
  let rest = raw;
  while (rest.length > 0) {
    const end = rest.indexOf('\r\n\r\n');
    if (end < 0) throw new Error(`cut-off answer: ${rest.toString('latin1')}`);
    const lines = rest.subarray(0, end).toString('latin1').split('\r\n');
    const status = Number(lines[0].split(' ')[1]);
    const headers = {};
    for (const line of lines.slice(1)) {
      const colon = line.indexOf(':');
      headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const length = head ? 0 : Number(headers['content-length'] ?? 0);
    answers.push({ status, headers, body: rest.subarray(end + 4, end + 4 + length), statusLine: lines[0] });
    rest = rest.subarray(end + 4 + length);
  }
  return answers;
}

/** One request with "Connection: close"; resolves to { status, headers, body }. */
export async function request(port, method, target, { host = '127.0.0.1', headers = {} } = {}) {
  const hostHeader = host.includes(':') ? `[${host}]:${port}` : `${host}:${port}`;
  const lines = [`${method} ${target} HTTP/1.1`, `Host: ${hostHeader}`, 'Connection: close'];
  for (const [name, value] of Object.entries(headers)) lines.push(`${name}: ${value}`);
  const raw = await exchange(port, `${lines.join('\r\n')}\r\n\r\n`, { host });
  const answers = parseAnswers(raw, { head: method === 'HEAD' });
  if (answers.length !== 1) throw new Error(`expected one answer, got ${answers.length}`);
  return answers[0];
}
