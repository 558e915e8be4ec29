// The display's name, large over everything, when someone asks it to make itself known.

import { h, setText, setHidden, emit, blockFitter } from './dom.js';
import { displayLabel } from './session.js';

export function createIdentifyOverlay(root) {
  const name = h('div', { class: 'id-name', 'data-test': 'identify-name' });
  const box = h('div', { class: 'id-box' }, name);
  const detail = h('div', { class: 'id-detail' });
  const label = h('div', { class: 'id-label' });
  const hint = h('div', { class: 'id-hint' });
  root.append(label, box, detail, hint);
  const fitName = blockFitter(name, box, { max: 360 });
  root.addEventListener('click', () => emit(root, 'identify-close'));
  return {
    update(state) {
      setHidden(root, !state.identify);
      if (!state.identify) return;
      setText(label, state.wording.t('thisDisplayIs'));
      setText(hint, state.wording.t('clickToClose'));
      setText(name, displayLabel(state.self, state.clients));
      const own = state.clients.find((c) => c.id === state.self.id);
      setText(detail, own ? `${own.ip} \u00b7 ${state.self.id}` : state.self.id || '');
      fitName();
    },
  };
}
