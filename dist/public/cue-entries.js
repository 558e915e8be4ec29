// A short list of what shows where now, one line per cue with a button that ends it.

import { h, setHidden } from './dom.js';

/** testName: the data-test of the list; empty: the line shown when there is no entry. */
export function createCueEntries({ testName, empty = '', kind = '' }) {
  const list = h('ul', { class: `cue-entries${kind ? ` is-${kind}` : ''}`, 'data-test': testName });
  const none = h('p', { class: 'message-state' }, empty);
  const el = h('div', { class: 'cue-entries-box' }, list, none);
  let shown = '';
  return {
    el,
    /** entries: [{text, button, label, onclick}]: the line, its button's text and accessible
     *  name, and what the button does. */
    show(entries) {
      setHidden(none, entries.length > 0 || !empty);
      setHidden(list, entries.length === 0);
      const key = JSON.stringify(entries.map((e) => [e.text, e.button, e.label]));
      if (key === shown) return;
      shown = key;
      list.replaceChildren(
        ...entries.map((entry) =>
          h(
            'li',
            { class: 'cue-entry' },
            h('span', { class: 'cue-entry-text' }, entry.text),
            h(
              'button',
              { type: 'button', class: 'quiet-button', 'aria-label': entry.label, onclick: entry.onclick },
              entry.button,
            ),
          ),
        ),
      );
    },
  };
}
