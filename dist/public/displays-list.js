// The displays the server knows: rename them, set their flags, make them identify themselves.

import { h, setText, setHidden, setFieldValue, emit } from './dom.js';
import { formatSince } from './format.js';
import { parseTimeText } from './clock.js';
import { displayLabel, displayName, flag, hasName, isOnline } from './session.js';
import { wallClockMs } from './zone.js';
import { createDisplayChoicesForm } from './display-choices-form.js';
import { pendingValues } from './pending-values.js';

const FLAGS = [
  ['showClock', 'Clock', 'Shows the time of day'],
  ['backstageMode', 'Backstage', 'Shows the running order'],
  ['disableAdmin', 'Locked', 'Hides the operator controls'],
];

function createCard(root, id) {
  const pending = pendingValues();
  const send = (key, value) => {
    pending.sent(key, value);
    emit(root, 'client-update', { id, changes: { [key]: value } });
  };
  const shown = pending.shown;
  const nameInput = h('input', {
    class: 'card-name',
    autocomplete: 'off',
    maxlength: 256,
    'aria-label': 'Display name',
    'data-test': 'client-name',
    onchange: (e) => {
      const name = e.target.value.trim();
      if (name) send('name', name);
    },
    onkeydown: (e) => {
      if (e.key === 'Enter') e.target.blur();
    },
  });
  const own = h('span', { class: 'tag' }, 'this display');
  const status = h('span', { class: 'client-status' });
  const ip = h('span', { class: 'muted small' });
  const idText = h('span', { class: 'muted small', 'data-test': 'client-id' });
  const toggles = FLAGS.map(([key, text, help]) => {
    const input = h('input', {
      type: 'checkbox',
      'data-test': `flag-${key}`,
      onchange: (e) => send(key, e.target.checked),
    });
    return { key, input, label: h('label', { class: 'chip', title: help }, input, h('span', {}, text)) };
  });
  const identify = h(
    'button',
    {
      type: 'button',
      class: 'quiet-button',
      'data-test': 'client-identify',
      onclick: () => emit(root, 'client-identify', { id }),
    },
    'Identify',
  );
  const forget = h(
    'button',
    {
      type: 'button',
      class: 'quiet-button',
      'data-test': 'client-forget',
      title: 'Removes this offline display from the list',
      onclick: () => emit(root, 'client-forget', { id }),
    },
    'Forget',
  );
  const forgetError = h('p', {
    class: 'import-state is-error',
    role: 'alert',
    hidden: true,
    'data-test': 'forget-error',
  });
  const choices = createDisplayChoicesForm(root, id);
  const el = h(
    'li',
    { class: 'client-card', 'data-id': id },
    h('div', { class: 'client-top' }, h('span', { class: 'dot' }), nameInput, own),
    h('div', { class: 'client-meta' }, status, ip, idText, choices.summary),
    h(
      'div',
      { class: 'client-actions' },
      choices.role,
      toggles.map((t) => t.label),
      identify,
      choices.toggle,
      forget,
    ),
    forgetError,
    choices.form,
  );
  return {
    el,
    update(client, state) {
      // Without a name of its own the field stays empty and shows the page's label for it.
      setFieldValue(nameInput, shown('name', hasName(client) ? displayName(client) : ''));
      nameInput.placeholder = displayLabel(client, state.clients);
      setText(idText, `id ${client.id}`);
      setHidden(own, client.id !== state.self.id);
      const online = isOnline(client);
      el.classList.toggle('is-offline', !online);
      let since = '';
      if (!online) {
        const at = parseTimeText(client.disconnected);
        since =
          Number.isFinite(at) && state.wall !== null ? ` ${formatSince(wallClockMs(at, state.zone), state.wall)}` : '';
      }
      setText(status, online ? 'Connected' : `Offline${since}`);
      setText(ip, String(client.ip ?? ''));
      for (const t of toggles) t.input.checked = shown(t.key, flag(client[t.key]));
      identify.disabled = !online;
      setHidden(forget, online || client.id === state.self.id);
      const refused = state.forgetRefused?.id === id ? state.forgetRefused.error : '';
      setHidden(forgetError, !refused);
      setText(forgetError, refused);
      choices.update(state.schedule?.ok ? state.schedule.schedule : null);
    },
  };
}

export function createDisplaysList(root) {
  const list = h('ul', { class: 'client-list', 'data-test': 'client-list' });
  const count = h('span', { class: 'muted' });
  const empty = h('p', { class: 'muted center' }, 'No displays have registered yet.');
  let showOffline = false;
  let lastState = null;
  const offlineToggle = h('button', {
    type: 'button',
    class: 'link-button',
    'data-test': 'show-offline',
    onclick: () => {
      showOffline = !showOffline;
      if (lastState) update(lastState);
    },
  });
  root.append(
    h(
      'div',
      { class: 'row-between section-head' },
      count,
      h('button', { type: 'button', class: 'quiet-button', onclick: () => emit(root, 'identify-all') }, 'Identify all'),
    ),
    list,
    empty,
    h('div', { class: 'center' }, offlineToggle),
    h(
      'p',
      { class: 'muted small' },
      'Changes reach the display at once; a display that is offline takes its own settings back when it returns.',
    ),
  );
  const cards = new Map();
  function update(state) {
    lastState = state;
    const seen = new Set();
    const ordered = [];
    // Connected displays first, each group in registration order; offline ones on request.
    const sorted = [...state.clients.filter(isOnline), ...state.clients.filter((c) => !isOnline(c))];
    for (const client of sorted) {
      if (typeof client.id !== 'string' || seen.has(client.id)) continue;
      if (!isOnline(client) && !showOffline && client.id !== state.self.id) continue;
      seen.add(client.id);
      let card = cards.get(client.id);
      if (!card) {
        card = createCard(root, client.id);
        cards.set(client.id, card);
      }
      card.update(client, state);
      ordered.push(card.el);
    }
    for (const [id, card] of cards) {
      if (!seen.has(id)) {
        card.el.remove();
        cards.delete(id);
      }
    }
    ordered.forEach((el, i) => {
      if (list.children[i] !== el) list.insertBefore(el, list.children[i] ?? null);
    });
    const connected = state.clients.filter(isOnline).length;
    const offline = state.clients.length - connected;
    setText(count, `${connected} connected, ${offline} offline`);
    setHidden(empty, state.clients.length > 0);
    setHidden(offlineToggle, offline === 0);
    setText(offlineToggle, showOffline ? 'Hide the offline displays' : `Show the offline displays (${offline})`);
  }
  return { update };
}
