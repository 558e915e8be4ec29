// The choice of who a cue is for, in a small disclosure: every display, or some roles and
// displays, each a checkbox. What it holds stays on this page until sent.

import { h, setText, setHidden, emit } from './dom.js';
import { displayLabel, isOnline } from './session.js';
import { ROLES, cleanTargets } from './targets.js';
import { targetsText } from './target-names.js';

/** name: what the choice is for, as its label says it ("The message goes to");
 *  testName: its data-test prefix; onChange(): after the operator changed the choice. */
export function createTargetPicker({ name, testName, onChange }) {
  let chosen = [];
  let clients = [];
  let selfId = null;
  let shownDisplays = '';

  const chip = (value, text, extra) => {
    const input = h('input', {
      type: 'checkbox',
      'data-test': `${testName}-target`,
      'data-target': value,
      onchange: () => pick(value, input.checked),
    });
    return { value, input, el: h('label', { class: 'chip' }, input, h('span', {}, text, extra || null)) };
  };
  const all = chip('', 'All displays');
  const roles = ROLES.map(([value, text]) => chip(value, text));
  let displays = [];
  const displayBox = h('div', { class: 'target-chips' });
  const displaysHead = h('div', { class: 'target-head small muted' }, 'Displays');
  const summaryText = h('span', { class: 'target-summary-text', 'data-test': `${testName}-targets` });
  const menu = h(
    'details',
    { class: 'target-menu' },
    h('summary', { 'data-test': `${testName}-target-toggle` }, h('span', { class: 'muted' }, 'To: '), summaryText),
    h(
      'div',
      { class: 'target-options', role: 'group', 'aria-label': name },
      h('div', { class: 'target-chips' }, all.el),
      h('div', { class: 'target-head small muted' }, 'Roles'),
      h(
        'div',
        { class: 'target-chips' },
        roles.map((r) => r.el),
      ),
      displaysHead,
      displayBox,
    ),
  );

  function pick(value, on) {
    if (value === '') chosen = [];
    else if (on) chosen = chosen.concat([value]);
    else chosen = chosen.filter((target) => target !== value);
    draw();
    if (onChange) onChange();
  }

  /** The displays to offer: those connected, and any chosen one that is not. */
  function drawDisplays() {
    const offered = clients.filter((c) => typeof c.id === 'string' && (isOnline(c) || chosen.indexOf(c.id) >= 0));
    const key = JSON.stringify(offered.map((c) => [c.id, displayLabel(c, clients), isOnline(c)]).concat([selfId]));
    if (key === shownDisplays) return;
    shownDisplays = key;
    displays = offered.map((c) =>
      chip(
        c.id,
        displayLabel(c, clients),
        c.id === selfId
          ? h('span', { class: 'muted' }, ' (this one)')
          : isOnline(c)
            ? null
            : h('span', { class: 'muted' }, ' (offline)'),
      ),
    );
    displayBox.replaceChildren(...displays.map((d) => d.el));
    setHidden(displaysHead, displays.length === 0);
  }

  function draw() {
    drawDisplays();
    all.input.checked = chosen.length === 0;
    for (const option of roles.concat(displays)) option.input.checked = chosen.indexOf(option.value) >= 0;
    setText(summaryText, targetsText(chosen, clients));
  }

  return {
    el: menu,
    /** The chosen targets: [] for every display. */
    targets: () => chosen.slice(),
    /** Chooses targets, as a preset does. */
    set(to) {
      chosen = cleanTargets(to);
      draw();
    },
    update(state) {
      clients = state.clients;
      selfId = state.self.id;
      draw();
    },
  };
}

/** Sends a cue: for every display (no targets) as the page's own action type with detail,
 *  else as the channel's show_action with parameters and the targets. */
export function emitCue(root, targets, [type, detail], [action, parameters]) {
  if (targets.length === 0) emit(root, type, detail);
  else emit(root, 'show-action', { action, parameters: Object.assign({}, parameters, { to: targets }) });
}
