// The blackout on the operator's Live tab: who it goes to, the button that turns it on and
// off there, and which targets are black now, each with a button that ends it.

import { h, setText, setAttr, emit } from './dom.js';
import { createTargetPicker, emitCue } from './target-picker.js';
import { createCueEntries } from './cue-entries.js';
import { allIn, targetRank, targetedOf } from './targets.js';
import { targetLabel, targetsText } from './target-names.js';

function blackoutLines(root, targeted, clients) {
  const ordered = targeted.blackout.slice().sort((a, b) => targetRank(a) - targetRank(b));
  return ordered.map((target) => {
    const where = targetLabel(target, clients);
    return {
      text: `Black: ${where}`,
      button: 'End',
      label: `End the blackout on ${where}`,
      onclick: () => emit(root, 'show-action', { action: 'blackout', parameters: { on: false, to: [target] } }),
    };
  });
}

/** The button's text: whether the chosen targets (none: every display) are black, by names. */
function buttonText(targets, on, names) {
  if (targets.length === 0) return on ? 'Blackout is ON \u2013 click to end' : 'Black out all displays';
  return on ? `Blackout is ON for ${names} \u2013 click to end` : `Black out ${names}`;
}

export function createBlackoutCard(root) {
  let lastState = null;
  let on = false;
  const to = createTargetPicker({
    name: 'The blackout goes to',
    testName: 'blackout',
    onChange: () => {
      if (lastState) card.update(lastState);
    },
  });
  const entries = createCueEntries({ testName: 'blackout-entries', kind: 'black' });
  const button = h('button', {
    type: 'button',
    class: 'blackout-button',
    'data-test': 'blackout',
    onclick: () => emitCue(root, to.targets(), ['blackout-toggle', {}], ['blackout', { on: !on }]),
  });
  const about = h('p', { class: 'muted' });
  const el = h('div', { class: 'card' }, h('h3', {}, 'Blackout'), about, to.el, button, entries.el);

  const card = {
    el,
    update(state) {
      lastState = state;
      const schedule = state.schedule && state.schedule.ok ? state.schedule.schedule : null;
      const targeted = targetedOf(state.cues);
      to.update(state);
      entries.show(blackoutLines(root, targeted, state.clients));
      const chosen = to.targets();
      on = chosen.length ? allIn(chosen, targeted.blackout) : Boolean(schedule && schedule.blackout);
      setText(button, buttonText(chosen, on, targetsText(chosen, state.clients)));
      setText(
        about,
        chosen.length ? 'Turns the chosen displays\u2019 stage black.' : 'Turns every display\u2019s stage black.',
      );
      button.classList.toggle('is-on', on);
      setAttr(button, 'aria-pressed', String(on));
      button.disabled = !schedule;
    },
  };
  return card;
}
