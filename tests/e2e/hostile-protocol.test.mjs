// Hostile clients against the real binary: broken WebSocket frames, oversized and
// compressed-bomb messages, invalid UTF-8, deeply nested JSON, refused handshakes, huge
// headers, thousands of connections opened and dropped, more than it may open files for.
// After each case the server still answers, two registered displays still hear each other,
// and its open files and memory are back near where they were.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { startMarvolt } from '../support/marvolt-process.mjs';
import { exchange, parseAnswers, request } from '../support/raw-http.mjs';
import {
  assertSettledBack,
  clientFrame,
  isSanitized,
  nextOf,
  openFiles,
  rawChannel,
  registeredDisplay,
  rssKiB,
  sendUntilClosed,
} from './hostile-support.mjs';
import { sleep, waitFor } from '../support/waiting.mjs';

// A sanitized server keeps freed memory in quarantine; a small one keeps its RSS readable.
process.env.ASAN_OPTIONS = [process.env.ASAN_OPTIONS, 'quarantine_size_mb=16'].filter(Boolean).join(':');

const MiB = 1024 * 1024;
const run = promisify(execFile);
const MESSAGE_LIMIT = MiB;

let server;
let pid;
let displays;
let baseline;
let rssSlackKiB;
let round = 0;

/** Registered displays a and b hear each other's schedules. */
async function displaysStillHearEachOther() {
  const [a, b] = displays;
  for (const [from, to] of [
    [a, b],
    [b, a],
  ]) {
    const schedule = [{ title: `check ${++round}` }];
    from.send('schedule_update', schedule);
    const message = await nextOf(to, 'schedule', { timeoutMs: 3000 });
    assert.deepEqual(message.data, schedule);
  }
}

/** The server answers, its displays hear each other, and files and memory settle back. */
async function assertServerHolds(t) {
  assert.equal(server.process.exitCode, null, `server exited: ${server.stderr}`);
  assert.equal((await request(server.port, 'GET', '/no-such-page')).status, 404);
  await displaysStillHearEachOther();
  await assertSettledBack(t, server, pid, baseline, rssSlackKiB);
}

before(async () => {
  server = await startMarvolt();
  pid = server.process.pid;
  // Slack for allocator caches; a sanitized server's shadow memory and quarantine need more.
  rssSlackKiB = (await isSanitized(pid)) ? 96 * 1024 : 12 * 1024;
  displays = [await registeredDisplay(server.port, 'a'), await registeredDisplay(server.port, 'b')];
  // Warm up the paths the cases take, so the baseline holds what any server holds.
  await displaysStillHearEachOther();
  const warm = await rawChannel(server.port);
  warm.write(clientFrame(1, Buffer.alloc(MESSAGE_LIMIT + 1, 0x20)));
  await warm.waitForEnd();
  await sleep(200);
  await displays[0].drain(100);
  await displays[1].drain(100);
  baseline = { files: await openFiles(pid), rss: await rssKiB(pid) };
});

after(async () => {
  for (const display of displays ?? []) await display.close();
  await server?.stop();
});

describe('frames that break the protocol end the connection', () => {
  const init = JSON.stringify({ event: 'init', data: { id: null } });
  const cases = [
    { name: 'an unmasked frame', bytes: () => clientFrame(1, init, { mask: false }), code: 1002 },
    { name: 'a reserved bit without compression', bytes: () => clientFrame(1, init, { rsv: 4 }), code: 1002 },
    { name: 'an unknown opcode', bytes: () => clientFrame(3, 'x'), code: 1002 },
    { name: 'a fragmented ping', bytes: () => clientFrame(9, 'x', { fin: false }), code: 1002 },
    { name: 'a ping over 125 bytes', bytes: () => clientFrame(9, Buffer.alloc(126)), code: 1002 },
    { name: 'a continuation without a start', bytes: () => clientFrame(0, 'x'), code: 1002 },
    {
      name: 'a new message inside a fragmented one',
      bytes: () => Buffer.concat([clientFrame(1, '{"event"', { fin: false }), clientFrame(1, ':"x"}')]),
      code: 1002,
    },
    { name: 'a close frame with a one-byte body', bytes: () => clientFrame(8, Buffer.from([3])), code: 1002 },
    {
      name: 'a length with its top bit set',
      bytes: () => clientFrame(1, '', { length: 1n << 63n }),
      code: [1002, 1009],
    },
    { name: 'invalid UTF-8', bytes: () => clientFrame(1, Buffer.from('{"event":"\xc3\x28"}', 'latin1')), code: 1007 },
    { name: 'an overlong UTF-8 slash', bytes: () => clientFrame(1, Buffer.from([0x22, 0xc0, 0xaf, 0x22])), code: 1007 },
    {
      name: 'a UTF-16 surrogate in UTF-8',
      bytes: () => clientFrame(1, Buffer.from([0x22, 0xed, 0xa0, 0x80, 0x22])),
      code: 1007,
    },
    {
      name: 'invalid UTF-8 across fragments',
      bytes: () =>
        Buffer.concat([
          clientFrame(1, Buffer.from([0x22, 0xe2, 0x82]), { fin: false }),
          clientFrame(0, Buffer.from([0x41, 0x22])),
        ]),
      code: 1007,
    },
    // While most of an oversized message is still on its way, the server's close of the
    // socket resets the connection, and the close frame may be lost with it (null).
    {
      name: 'a message over the 1 MiB limit',
      bytes: () => clientFrame(1, Buffer.alloc(MESSAGE_LIMIT + 1, 0x20)),
      code: [1009, null],
    },
    {
      name: 'a message over the limit in fragments',
      bytes: () =>
        Buffer.concat([
          clientFrame(1, Buffer.alloc(MESSAGE_LIMIT / 2, 0x20), { fin: false }),
          clientFrame(0, Buffer.alloc(MESSAGE_LIMIT / 2 + 1, 0x20)),
        ]),
      code: [1009, null],
    },
    {
      name: 'a frame that announces 2 GiB and sends nothing more',
      bytes: () => clientFrame(1, '', { length: 2n * 1024n * BigInt(MiB) }),
      code: 1009,
    },
  ];
  for (const { name, bytes, code } of cases) {
    test(name, async (t) => {
      const channel = await rawChannel(server.port);
      channel.write(bytes());
      const end = await channel.waitForEnd();
      assert.ok([code].flat().includes(end.closeCode), `close code ${end.closeCode}`);
      await assertServerHolds(t);
    });
  }

  test('a compressed message that inflates beyond the limit (a deflate bomb)', async (t) => {
    const bomb = await connectChannel(server.port);
    assert.match(bomb.extensions, /permessage-deflate/);
    // 16 MiB of blanks deflate to about 16 KiB.
    bomb.sendRaw(`{"event":"schedule_update","data":"${' '.repeat(16 * MiB)}"}`);
    const { code } = await bomb.closed;
    assert.equal(code, 1009);
    await assertServerHolds(t);
  });
});

describe('closing', () => {
  test('a close is answered with its code, and nothing follows the answer', async (t) => {
    const channel = await rawChannel(server.port);
    channel.send('init', { id: null, name: 'leaving' });
    await channel.waitForMessages(4);
    // A broadcast on its way while the close arrives.
    channel.write(
      Buffer.concat([
        clientFrame(1, JSON.stringify({ event: 'force_time_sync' })),
        clientFrame(8, Buffer.concat([Buffer.from([0x0f, 0xa0]), Buffer.from('bye')])),
      ]),
    );
    const end = await channel.waitForEnd();
    assert.equal(end.closeCode, 4000);
    const closeAt = channel.frames.findIndex((frame) => frame.opcode === 8);
    assert.equal(closeAt, channel.frames.length - 1, 'the close answer is the last frame');
    await assertServerHolds(t);
  });
});

describe('messages the channel ignores leave the connection usable', () => {
  test('a binary frame, then init on the same connection', async (t) => {
    const channel = await rawChannel(server.port);
    channel.write(clientFrame(2, Buffer.from(JSON.stringify({ event: 'init', data: { id: null } }))));
    await sleep(200);
    assert.equal(channel.messages().length, 0);
    channel.send('init', { id: null, name: 'after binary' });
    const replies = await channel.waitForMessages(5);
    assert.deepEqual(
      replies.map((m) => m.event),
      ['time-sync', 'client-settings', 'config', 'clients', 'ipaddresses'],
    );
    channel.destroy();
    await assertServerHolds(t);
  });

  test('pings are answered in order between whole messages', async (t) => {
    const channel = await rawChannel(server.port);
    channel.write(
      Buffer.concat([
        clientFrame(9, 'first'),
        clientFrame(1, JSON.stringify({ event: 'init', data: { id: null } })),
        clientFrame(9, 'second'),
      ]),
    );
    await waitFor(() => channel.frames.filter((frame) => frame.opcode === 10).length === 2, 'two pongs');
    await channel.waitForMessages(4);
    const kinds = channel.frames.map((frame) => (frame.opcode === 10 ? `pong ${frame.payload}` : frame.opcode));
    assert.equal(kinds[0], 'pong first');
    assert.ok(kinds.indexOf('pong second') > kinds.indexOf(1), kinds.join());
    assert.deepEqual(
      channel
        .messages()
        .slice(0, 3)
        .map((message) => message.event),
      ['time-sync', 'client-settings', 'config'],
    );
    channel.destroy();
    await assertServerHolds(t);
  });

  const deepCases = [
    ['arrays nested 500,000 deep', '['.repeat(500000) + ']'.repeat(500000)],
    ['objects nested 100,000 deep', `${'{"a":'.repeat(100000)}1${'}'.repeat(100000)}`],
    ['arrays opened 900,000 deep and never closed', '['.repeat(900000)],
  ];
  for (const [name, data] of deepCases) {
    test(`a schedule of ${name} is refused without harm`, async (t) => {
      const before = await readFile(server.configPath, 'utf8');
      const heardBefore = displays[0].messages.length;
      const channel = await rawChannel(server.port);
      channel.write(clientFrame(1, `{"event":"schedule_update","data":${data}}`));
      channel.send('force_time_sync'); // the next message is handled: the first was dropped
      await nextOf(displays[0], 'time-sync');
      await nextOf(displays[1], 'time-sync');
      assert.equal(await readFile(server.configPath, 'utf8'), before);
      assert.ok(!displays[0].messages.slice(heardBefore).some((m) => m.event === 'schedule'));
      channel.destroy();
      await assertServerHolds(t);
    });
  }

  test('a schedule just under the limit is stored and passed on whole', async (t) => {
    const text = 'x'.repeat(MESSAGE_LIMIT - 100);
    const channel = await rawChannel(server.port);
    channel.send('schedule_update', [text]);
    const message = await nextOf(displays[0], 'schedule');
    assert.equal(message.data[0].length, text.length);
    await nextOf(displays[1], 'schedule');
    assert.ok((await readFile(server.configPath, 'utf8')).includes(text));
    channel.destroy();
    await assertServerHolds(t);
  });
});

describe('handshakes and requests that are refused', () => {
  test('a handshake from another origin is refused with 403', async (t) => {
    for (const origin of ['http://evil.example', `http://127.0.0.1:${server.port}.evil.example`, 'null']) {
      await assert.rejects(rawChannel(server.port, { headers: { Origin: origin } }), { status: 403 }, origin);
    }
    await assertServerHolds(t);
  });

  test('a handshake on another path is not upgraded', async (t) => {
    for (const path of ['/', '/marvolt/', '/marvolt2', '/main.js']) {
      await assert.rejects(
        rawChannel(server.port, { path }),
        (error) => error.status !== undefined && error.status !== 101,
        path,
      );
    }
    await assertServerHolds(t);
  });

  test('/marvolt without an upgrade is answered 400', async (t) => {
    assert.equal((await request(server.port, 'GET', '/marvolt')).status, 400);
    assert.equal((await request(server.port, 'GET', '/marvolt', { headers: { Upgrade: 'websocket' } })).status, 400);
    await assertServerHolds(t);
  });

  // Each just over its limit: a server that stops reading at the limit and closes would
  // otherwise reset the connection over the unread rest, and the answer could be lost.
  const headerCases = [
    ['one header of 9 KiB', `GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'y'.repeat(9 * 1024)}\r\n\r\n`, 431],
    ['1,100 small headers', `GET / HTTP/1.1\r\nHost: x\r\n${'X-A: b\r\n'.repeat(1100)}\r\n`, 431],
    ['a 9 KiB request target', `GET /${'a'.repeat(9 * 1024)}.js HTTP/1.1\r\nHost: x\r\n\r\n`, 431],
    [
      'a handshake with a 9 KiB header',
      `GET /marvolt HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nX-Big: ${'y'.repeat(9 * 1024)}\r\n\r\n`,
      431,
    ],
    [
      'a body announced as 1 MiB',
      `POST / HTTP/1.1\r\nHost: x\r\nContent-Length: ${MiB}\r\n\r\n${'z'.repeat(1000)}`,
      413,
    ],
    ['a header line without a colon', 'GET / HTTP/1.1\r\nHost x\r\n\r\n', 400],
    ['binary noise', Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 131) % 256)), 400],
  ];
  for (const [name, text, status] of headerCases) {
    test(`${name} is answered ${status} and the connection closed`, async (t) => {
      const answers = parseAnswers(await sendUntilClosed(server.port, text));
      assert.equal(answers[0]?.status, status);
      await assertServerHolds(t);
    });
  }

  test('an endless header is cut off long before it ends', async (t) => {
    const socket = net.connect({ port: server.port, host: '127.0.0.1' });
    socket.on('error', () => {});
    const closed = new Promise((resolve) => socket.once('close', resolve));
    await new Promise((resolve) => socket.once('connect', resolve));
    socket.write('GET / HTTP/1.1\r\nHost: x\r\nX-Endless: ');
    const chunk = 'e'.repeat(64 * 1024);
    let written = 0;
    let ended = false;
    closed.then(() => {
      ended = true;
    });
    while (!ended && written < 64 * MiB) {
      if (!socket.write(chunk)) await Promise.race([new Promise((resolve) => socket.once('drain', resolve)), closed]);
      written += chunk.length;
    }
    assert.ok(ended, 'the server read 64 MiB of one header');
    assert.ok(written < 16 * MiB, `${written} bytes went out before the server ended the connection`);
    await assertServerHolds(t);
  });
});

describe('many connections', () => {
  test('3,000 connections opened and dropped in every state', async (t) => {
    const kinds = [
      // connected, then dropped at once
      () =>
        new Promise((resolve) => {
          const socket = exchangeSocket();
          socket.once('connect', () => {
            socket.destroy();
            resolve();
          });
        }),
      // half a request, then dropped
      () =>
        new Promise((resolve) => {
          const socket = exchangeSocket();
          socket.once('connect', () => {
            socket.write('GET /main.js HTTP/1.1\r\nHost: x\r\nX-Part');
            setTimeout(() => {
              socket.destroy();
              resolve();
            }, 5);
          });
        }),
      // an open channel, dropped without a close frame
      async () => {
        (await rawChannel(server.port)).destroy();
      },
      // an open channel with half a frame, then dropped
      async () => {
        const channel = await rawChannel(server.port);
        channel.write(clientFrame(1, 'x'.repeat(1000)).subarray(0, 500));
        channel.destroy();
      },
    ];
    const exchangeSocket = () => {
      const socket = net.connect({ port: server.port, host: '127.0.0.1' });
      socket.on('error', () => {});
      return socket;
    };
    const total = 3000;
    const wave = 100;
    for (let start = 0; start < total; start += wave) {
      await Promise.all(Array.from({ length: wave }, (_, i) => kinds[(start + i) % kinds.length]()));
    }
    await assertServerHolds(t);
  });

  test('more connections than the server may open files for: it pauses, then serves again', async (t) => {
    const limits = await readFile(`/proc/${pid}/limits`, 'utf8');
    const [, soft, hard] = /^Max open files\s+(\d+)\s+(\d+)/m.exec(limits);
    const limit = baseline.files + 40;
    await run('prlimit', ['--pid', String(pid), `--nofile=${limit}:${hard}`]);
    const sockets = [];
    try {
      for (let i = 0; i < 200; i++) {
        const socket = net.connect({ port: server.port, host: '127.0.0.1' });
        socket.on('error', () => {});
        sockets.push(socket);
      }
      await waitFor(async () => (await openFiles(pid)) >= limit - 1, 'the server to run out of files');
      await sleep(500); // several rounds of accepting that fail
      // What needs no new file goes on: the displays still hear the server.
      displays[0].send('force_time_sync');
      await nextOf(displays[1], 'time-sync');
    } finally {
      for (const socket of sockets) socket.destroy();
      await run('prlimit', ['--pid', String(pid), `--nofile=${soft}:${hard}`]);
    }
    await assertServerHolds(t);
  });
});

/** A request written as it is; resolves to the answer's status and headers (lower-case names). */
function answerHead(text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port: server.port, host: '127.0.0.1' });
    let head = Buffer.alloc(0);
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      head = Buffer.concat([head, chunk]);
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      socket.destroy();
      resolve(parseAnswers(Buffer.concat([head.subarray(0, end + 4)]), { head: true })[0]);
    });
    socket.write(text);
  });
}

const handshake = (target, headers) =>
  [
    `GET ${target} HTTP/1.1`,
    ...headers,
    'Upgrade: websocket',
    'Connection: Upgrade',
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==',
    'Sec-WebSocket-Version: 13',
    '',
    '',
  ].join('\r\n');
const get = (target, headers) => [`GET ${target} HTTP/1.1`, ...headers, 'Connection: close', '', ''].join('\r\n');

describe('the Host and the Origin name this server', () => {
  test('a request that names another host is answered 421 on every route, the channel included', async (t) => {
    const port = server.port;
    const foreign = [
      `attacker.example:${port}`,
      'attacker.example',
      `127.0.0.1.attacker.example:${port}`,
      `localhost.attacker.example:${port}`,
      `[::1]x:${port}`,
      '',
    ];
    const answers = [];
    for (const host of foreign) {
      for (const target of ['/', '/main.js', '/marvolt-mark.png', '/no-such-page', '/api/v1/time']) {
        const answer = await answerHead(get(target, [`Host: ${host}`]));
        answers.push(answer.status);
        assert.equal(answer.status, 421, `${host} ${target}`);
        assert.equal(answer.headers['x-content-type-options'], 'nosniff');
      }
      const upgrade = await answerHead(handshake('/marvolt', [`Host: ${host}`, `Origin: http://${host}`]));
      assert.equal(upgrade.status, 421, `the channel for ${host}`);
    }
    const ours = [
      `127.0.0.1:${port}`,
      `[::1]:${port}`,
      `localhost:${port}`,
      'LOCALHOST',
      `${os.hostname()}:${port}`,
      `${os.hostname()}.local:${port}`,
      `${os.hostname()}.:${port}`,
    ];
    for (const host of ours) {
      assert.equal((await answerHead(get('/', [`Host: ${host}`]))).status, 200, host);
      assert.equal(
        (await answerHead(handshake('/marvolt', [`Host: ${host}`, `Origin: http://${host}`]))).status,
        101,
        host,
      );
    }
    t.diagnostic(`foreign hosts: ${answers.length} requests, answers ${[...new Set(answers)].join(', ')}`);
    await assertServerHolds(t);
  });

  test('MARVOLT_ALLOWED_HOSTS adds names', async () => {
    const other = await startMarvolt({
      env: { ...process.env, MARVOLT_ALLOWED_HOSTS: ' venue.example ,timer.venue.example,' },
    });
    try {
      for (const [host, status] of [
        ['venue.example', 200],
        [`TIMER.venue.example:${other.port}`, 200],
        ['attacker.example', 421],
      ]) {
        const raw = await exchange(other.port, get('/', [`Host: ${host}`]));
        assert.equal(parseAnswers(raw)[0].status, status, host);
      }
    } finally {
      await other.stop();
    }
  });

  test('a handshake from an origin of another scheme is refused with 403', async (t) => {
    for (const scheme of ['https', 'chrome-extension', 'ws', 'file']) {
      await assert.rejects(
        rawChannel(server.port, { headers: { Origin: `${scheme}://127.0.0.1:${server.port}` } }),
        { status: 403 },
        scheme,
      );
    }
    (await rawChannel(server.port, { headers: { Origin: `HTTP://127.0.0.1:${server.port}` } })).destroy();
    await assertServerHolds(t);
  });
});

describe('protective headers', () => {
  test('every answer says nosniff; the page refuses framing by other sites', async (t) => {
    const page = await request(server.port, 'GET', '/');
    assert.equal(page.status, 200);
    assert.equal(page.headers['x-content-type-options'], 'nosniff');
    assert.equal(page.headers['content-security-policy'], "frame-ancestors 'self'");
    assert.equal(page.headers['x-frame-options'], 'SAMEORIGIN');
    assert.equal(page.headers['access-control-allow-origin'], '*');
    assert.equal(page.headers['access-control-allow-methods'], 'POST, GET');
    const pageError = await request(server.port, 'POST', '/');
    assert.equal(pageError.headers['x-frame-options'], 'SAMEORIGIN');
    for (const target of ['/main.js', '/no-such-page', '/marvolt', '/%2e%2e/x.png']) {
      assert.equal((await request(server.port, 'GET', target)).headers['x-content-type-options'], 'nosniff', target);
    }
    await assertServerHolds(t);
  });
});

describe('compression offers', () => {
  test("the server's window is never larger than the offer allows", async (t) => {
    const cases = [
      ['permessage-deflate; server_max_window_bits=8', null],
      ['permessage-deflate; server_max_window_bits=8; client_max_window_bits', null],
      ['permessage-deflate; server_max_window_bits=9', 9],
      ['permessage-deflate; server_max_window_bits=12', 12],
      ['permessage-deflate; client_max_window_bits', 15],
    ];
    for (const [offer, limit] of cases) {
      const answer = await answerHead(
        handshake('/marvolt', [`Host: 127.0.0.1:${server.port}`, `Sec-WebSocket-Extensions: ${offer}`]),
      );
      assert.equal(answer.status, 101);
      const extensions = answer.headers['sec-websocket-extensions'];
      if (limit === null) {
        assert.equal(extensions, undefined, offer);
      } else {
        const bits = Number(/server_max_window_bits=(\d+)/.exec(extensions ?? '')?.[1] ?? 15);
        assert.match(extensions, /permessage-deflate/, offer);
        assert.ok(bits <= limit, `${offer}: answered ${extensions}`);
      }
    }
    await assertServerHolds(t);
  });
});
