#!/usr/bin/env node
// Checks that the display runs on the browsers of 2017 (Chrome 61, Safari 11): every module
// that the display entry imports, directly or through others, parses as ES2017 and calls none
// of the newer library functions. Prints each fault as "file:line:column: what" and exits 1
// when there is one.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse } from 'acorn';

const PUBLIC = path.join(path.dirname(fileURLToPath(import.meta.url)), '../dist/public');
const DISPLAY_ENTRY = path.join(PUBLIC, 'app.js');

// Newer than those browsers: globals, methods of any value, and functions of Object and Promise.
const NEWER_GLOBALS = new Set(['globalThis', 'structuredClone', 'queueMicrotask']);
const NEWER_METHODS = new Set([
  'at',
  'finally',
  'findLast',
  'findLastIndex',
  'flat',
  'flatMap',
  'matchAll',
  'replaceAll',
  'replaceChildren',
  'toReversed',
  'toSorted',
  'toSpliced',
  'trimEnd',
  'trimStart',
]);
const NEWER_STATICS = {
  Object: new Set(['fromEntries', 'groupBy', 'hasOwn']),
  Promise: new Set(['allSettled', 'any', 'withResolvers']),
};

/** Every node below node, with the key it hangs from in its parent. */
function* nodesOf(node, key = null, parent = null) {
  yield { node, key, parent };
  for (const [childKey, value] of Object.entries(node)) {
    for (const child of Array.isArray(value) ? value : [value]) {
      if (child && typeof child.type === 'string') yield* nodesOf(child, childKey, node);
    }
  }
}

/** Whether an identifier names a variable, not a property or a key. */
function isReference({ node, key, parent }) {
  if (node.type !== 'Identifier' || !parent) return false;
  if (parent.type === 'MemberExpression' && key === 'property' && !parent.computed) return false;
  const named = parent.type === 'Property' || parent.type === 'MethodDefinition';
  return !(named && key === 'key' && !parent.computed);
}

/** The newer library function that a call calls, or null. */
function newerCall(call) {
  const callee = call.callee;
  if (callee.type !== 'MemberExpression' || callee.computed) return null;
  const name = callee.property.name;
  const owner = callee.object.type === 'Identifier' ? callee.object.name : null;
  if (NEWER_STATICS[owner]?.has(name)) return `${owner}.${name}()`;
  return NEWER_METHODS.has(name) ? `.${name}()` : null;
}

/** The faults of a module's tree ({at, what}), and the files it imports. */
function inspect(tree, file) {
  const faults = [];
  const imports = [];
  for (const entry of nodesOf(tree)) {
    const { node } = entry;
    const at = node.loc.start;
    if (node.source && /^(Import|Export\w+)Declaration$/.test(node.type)) {
      const specifier = node.source.value;
      if (specifier.startsWith('/')) imports.push(path.join(PUBLIC, specifier));
      else if (specifier.startsWith('.')) imports.push(path.resolve(path.dirname(file), specifier));
      else faults.push({ at, what: `imports "${specifier}", which is no file of the page` });
    } else if (isReference(entry) && NEWER_GLOBALS.has(node.name)) {
      faults.push({ at, what: `${node.name} is newer than those browsers` });
    } else if (node.type === 'CallExpression' && newerCall(node)) {
      faults.push({ at, what: `${newerCall(node)} is newer than those browsers` });
    }
  }
  return { faults, imports };
}

/** A module's tree as ES2017 and its faults; the tree of the newest syntax for a module that
 *  is not ES2017, so that its imports are followed all the same (null when neither parses). */
function read(file) {
  const options = { sourceType: 'module', locations: true };
  const text = readFileSync(file, 'utf8');
  try {
    return { tree: parse(text, { ...options, ecmaVersion: 2017 }), faults: [] };
  } catch (error) {
    if (!(error instanceof SyntaxError)) throw error;
    const fault = { at: error.loc, what: `${error.message.replace(/ \(\d+:\d+\)$/, '')} (as ES2017)` };
    try {
      return { tree: parse(text, { ...options, ecmaVersion: 'latest' }), faults: [fault] };
    } catch {
      return { tree: null, faults: [fault] };
    }
  }
}

const faults = [];
const seen = new Set([DISPLAY_ENTRY]);
const queue = [{ file: DISPLAY_ENTRY, from: 'the display entry' }];
while (queue.length) {
  const { file, from } = queue.shift();
  const name = path.relative(process.cwd(), file);
  let module;
  try {
    module = read(file);
  } catch (error) {
    faults.push(`${from}: cannot read ${name}: ${error.message}`);
    continue;
  }
  const found = module.tree ? inspect(module.tree, file) : { faults: [], imports: [] };
  for (const { at, what } of [...module.faults, ...found.faults]) {
    faults.push(`${name}:${at.line}:${at.column + 1}: ${what}`);
  }
  for (const next of found.imports) {
    if (seen.has(next)) continue;
    seen.add(next);
    queue.push({ file: next, from: name });
  }
}

for (const fault of faults) console.error(fault);
console.log(`${seen.size} modules of the display checked as ES2017: ${faults.length} faults`);
process.exitCode = faults.length ? 1 : 0;
