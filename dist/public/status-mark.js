// A discreet mark while the channel is down; the display keeps counting meanwhile.

import { setText, setHidden, setData } from './dom.js';

export function createStatusMark(root) {
  return {
    update(state) {
      const offline = state.connection !== 'open';
      setHidden(root, !offline);
      setData(root, 'state', state.connection);
      setText(root, state.wording.t(state.everConnected ? 'reconnecting' : 'connectingShort'));
    },
  };
}
