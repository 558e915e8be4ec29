#!/usr/bin/env node
// Checks that the display runs on the browsers of 2017 (Chrome 61, Safari 11): every module
// that the display entry imports, directly or through others, parses as ES2017 and calls none
// of the newer library functions; and the page's style uses none of the newer CSS that would
// break the display's layout there, unless a declaration those browsers keep comes before it.
// Prints each fault as "file:line:column: what" (the style's: "file:line: selector: what") and
// exits 1 when there is one.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse } from 'acorn';

const PUBLIC = path.join(path.dirname(fileURLToPath(import.meta.url)), '../dist/public');
const DISPLAY_ENTRY = path.join(PUBLIC, 'app.js');
const PAGE = path.join(PUBLIC, 'index.html');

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

// Newer CSS: what it is, whether every rule of the style is checked for it or only the display's
// (those that can match an element of the display's), whether a declaration of the same property
// before it in the rule, which those browsers keep, makes it good, and its test of a declaration.
const NEWER_CSS = [
  { what: 'inset', everywhere: true, test: ({ property }) => property === 'inset' },
  {
    what: 'a logical property',
    everywhere: true,
    test: ({ property }) => /^(margin|padding)-(block|inline)/.test(property),
  },
  {
    what: 'clamp(), min() or max()',
    everywhere: true,
    fallback: true,
    test: ({ value }) => /\b(clamp|min|max)\(/.test(value),
  },
  {
    what: 'gap, which those browsers lack in a flex box (margins there, and grid-gap in a grid)',
    test: ({ property }) => /^(row-|column-)?gap$/.test(property),
  },
  {
    what: 'overflow-wrap: anywhere',
    fallback: true,
    test: ({ property, value }) => property === 'overflow-wrap' && value === 'anywhere',
  },
  {
    what: 'a weight between the hundreds',
    fallback: true,
    test: ({ property, value }) => property === 'font-weight' && /^\d+$/.test(value) && value % 100 !== 0,
  },
];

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

/** The expression whose strings name the classes that node gives an element, or null: the value
 *  of a `class` property, what is assigned to className, the first argument to a classList method. */
function classesGiven(node) {
  if (node.type === 'Property' && !node.computed && (node.key.name ?? node.key.value) === 'class') return node.value;
  if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression') {
    return node.left.property.name === 'className' ? node.right : null;
  }
  const callee = node.type === 'CallExpression' ? node.callee : null;
  const onClassList = callee?.type === 'MemberExpression' && callee.object.type === 'MemberExpression';
  return onClassList && callee.object.property.name === 'classList' ? (node.arguments[0] ?? null) : null;
}

/** The words of the strings in an expression. */
function wordsIn(expression) {
  const words = [];
  for (const { node } of nodesOf(expression)) {
    const text = node.type === 'TemplateElement' ? node.value.cooked : node.value;
    if (node.type === 'TemplateElement' || (node.type === 'Literal' && typeof text === 'string')) {
      words.push(...text.split(/\s+/).filter(Boolean));
    }
  }
  return words;
}

/** The faults of a module's tree ({at, what}), the files it imports and the classes it gives. */
function inspect(tree, file) {
  const faults = [];
  const imports = [];
  const classes = [];
  for (const entry of nodesOf(tree)) {
    const { node } = entry;
    const at = node.loc.start;
    const given = classesGiven(node);
    if (given) classes.push(...wordsIn(given));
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
  return { faults, imports, classes };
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

/** The rules of a style sheet, those in @media and @supports too, but not the keyframes:
 *  [{selector, declarations: [{property, value, at}]}], at: the offset in text. */
function rulesOf(text) {
  const plain = text.replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, ' '));
  const rules = [];
  const blocks = [];
  let start = 0;
  for (let i = 0; i < plain.length; i++) {
    if (plain[i] === '{') {
      blocks.push({ prelude: plain.slice(start, i).trim(), from: i + 1 });
      start = i + 1;
    } else if (plain[i] === '}') {
      const { prelude, from } = blocks.pop();
      if (!prelude.startsWith('@') && !blocks.some((b) => b.prelude.startsWith('@keyframes'))) {
        const declarations = [...plain.slice(from, i).matchAll(/([\w-]+)\s*:\s*([^;]*)/g)].map((m) => ({
          property: m[1].toLowerCase(),
          value: m[2].replace(/!important/, '').trim(),
          at: from + m.index,
        }));
        rules.push({ selector: prelude.replace(/\s+/g, ' '), declarations });
      }
      start = i + 1;
    }
  }
  return rules;
}

/** The faults of the page's style ({at, selector, what}, at: the offset in the page), and how
 *  many rules it has. displayClasses: the classes that the display's modules give elements. */
function inspectStyle(page, displayClasses) {
  const style = /<style>([\s\S]*?)<\/style>/.exec(page);
  const offset = style.index + '<style>'.length;
  // A selector of the display's: every class it asks for (outside :not() and the like) is one
  // that the display gives; so is one that asks for none, as #stage.
  const ofDisplay = (selector) =>
    [...selector.replace(/:[\w-]+\([^)]*\)/g, '').matchAll(/\.([\w-]+)/g)].every(([, name]) =>
      displayClasses.has(name),
    );
  const faults = [];
  const rules = rulesOf(style[1]);
  for (const { selector, declarations } of rules) {
    const checked = NEWER_CSS.filter((newer) => newer.everywhere || selector.split(',').some(ofDisplay));
    const newerOf = (declaration) => checked.filter((newer) => newer.test(declaration));
    declarations.forEach((declaration, i) => {
      const kept = declarations.slice(0, i).some((d) => d.property === declaration.property && !newerOf(d).length);
      for (const newer of newerOf(declaration)) {
        if (newer.fallback && kept) continue;
        const what = newer.fallback ? `${newer.what} with no plain ${declaration.property} before it` : newer.what;
        faults.push({ at: offset + declaration.at, selector, what });
      }
    });
  }
  return { faults, rules: rules.length };
}

const faults = [];
const displayClasses = new Set();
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
  const found = module.tree ? inspect(module.tree, file) : { faults: [], imports: [], classes: [] };
  for (const name of found.classes) displayClasses.add(name);
  for (const { at, what } of [...module.faults, ...found.faults]) {
    faults.push(`${name}:${at.line}:${at.column + 1}: ${what}`);
  }
  for (const next of found.imports) {
    if (seen.has(next)) continue;
    seen.add(next);
    queue.push({ file: next, from: name });
  }
}

const page = readFileSync(PAGE, 'utf8');
const style = inspectStyle(page, displayClasses);
const styleFaults = style.faults.map(({ at, selector, what }) => {
  const line = page.slice(0, at).split('\n').length;
  return `${path.relative(process.cwd(), PAGE)}:${line}: ${selector}: ${what}`;
});

for (const fault of [...faults, ...styleFaults]) console.error(fault);
console.log(`${seen.size} modules of the display checked as ES2017: ${faults.length} faults`);
console.log(`${style.rules} rules of the page's style checked for those browsers: ${styleFaults.length} faults`);
process.exitCode = faults.length || styleFaults.length ? 1 : 0;
