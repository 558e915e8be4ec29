// The Debian package that scripts/package made for this machine's architecture, in
// $MARVOLT_PACKAGE_FOLDER: its lintian report, the program unpacked into a temporary root, the
// service unit, and what removing and purging do to the service's settings.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile as execFileCallback } from 'node:child_process';
import { cp, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { makeTempFolder, removeFolder, startMarvolt } from '../support/marvolt-process.mjs';

const execFile = promisify(execFileCallback);
const packageFolder = process.env.MARVOLT_PACKAGE_FOLDER;
const publicFolder = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../dist/public');

let workDir;
let deb;
let arch;

before(async () => {
  assert.ok(packageFolder, 'MARVOLT_PACKAGE_FOLDER must be set');
  arch = (await execFile('dpkg', ['--print-architecture'])).stdout.trim();
  const debs = (await readdir(packageFolder)).filter((name) => name.endsWith(`_${arch}.deb`));
  assert.equal(debs.length, 1, `one package for ${arch} in ${packageFolder}`);
  deb = path.join(packageFolder, debs[0]);
  workDir = await makeTempFolder('marvolt-package-');
});

after(async () => {
  if (workDir) await removeFolder(workDir);
});

/** The package's files unpacked into a new folder, as dpkg-deb -x does. */
async function unpacked(name) {
  const root = path.join(workDir, name);
  await execFile('dpkg-deb', ['-x', deb, root]);
  return root;
}

test('lintian: the report names no error', async () => {
  const report = await readFile(path.join(packageFolder, `lintian-${arch}.txt`), 'utf8');
  assert.deepEqual(
    report.split('\n').filter((line) => line.startsWith('E:')),
    [],
  );
});

test('unpacked: the program runs from a temporary root and serves the page and the scripts', async () => {
  const { stdout: listing } = await execFile('dpkg-deb', ['-c', deb]);
  for (const file of [
    './usr/bin/marvolt',
    './lib/systemd/system/marvolt.service',
    './usr/share/man/man1/marvolt.1.gz',
    './usr/share/doc/marvolt/copyright',
  ]) {
    assert.match(listing, new RegExp(` ${file.replaceAll('.', '\\.')}\n`), file);
  }
  const root = await unpacked('run');
  const emptyFolder = path.join(workDir, 'empty');
  await mkdir(emptyFolder);
  const server = await startMarvolt({ bin: path.join(root, 'usr/bin/marvolt'), cwd: emptyFolder });
  try {
    const page = Buffer.from(await (await fetch(`${server.url}/`)).arrayBuffer());
    assert.deepEqual(page, await readFile(path.join(publicFolder, 'index.html')));
    for (const name of (await readdir(publicFolder)).filter((file) => file.endsWith('.js'))) {
      const script = Buffer.from(await (await fetch(`${server.url}/${name}`)).arrayBuffer());
      assert.deepEqual(script, await readFile(path.join(publicFolder, name)), name);
    }
  } finally {
    await server.stop();
  }
  const { stdout: help } = await execFile(path.join(root, 'usr/bin/marvolt'), ['--help']);
  assert.match(help, /^usage: marvolt /);
});

test('unit: systemd-analyze verify finds nothing to say about marvolt.service', async () => {
  // The package's root with the system's own units beside it, for the targets the unit names.
  const root = await unpacked('unit');
  await cp('/lib/systemd/system', path.join(root, 'lib/systemd/system'), {
    recursive: true,
    force: false,
    errorOnExist: false,
    verbatimSymlinks: true,
  });
  const { stdout, stderr } = await execFile('systemd-analyze', [
    'verify',
    '--man=no',
    `--root=${root}`,
    '/lib/systemd/system/marvolt.service',
  ]);
  assert.equal(stdout + stderr, '');
  const unit = await readFile(path.join(root, 'lib/systemd/system/marvolt.service'), 'utf8');
  assert.doesNotMatch(unit, /^Environment=MARVOLT_OPERATOR_KEY=/m, 'a key in a plain Environment= line');
});

/** The package's maintainer scripts, unpacked into a folder of their own under name. */
async function maintainerScripts(name) {
  const control = path.join(workDir, `control-${name}`);
  await execFile('dpkg-deb', ['-e', deb, control]);
  return control;
}

/** Runs script with sh in a mount namespace of its own, so that what it mounts over leaves the
 *  machine's folders untouched; folder holds the script. Resolves to { stdout, stderr }. */
async function inOwnMounts(folder, script) {
  await mkdir(folder, { recursive: true });
  const file = path.join(folder, 'check.sh');
  await writeFile(file, `set -e\n${script}`);
  return execFile('unshare', ['--mount', '--propagation', 'private', 'sh', file]);
}

test('scripts: removing stops a running service first, an upgrade leaves it to the new version', async () => {
  const control = await maintainerScripts('prerm');
  const folder = path.join(workDir, 'prerm');
  const bin = path.join(folder, 'fake-bin');
  await mkdir(bin, { recursive: true });
  await writeFile(path.join(bin, 'deb-systemd-invoke'), '#!/bin/sh\necho "invoked $*" >&2\n', { mode: 0o755 });
  // A /run that says systemd runs.
  const { stderr } = await inOwnMounts(
    folder,
    `mount -t tmpfs tmpfs /run
mkdir -p /run/systemd/system
PATH=${bin}:$PATH
echo remove >&2
${control}/prerm remove
echo upgrade >&2
${control}/prerm upgrade 1.1.0
`,
  );
  assert.equal(stderr, 'remove\ninvoked stop marvolt.service\nupgrade\n');
});

test('scripts: removing keeps the service settings, purging removes them', async () => {
  const control = await maintainerScripts('postrm');
  // Over an empty /var/lib.
  const { stdout } = await inOwnMounts(
    path.join(workDir, 'postrm'),
    `mount -t tmpfs tmpfs /var/lib
mkdir -p /var/lib/private/marvolt
ln -s private/marvolt /var/lib/marvolt
echo '{}' > /var/lib/private/marvolt/marvolt.conf
${control}/postrm remove
test -f /var/lib/marvolt/marvolt.conf
echo kept
${control}/postrm purge
test ! -e /var/lib/private/marvolt && test ! -e /var/lib/marvolt
echo purged
`,
  );
  assert.equal(stdout, 'kept\npurged\n');
});
