// The operator's choices for one display, on its card in the display list: its role, and
// under the card what its audience screen leaves out and the language and clock of its texts.

import { h, setHidden, emit } from './dom.js';
import { LANGUAGES } from './texts.js';
import { HIDE_KEYS, operatorChoices } from './display-choices.js';
import { ROLES, isRole } from './targets.js';

const HIDE_TEXTS = {
  hideLateness: ['No lateness', 'Leaves out the "min late" badge'],
  hideNext: ['No next item', 'Leaves out the next item'],
  hideSpeaker: ['No speaker', 'Leaves out the speaker\u2019s name'],
};

export function createDisplayChoicesForm(root, id) {
  const send = (changes) => emit(root, 'display-choices', { id, changes });
  const hides = HIDE_KEYS.map((key) => {
    const input = h('input', {
      type: 'checkbox',
      'data-test': `choice-${key}`,
      onchange: (e) => send({ [key]: e.target.checked }),
    });
    return {
      key,
      input,
      label: h('label', { class: 'chip', title: HIDE_TEXTS[key][1] }, input, h('span', {}, HIDE_TEXTS[key][0])),
    };
  });
  const language = h(
    'select',
    {
      'data-test': 'choice-language',
      'aria-label': 'Language of the display',
      onchange: (e) => send({ language: e.target.value || null }),
    },
    h('option', { value: '' }, 'Language: as the screen chooses'),
    LANGUAGES.map(([code, name]) => h('option', { value: code }, name)),
  );
  const clock = h(
    'select',
    {
      'data-test': 'choice-clock',
      'aria-label': 'Clock of the display',
      onchange: (e) => send({ hour12: e.target.value === '' ? null : e.target.value === '12' }),
    },
    h('option', { value: '' }, 'Clock: as the screen chooses'),
    h('option', { value: '24' }, '24-hour clock'),
    h('option', { value: '12' }, '12-hour clock'),
  );
  const role = h(
    'select',
    {
      class: 'client-role',
      'data-test': 'client-role',
      'aria-label': 'Role of the display',
      title: 'Messages, blackouts and timers can go to the displays of one role',
      onchange: (e) => send({ role: e.target.value || null }),
    },
    h('option', { value: '' }, 'No role'),
    ROLES.map(([value, name]) => h('option', { value }, name)),
  );
  const form = h(
    'div',
    { class: 'client-choices', hidden: true, 'data-test': 'client-choices' },
    h(
      'div',
      { class: 'client-actions' },
      hides.map((x) => x.label),
    ),
    h('div', { class: 'client-actions' }, language, clock),
  );
  const summary = h('span', { class: 'muted small', 'data-test': 'choices-summary' });
  const toggle = h(
    'button',
    {
      type: 'button',
      class: 'quiet-button',
      'aria-expanded': 'false',
      'data-test': 'client-choices-toggle',
      onclick: () => {
        setHidden(form, !form.hidden);
        toggle.setAttribute('aria-expanded', String(!form.hidden));
      },
    },
    'Choices',
  );
  return {
    role,
    toggle,
    form,
    summary,
    update(schedule) {
      const chosen = operatorChoices(schedule, id);
      if (document.activeElement !== role) role.value = isRole(chosen.role) ? chosen.role : '';
      for (const x of hides) x.input.checked = chosen[x.key] === true;
      if (document.activeElement !== language)
        language.value = LANGUAGES.some(([c]) => c === chosen.language) ? chosen.language : '';
      if (document.activeElement !== clock)
        clock.value = typeof chosen.hour12 === 'boolean' ? (chosen.hour12 ? '12' : '24') : '';
      const parts = [
        ...hides.filter((x) => x.input.checked).map((x) => HIDE_TEXTS[x.key][0]),
        ...(language.value ? [LANGUAGES.find(([c]) => c === language.value)[1]] : []),
        ...(clock.value ? [`${clock.value}-hour clock`] : []),
      ];
      summary.textContent = parts.join(' \u00b7 ');
    },
  };
}
