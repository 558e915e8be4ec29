// The HTTP routes and their headers, against a copy of the binary in a fixture tree:
// T/build/bin/marvolt serves T/dist/public, with files beside it that must never be served.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { copyFile, mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { connectChannel } from '../support/channel-client.mjs';
import { makeTempFolder, marvoltBinary, removeFolder, startMarvolt } from '../support/marvolt-process.mjs';
import { exchange, parseAnswers, request } from '../support/raw-http.mjs';

const SECRET = 'SECRET-OUTSIDE-THE-PUBLIC-FOLDER';
const noCache = 'no-store, no-cache, must-revalidate, max-age=0';

const publicFiles = {
  'index.html': '<!doctype html><title>fixture page</title>',
  'main.js': 'console.log("main");',
  'main.js.map': '{"version":3}',
  'main.js.LICENSE.txt': 'licence text',
  'sw.js.map': '{"sw":true}',
  'data.json': '{"data":1}',
  '81892e5130ba2554ec1d.png': '\x89PNG fixture',
  apng: 'a file named apng',
  'x.PNG': 'upper-case extension',
  'favicon.ico': 'icon',
  'sub/x.js': 'console.log("sub");',
  'sub/y.png': 'sub image',
  'a b.js': 'with a blank',
};

let tree;
let server;

async function writeTree(root, files) {
  for (const [name, content] of Object.entries(files)) {
    const file = path.join(root, name);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, content, 'latin1');
  }
}

before(async () => {
  tree = await makeTempFolder('marvolt-routes-');
  const bin = path.join(tree, 'build', 'bin', 'marvolt');
  await mkdir(path.dirname(bin), { recursive: true });
  await copyFile(marvoltBinary(), bin);
  await writeTree(path.join(tree, 'dist', 'public'), publicFiles);
  await writeTree(tree, {
    'dist/logo.png': SECRET,
    'dist/secret.png': SECRET,
    'dist/x.js': SECRET,
    'secret.png': SECRET,
  });
  server = await startMarvolt({ bin, config: path.join(tree, 'marvolt.conf') });
});

after(async () => {
  try {
    assert.equal(server.process.exitCode, null, server.stderr);
    assert.equal(server.stderr, '');
  } finally {
    await server?.stop();
    await removeFolder(tree);
  }
});

describe('routes', () => {
  // file: the public file whose bytes the body must be; page: the page route's two headers.
  const cases = [
    { target: '/', status: 200, type: 'text/html', file: 'index.html', page: true, cache: false },
    { target: '/?x=1', status: 200, type: 'text/html', file: 'index.html', page: true, cache: false },
    { method: 'POST', target: '/', status: 405, page: true, cache: false },
    { target: '/index.html', status: 404, page: false, cache: false },
    { target: '/main.js', status: 200, type: 'text/javascript', file: 'main.js', cache: true },
    { target: '/main.js?v=3', status: 200, type: 'text/javascript', file: 'main.js', cache: true },
    { target: '/main.js.map', status: 200, type: 'application/json', file: 'main.js.map', cache: true },
    { target: '/main.js.LICENSE.txt', status: 200, type: 'text/plain', file: 'main.js.LICENSE.txt', cache: true },
    { target: '/sw.js.map', status: 200, type: 'application/json', file: 'sw.js.map', cache: true },
    { target: '/data.json', status: 200, type: 'application/json', file: 'data.json', cache: true },
    { target: '/sub/x.js', status: 200, type: 'text/javascript', file: 'sub/x.js', cache: true },
    { target: '/a%20b.js', status: 200, file: 'a b.js', cache: true },
    {
      target: '/81892e5130ba2554ec1d.png',
      status: 200,
      type: 'image/png',
      file: '81892e5130ba2554ec1d.png',
      cache: true,
    },
    { target: '/sub/y.png', status: 200, type: 'image/png', file: 'sub/y.png', cache: true },
    { target: '/apng', status: 200, file: 'apng', cache: true },
    { target: '/favicon.ico', status: 200, type: 'image/', file: 'favicon.ico', cache: true },
    { method: 'POST', target: '/main.js', status: 405, cache: false },
    { target: '/png', status: 404, cache: false },
    { target: '/x.PNG', status: 404, cache: false },
    { target: '/logo.png', status: 404, cache: false },
    { target: '/missing.js', status: 404, cache: false },
    { target: '/sub', status: 404, cache: false },
    { target: '/nothing', status: 404, cache: false },
    { target: '/marvolt', status: 400, cache: false },
    { target: '/marvolt?x=1', status: 400, cache: false },
  ];
  for (const { method = 'GET', target, status, type, file, page = false, cache } of cases) {
    test(`${method} ${target} -> ${status}`, async () => {
      const answer = await request(server.port, method, target);
      assert.equal(answer.status, status);
      if (type) assert.ok(answer.headers['content-type']?.startsWith(type), answer.headers['content-type']);
      if (file) {
        const expected = Buffer.from(publicFiles[file], 'latin1');
        assert.deepEqual(answer.body, expected);
      }
      assert.equal(answer.headers['access-control-allow-origin'], page ? '*' : undefined);
      assert.equal(answer.headers['access-control-allow-methods'], page ? 'POST, GET' : undefined);
      assert.equal(answer.headers['cache-control'], cache ? noCache : undefined);
    });
  }

  test('HEAD answers like GET without a body', async () => {
    for (const [target, file, cache] of [
      ['/', 'index.html', false],
      ['/main.js', 'main.js', true],
    ]) {
      const answer = await request(server.port, 'HEAD', target);
      assert.equal(answer.status, 200);
      assert.equal(Number(answer.headers['content-length']), publicFiles[file].length);
      assert.equal(answer.body.length, 0);
      assert.equal(answer.headers['cache-control'], cache ? noCache : undefined);
    }
  });
});

describe('nothing outside the public folder is served', () => {
  const cases = [
    ['/../secret.png', 403],
    ['/../../secret.png', 403],
    ['/%2e%2e/secret.png', 403],
    ['/%2E%2E%2Fsecret.png', 403],
    ['/.%2e/x.js', 403],
    ['/sub/../../x.js', 403],
    ['/sub/%2e%2e/%2e%2e/x.js', 403],
    ['/..%5csecret.png', 404], // a backslash is no separator: a missing file of that name
    ['/%2fsecret.png', 403],
    ['/main.js%00.png', 403],
    ['/sub/../main.js', 200], // stays inside
  ];
  for (const [target, status] of cases) {
    test(`${target} -> ${status}`, async () => {
      const answer = await request(server.port, 'GET', target);
      assert.equal(answer.status, status);
      assert.ok(!answer.body.toString('latin1').includes(SECRET));
      assert.equal(answer.headers['cache-control'], status === 200 ? noCache : undefined);
    });
  }
});

describe('connections', () => {
  test('keep-alive: several requests on one connection, answered in order', async () => {
    const raw = await exchange(
      server.port,
      [
        `GET /main.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`,
        `GET /missing.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`,
        `GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`,
      ].join(''),
    );
    const answers = parseAnswers(raw);
    assert.deepEqual(
      answers.map((a) => a.status),
      [200, 404, 200],
    );
    assert.equal(answers[0].body.toString(), publicFiles['main.js']);
    assert.equal(answers[2].body.toString(), publicFiles['index.html']);
  });

  test('an oversized request header is refused', async () => {
    const answer = await request(server.port, 'GET', '/', { headers: { 'X-Big': 'y'.repeat(16 * 1024) } });
    assert.equal(answer.status, 431);
  });

  test('a malformed request is answered 400', async () => {
    const answers = parseAnswers(await exchange(server.port, 'NOT HTTP AT ALL\r\n\r\n'));
    assert.equal(answers[0].status, 400);
  });

  test('IPv6 loopback is served too', { skip: !existsSync('/proc/net/if_inet6') }, async () => {
    const answer = await request(server.port, 'GET', '/main.js', { host: '::1' });
    assert.equal(answer.status, 200);
  });

  test('a missing index.html fails the page with the page headers', async () => {
    const index = path.join(tree, 'dist', 'public', 'index.html');
    await rename(index, `${index}.away`);
    try {
      const answer = await request(server.port, 'GET', '/');
      assert.equal(answer.status, 500);
      assert.equal(answer.headers['access-control-allow-origin'], '*');
      assert.equal(answer.headers['access-control-allow-methods'], 'POST, GET');
    } finally {
      await rename(`${index}.away`, index);
    }
    assert.equal(await readFile(index, 'latin1'), publicFiles['index.html']);
  });
});

describe('channel handshake', () => {
  test('no Origin, or the same host and port: accepted with compression', async () => {
    for (const origin of [undefined, `http://127.0.0.1:${server.port}`]) {
      const client = await connectChannel(server.port, { origin });
      assert.match(client.extensions, /^permessage-deflate/);
      await client.close();
    }
  });

  test("compression with small windows where the offer lets the server choose the client's", async () => {
    const choosing = await connectChannel(server.port);
    assert.match(choosing.extensionsAnswer, /^permessage-deflate/);
    assert.match(choosing.extensionsAnswer, /server_max_window_bits=9/);
    assert.match(choosing.extensionsAnswer, /server_no_context_takeover/);
    assert.match(choosing.extensionsAnswer, /client_max_window_bits=10/);
    await choosing.close();

    // An offer without client_max_window_bits (as some browsers send) still gets compression.
    const plain = await connectChannel(server.port, { perMessageDeflate: { clientMaxWindowBits: false } });
    assert.match(plain.extensionsAnswer, /^permessage-deflate/);
    assert.doesNotMatch(plain.extensionsAnswer, /client_max_window_bits/);
    plain.sendRaw('{"event":"init"}');
    assert.deepEqual(await plain.nextEvents(3), ['time-sync', 'config', 'ipaddresses']);
    await plain.close();
  });

  test('without an offer, no compression', async () => {
    const client = await connectChannel(server.port, { perMessageDeflate: false });
    assert.equal(client.extensions, '');
    await client.close();
  });

  test('another origin is refused with 403', async () => {
    for (const origin of [
      'http://evil.example',
      `http://localhost:${server.port}`,
      'null',
      `http://127.0.0.1:${server.port + 1}`,
    ]) {
      await assert.rejects(connectChannel(server.port, { origin }), (error) => error.statusCode === 403, origin);
    }
  });

  test('the upgrade is only at /marvolt', async () => {
    await assert.rejects(connectChannel(`ws://127.0.0.1:${server.port}/`), (error) => error.statusCode === 200);
    await assert.rejects(connectChannel(`ws://127.0.0.1:${server.port}/marvolt/`), (error) => error.statusCode === 404);
  });
});
