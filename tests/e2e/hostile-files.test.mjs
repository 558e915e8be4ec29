// Links against the real binary: a link in the public folder that leads out of it, and a
// settings file reached through a link that someone else put in a shared folder.
import assert from 'node:assert/strict';
import { chmod, copyFile, lchown, mkdir, readFile, symlink, unlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeTempFolder, marvoltBinary, removeFolder, startMarvolt } from '../support/marvolt-process.mjs';
import { request } from '../support/raw-http.mjs';
import { nextOf, registeredDisplay } from './hostile-support.mjs';
import { sleep } from '../support/waiting.mjs';

const SECRET = 'SECRET-OUTSIDE-THE-PUBLIC-FOLDER';
const NOBODY = 65534;

let tree;

before(async () => {
  tree = await makeTempFolder('marvolt-links-');
});

after(async () => {
  await removeFolder(tree);
});

test('only regular files whose real path lies inside the public folder are served', async (t) => {
  // T/build/bin/marvolt serves T/dist/public.
  const bin = path.join(tree, 'build', 'bin', 'marvolt');
  const publicFolder = path.join(tree, 'dist', 'public');
  await mkdir(path.dirname(bin), { recursive: true });
  await mkdir(path.join(publicFolder, 'sub'), { recursive: true });
  await copyFile(marvoltBinary(), bin);
  await writeFile(path.join(publicFolder, 'index.html'), '<!doctype html><title>page</title>');
  await writeFile(path.join(publicFolder, 'real.png'), 'inside');
  await writeFile(path.join(tree, 'secret.txt'), SECRET);
  const links = {
    'out.png': path.join(tree, 'secret.txt'),
    'passwd.png': '/etc/passwd',
    'relative.js': '../../secret.txt',
    'sub/up.png': '../../../secret.txt',
    'folder.js': tree,
    'inside.png': 'real.png',
  };
  for (const [name, target] of Object.entries(links)) await symlink(target, path.join(publicFolder, name));
  const server = await startMarvolt({ bin, config: path.join(tree, 'marvolt.conf') });
  try {
    const statuses = {};
    for (const name of Object.keys(links)) {
      const answer = await request(server.port, 'GET', `/${name}`);
      statuses[name] = answer.status;
      assert.ok(!answer.body.toString('latin1').includes(SECRET), name);
      assert.ok(!answer.body.toString('latin1').includes('root:'), name);
    }
    t.diagnostic(`answers: ${JSON.stringify(statuses)}`);
    assert.deepEqual(statuses, {
      'out.png': 404,
      'passwd.png': 404,
      'relative.js': 404,
      'sub/up.png': 404,
      'folder.js': 404,
      'inside.png': 200,
    });
    assert.equal((await request(server.port, 'GET', '/inside.png')).body.toString(), 'inside');
  } finally {
    await server.stop();
  }
});

test("a settings file through someone else's link in a shared folder is not replaced", {
  skip: process.getuid() !== 0 && 'needs root to give a link to another user',
}, async (t) => {
  // A sticky folder that everybody may write, like /tmp; the server's settings file is to be
  // made there. Another user puts a link in its place, pointing at a file of ours.
  const shared = path.join(tree, 'shared');
  await mkdir(shared);
  await chmod(shared, 0o1777);
  const precious = path.join(tree, 'precious.conf');
  await writeFile(precious, 'precious content');
  const configPath = path.join(shared, 'marvolt.conf');
  const server = await startMarvolt({ config: configPath });
  try {
    const operator = await registeredDisplay(server.port, 'operator', { perMessageDeflate: false });
    const watcher = await registeredDisplay(server.port, 'watcher', { perMessageDeflate: false });
    await symlink(precious, configPath);
    await lchown(configPath, NOBODY, NOBODY);

    operator.send('schedule_update', ['through the link']);
    operator.send('force_time_sync');
    await nextOf(watcher, 'time-sync');
    await sleep(200);
    const heard = watcher.messages.filter((m) => m.event === 'schedule');
    const content = await readFile(precious, 'utf8');
    t.diagnostic(
      `the link's target after a save: ${JSON.stringify(content.slice(0, 40))}; schedules heard: ${heard.length}`,
    );
    assert.equal(content, 'precious content');
    assert.equal(heard.length, 0, 'a schedule that was not stored went out');

    // Without the link the next save works again.
    await unlink(configPath);
    operator.send('schedule_update', ['stored']);
    assert.deepEqual((await nextOf(watcher, 'schedule')).data, ['stored']);
    assert.deepEqual(JSON.parse(await readFile(configPath, 'utf8')).schedule, ['stored']);
    await operator.close();
    await watcher.close();
  } finally {
    await server.stop();
  }
});
