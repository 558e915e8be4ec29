// The controls along the top of the screen: they appear when the mouse moves or the screen
// is touched and fade away again. The screen menu holds this display's own choices.

import { h, setText, setHidden, setAttr, emit } from './dom.js';
import { canOperate } from './operator-access.js';
import { displayLabel } from './session.js';
import { LANGUAGES } from './texts.js';

const ICONS = {
  operator:
    '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0" /><circle cx="16" cy="6" r="2"/><circle cx="10" cy="12" r="2"/><circle cx="18" cy="18" r="2"/></svg>',
  screen:
    '<svg viewBox="0 0 24 24" aria-hidden="true"><rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/></svg>',
  fullscreen: '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"/></svg>',
};

function iconButton(name, labelText, props) {
  const button = h('button', Object.assign({ type: 'button', class: 'cb-button' }, props));
  button.innerHTML = ICONS[name];
  button.append(h('span', { class: 'cb-button-label' }, labelText));
  return button;
}

export function createControlBar(root) {
  const name = h('span', { class: 'cb-name', 'data-test': 'display-name' });
  const hint = h('span', { class: 'cb-hint' });
  const operator = iconButton('operator', 'Operator', {
    'aria-keyshortcuts': 'O',
    'data-test': 'open-operator',
    onclick: () => emit(root, 'panel-toggle'),
  });
  // The screen menu opens and closes as a disclosure: it holds fields, not menu items.
  const screenButton = iconButton('screen', 'Screen', {
    'aria-controls': 'screen-menu',
    'data-test': 'screen-button',
    onclick: () => emit(root, 'screen-menu-toggle'),
  });
  const fullscreen = iconButton('fullscreen', 'Fullscreen', {
    'aria-keyshortcuts': 'F',
    onclick: () => emit(root, 'fullscreen'),
  });
  const chime = h('input', {
    type: 'checkbox',
    onchange: (e) => emit(root, 'local-set', { key: 'chime', value: e.target.checked }),
  });
  const mirror = h('input', {
    type: 'checkbox',
    onchange: (e) => emit(root, 'local-set', { key: 'mirror', value: e.target.checked }),
  });
  const choose = (key, value) => emit(root, 'local-set', { key, value });
  const language = h(
    'select',
    {
      'data-test': 'screen-language',
      'aria-label': 'Language of this screen',
      onchange: (e) => choose('language', e.target.value || null),
    },
    h('option', { value: '' }, 'English (default)'),
    LANGUAGES.map(([code, name]) => h('option', { value: code }, name)),
  );
  const hours = h(
    'select',
    {
      'data-test': 'screen-clock',
      'aria-label': 'Clock of this screen',
      onchange: (e) => choose('hour12', e.target.value === '' ? null : e.target.value === '12'),
    },
    h('option', { value: '' }, '24-hour (default)'),
    h('option', { value: '24' }, '24-hour'),
    h('option', { value: '12' }, '12-hour'),
  );
  const setByOperator = h('p', { class: 'muted small', hidden: true });
  const menu = h(
    'div',
    { class: 'cb-menu', id: 'screen-menu', role: 'group', 'aria-labelledby': 'screen-menu-title', hidden: true },
    h('div', { class: 'cb-menu-title', id: 'screen-menu-title' }, 'This screen only'),
    h('label', { class: 'switch' }, chime, h('span', {}, 'Chime when a countdown reaches zero')),
    h('button', { type: 'button', class: 'link-button', onclick: () => emit(root, 'chime-test') }, 'Play the chime'),
    h('label', { class: 'switch' }, mirror, h('span', {}, 'Mirror the picture (teleprompter glass)')),
    h('label', { class: 'cb-field' }, h('span', {}, 'Language'), language),
    h('label', { class: 'cb-field' }, h('span', {}, 'Clock'), hours),
    setByOperator,
  );
  root.append(
    h(
      'div',
      { class: 'cb-left' },
      h('img', { class: 'cb-logo', src: '/marvolt-mark.png', alt: '', width: 28, height: 28 }),
      name,
      hint,
    ),
    h('div', { class: 'cb-right' }, operator, h('div', { class: 'cb-menu-wrap' }, screenButton, menu), fullscreen),
  );

  return {
    update(state) {
      // Faded controls take no focus and no keys: Tab passes them by, Enter cannot reach them.
      const visible = state.ui.controls || state.ui.screenMenu;
      root.classList.toggle('is-visible', visible);
      if (!visible && root.contains(document.activeElement)) document.activeElement.blur();
      root.inert = !visible;
      setText(name, displayLabel(state.self, state.clients) || 'Marvolt');
      const cues = [];
      if (state.shownCues.blackout) cues.push('Blackout on');
      if (state.shownCues.message) cues.push('Message on screen');
      setText(hint, cues.join(' \u00b7 '));
      setHidden(hint, cues.length === 0);
      setHidden(operator, !canOperate(state));
      setAttr(operator, 'aria-pressed', String(state.ui.panel));
      setHidden(menu, !state.ui.screenMenu);
      setAttr(screenButton, 'aria-expanded', String(state.ui.screenMenu));
      chime.checked = state.local.chime;
      mirror.checked = state.local.mirror;
      if (document.activeElement !== language) language.value = state.local.language || '';
      if (document.activeElement !== hours)
        hours.value = state.local.hour12 === null ? '' : state.local.hour12 ? '12' : '24';
      const byOperator = ['language', 'hour12'].filter((k) => state.choices.setBy[k] === 'operator');
      language.disabled = byOperator.includes('language');
      hours.disabled = byOperator.includes('hour12');
      setHidden(setByOperator, byOperator.length === 0);
      setText(
        setByOperator,
        `The operator set the ${byOperator.map((k) => (k === 'language' ? 'language' : 'clock')).join(' and the ')} of this display.`,
      );
    },
  };
}
