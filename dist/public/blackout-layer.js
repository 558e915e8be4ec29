// The blackout: the stage goes black, nothing shows through.

import { setHidden } from './dom.js';

export function createBlackoutLayer(root) {
  return {
    update(state) {
      setHidden(root, !(state.schedule?.ok && state.schedule.schedule.blackout));
    },
  };
}
