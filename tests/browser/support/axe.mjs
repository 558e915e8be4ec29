// axe-core in a test's page: its script, from node_modules, is put into the page by the test
// (the served page never loads it, and the venue has no internet), then run on the whole
// document under WCAG 2.1 AA and axe's best practices.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** WCAG 2.0 A and AA, 2.1 AA, best practices; and label-content-name-mismatch, which axe
 *  leaves off by default. */
export const AXE_OPTIONS = {
  runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21aa', 'best-practice'] },
  rules: { 'label-content-name-mismatch': { enabled: true } },
  resultTypes: ['violations'],
};

/** The impacts that fail a view. */
export const FAILING = new Set(['serious', 'critical']);

/** The version of axe-core the tests run. */
export const axeVersion = require('axe-core/package.json').version;

/**
 * axe's violations on page as it is now: [{id, impact, help, nodes: [{target, summary}]}].
 * Animations are brought to rest first (a fade at its end, a pulse at its start), so that
 * colours are read as they stand, not half-way through.
 */
export async function axeViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE_SOURCE });
  return page.evaluate(async (options) => {
    for (const animation of document.getAnimations()) {
      if (animation.effect?.getTiming().iterations === Number.POSITIVE_INFINITY) {
        animation.pause();
        animation.currentTime = 0;
      } else animation.finish();
    }
    const result = await window.axe.run(document, options);
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
    }));
  }, AXE_OPTIONS);
}

/** One line per rule: "serious color-contrast x21: Elements must meet minimum ...". */
export function findingLines(violations) {
  return violations.map((v) => `${v.impact} ${v.id} x${v.nodes.length}: ${v.help}`);
}

/** The findings in full: each rule, then each element it names and why. */
export function findingDetails(violations) {
  return violations
    .map(
      (v) =>
        `${v.impact} ${v.id} x${v.nodes.length}: ${v.help}\n` +
        v.nodes.map((n) => `    ${n.target}\n      ${n.summary?.replace(/\n/g, '\n      ')}`).join('\n'),
    )
    .join('\n');
}
