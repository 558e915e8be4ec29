// The message to the presenter, over the stage, fitted to the screen and blinking if asked.
// The countdown stays visible in a strip below it, with the HOLD mark while the time is held.

import { h, setText, setHidden, setData, blockFitter } from './dom.js';
import { mainDigits } from './display-view.js';
import { SizeObserver } from './size-observer.js';

/** root: the overlay's element; bar: the control bar along the top, which the message keeps
 *  clear of (its height, whatever it holds, is kept as --bar-clearance). */
export function createMessageOverlay(root, bar = null) {
  const text = h('div', { class: 'msg-text', 'data-test': 'message' });
  const box = h('div', { class: 'msg-box' }, text);
  const holdMark = h('div', { class: 'hold-mark msg-hold', 'data-test': 'message-hold-mark', hidden: true }, 'HOLD');
  const digits = h('div', { class: 'msg-digits', 'data-test': 'message-digits' });
  const foot = h('div', { class: 'msg-foot' }, holdMark, digits);
  root.append(box, foot);
  const fitText = blockFitter(text, box, { max: 400 });
  if (bar) {
    new SizeObserver(() => root.style.setProperty('--bar-clearance', `${bar.offsetHeight}px`)).observe(bar);
  }
  return {
    update(state) {
      const message = state.shownCues.message;
      const visible = state.view === 'display' && message !== null;
      setHidden(root, !visible);
      if (!visible) return;
      setText(text, message.text);
      root.classList.toggle('is-blinking', message.blink);
      const shown = state.timer && state.timer.show === 'stage' ? state.timer : state.timing;
      const d = mainDigits(shown);
      const held = Boolean(shown && shown.held);
      setHidden(digits, !d);
      setText(digits, d);
      setHidden(holdMark, !held);
      setText(holdMark, state.wording.t('holdMark'));
      holdMark.lang = state.wording.language;
      setHidden(foot, !d && !held);
      setData(root, 'level', (shown && shown.level) || 'idle');
      setData(root, 'held', String(held));
      fitText();
    },
  };
}
