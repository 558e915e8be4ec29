// The display's name, large over everything, when someone asks it to make itself known.

import { h, setText, setHidden, emit, blockFitter } from './dom.js';
import { displayName } from './session.js';

export function createIdentifyOverlay(root) {
  const name = h('div', { class: 'id-name', 'data-test': 'identify-name' });
  const box = h('div', { class: 'id-box' }, name);
  const detail = h('div', { class: 'id-detail' });
  root.append(h('div', { class: 'id-label' }, 'This display is'), box, detail,
    h('div', { class: 'id-hint' }, 'Click or tap to close'));
  const fitName = blockFitter(name, box, { max: 360 });
  root.addEventListener('click', () => emit(root, 'identify-close'));
  return {
    update(state) {
      setHidden(root, !state.identify);
      if (!state.identify) return;
      setText(name, displayName(state.self));
      const own = state.clients.find((c) => c.id === state.self.id);
      setText(detail, own ? `${own.ip} \u00b7 ${state.self.id}` : state.self.id ?? '');
      fitName();
    },
  };
}
