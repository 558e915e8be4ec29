// The message to the presenter, over the stage, fitted to the screen and blinking if asked.
// The countdown stays visible in a strip below it.

import { h, setText, setHidden, setData, blockFitter } from './dom.js';
import { mainDigits } from './display-view.js';

export function createMessageOverlay(root) {
  const text = h('div', { class: 'msg-text', 'data-test': 'message' });
  const box = h('div', { class: 'msg-box' }, text);
  const digits = h('div', { class: 'msg-digits' });
  root.append(box, digits);
  const fitText = blockFitter(text, box, { max: 400 });
  return {
    update(state) {
      const message = state.schedule?.ok ? state.schedule.schedule.message : null;
      const visible = state.view === 'display' && Boolean(message && message.visible && message.text.trim());
      setHidden(root, !visible);
      if (!visible) return;
      setText(text, message.text);
      root.classList.toggle('is-blinking', message.blink);
      const shown = state.timer?.show === 'stage' ? state.timer : state.timing;
      const d = mainDigits(shown);
      setHidden(digits, !d);
      setText(digits, d);
      setData(root, 'level', shown?.level ?? 'idle');
      fitText();
    },
  };
}
