// The operator's panel: out of the way until asked for, never on a display whose controls
// are turned off. Tabs for the live cues, the schedule, the displays and the addresses.

import { h, setHidden, setText, setAttr, emit } from './dom.js';
import { canOperate } from './operator-access.js';
import { createLiveControls } from './live-controls.js';
import { createScheduleEditor } from './schedule-editor.js';
import { createDisplaysList } from './displays-list.js';
import { createAddressesPanel } from './addresses-panel.js';
import { isOnline } from './session.js';

const TABS = [
  ['live', 'Live'],
  ['schedule', 'Schedule'],
  ['displays', 'Displays'],
  ['connect', 'Connect'],
];

export function createOperatorPanel(root) {
  const sections = {};
  const components = [];
  const body = h('div', { class: 'op-body' });
  const makers = {
    live: createLiveControls,
    schedule: createScheduleEditor,
    displays: createDisplaysList,
    connect: createAddressesPanel,
  };
  for (const [key] of TABS) {
    const section = h('section', { class: 'op-section', 'data-tab': key, hidden: true });
    sections[key] = section;
    body.append(section); // first: a section finds its scroller by its place
    components.push(makers[key](section));
  }
  const tabButtons = TABS.map(([key, text]) =>
    h(
      'button',
      {
        type: 'button',
        role: 'tab',
        class: 'op-tab',
        'data-test': `tab-${key}`,
        onclick: () => emit(root, 'panel-tab', { tab: key }),
      },
      text,
      h('span', { class: 'op-tab-count' }),
    ),
  );
  const version = h('span', { class: 'op-version' });
  const offline = h(
    'div',
    { class: 'op-offline', role: 'status', hidden: true },
    'Offline: changes cannot be sent until the server is back.',
  );
  root.append(
    h(
      'header',
      { class: 'op-head' },
      h('h2', { class: 'op-title' }, 'Operator', version),
      h('nav', { class: 'op-tabs', role: 'tablist' }, tabButtons),
      h(
        'button',
        {
          type: 'button',
          class: 'op-close',
          'aria-label': 'Close the operator panel',
          onclick: () => emit(root, 'panel-close'),
        },
        '\u00d7',
      ),
    ),
    offline,
    body,
  );

  let shown = false;
  return {
    update(state) {
      const open = state.ui.panel && canOperate(state);
      setHidden(root, !open);
      document.body.classList.toggle('panel-open', open);
      const opening = open && !shown;
      shown = open;
      if (!open) return;
      setHidden(offline, state.connection === 'open');
      const v = state.config?.version;
      setText(version, typeof v === 'string' ? `Marvolt ${v}` : '');
      root.classList.toggle('is-offline', state.connection !== 'open');
      TABS.forEach(([key], i) => {
        const active = state.ui.tab === key;
        setAttr(tabButtons[i], 'aria-selected', String(active));
        setHidden(sections[key], !active);
      });
      const connected = state.clients.filter(isOnline).length;
      setText(tabButtons[2].lastChild, state.clients.length ? String(connected) : '');
      for (const c of components) c.update(state);
      // Opened, by key or by click: the keyboard carries on in the panel, at its open tab.
      if (opening) tabButtons[TABS.findIndex(([key]) => key === state.ui.tab)].focus({ preventScroll: true });
    },
  };
}
