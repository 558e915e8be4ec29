// The blackout: the stage goes black, nothing shows through.

import { setHidden } from './dom.js';

export function createBlackoutLayer(root) {
  return {
    update(state) {
      // The crew's backstage screens stay lit; they show the cue instead.
      setHidden(root, state.view !== 'display' || !state.shownCues.blackout);
    },
  };
}
