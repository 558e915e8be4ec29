// The schedule editor: add, edit, remove and reorder items; load and save the schedule as
// JSON or CSV. Every change goes out whole as a "schedule-replace" action.

import { h, setText, setHidden, setFieldValue, emit } from './dom.js';
import { durationText, formatSpan, formatTimeOfDay } from './format.js';
import {
  cutShort,
  emptySchedule,
  itemFromFields,
  moveItem,
  newItemId,
  putItem,
  putItemRippling,
  removeItem,
  scheduleFromJson,
  suggestStart,
  toWire,
  scheduleSizeProblem,
} from './schedule.js';
import { scheduleFromCsv, scheduleToCsv } from './schedule-csv.js';
import { readTextFile } from './file-kind.js';
import { readFirstSheet } from './xlsx-sheet.js';
import { scheduleFromRows } from './schedule-columns.js';
import { dayReport, reportToCsv } from './day-report.js';
import { createWindowedList, timesKey } from './windowed-list.js';
import { loadRemovals, saveRemovals } from './local-prefs.js';
import { KEPT_REMOVALS, keptRemovals, putBack, removalOf, stillRemoved } from './removed-items.js';

function download(name, type, content) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const a = h('a', { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** True for a file to read as an .xlsx workbook: by its name, or a zip archive by its bytes. */
function isWorkbook(bytes, name) {
  return /\.(xlsx|xlsm)$/i.test(name) || (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3 && bytes[3] === 4);
}

/** Reads a pasted or loaded text as JSON or CSV, whichever it looks like. */
export function readScheduleText(textValue, base) {
  const trimmed = textValue.trim();
  if (!trimmed) return { ok: false, error: 'There is nothing to read.' };
  return trimmed.startsWith('{') || trimmed.startsWith('[')
    ? scheduleFromJson(trimmed)
    : scheduleFromCsv(textValue, base);
}

export function createScheduleEditor(root) {
  let schedule = null; // the schedule as last shown
  let editingId = null; // id being edited, '' for a new item, null for none
  // The changes made here, newest last, while the shared schedule still is what they left.
  const history = [];
  const HISTORY_MAX = 20;
  let listKey = '';
  let shownItems = null;
  let nowWall = 0;
  const replace = (next) => emit(root, 'schedule-replace', { schedule: next });
  const keyOf = (s) => JSON.stringify([toWire(s).items, s.title, s.date]);
  /** Sends a change of the running order, title or date that Undo can take back. */
  function change(next, what) {
    history.push({ before: schedule, key: keyOf(next), what });
    if (history.length > HISTORY_MAX) history.shift();
    replace(next);
  }
  // The removals kept in this browser, newest last: Undo puts them back once the changes above
  // are gone, after a reload too.
  let removals = keptRemovals(loadRemovals(), Date.now());
  function setRemovals(list) {
    removals = list;
    saveRemovals(list);
  }
  function keepRemoval(ids, what, options) {
    const kept = keptRemovals(loadRemovals(), Date.now()); // with those of other tabs
    setRemovals([...kept, removalOf(schedule, ids, what, Date.now(), options)].slice(-KEPT_REMOVALS));
  }
  /** Brings back the running order, title and date before the last change; the live cues
   *  (running state, message, blackout) stay as they are now. Without such a change, puts back
   *  the items removed last. */
  function undoLast() {
    const last = history.pop();
    if (last) {
      const { items, title, date } = last.before;
      replace({ ...schedule, items, title, date });
      return;
    }
    const removal = removals.at(-1);
    if (!removal) return;
    setRemovals(removals.slice(0, -1));
    replace(putBack(schedule, removal));
  }
  const named = (item) => `\u201c${item.title || 'Untitled'}\u201d`;

  // The item form, moved to where it is needed.
  const fields = {
    start: h('input', {
      name: 'start',
      required: true,
      placeholder: 'HH:MM',
      inputmode: 'numeric',
      autocomplete: 'off',
      'data-test': 'item-start',
    }),
    duration: h('input', {
      name: 'duration',
      placeholder: 'min or h:mm',
      autocomplete: 'off',
      'data-test': 'item-duration',
    }),
    title: h('input', { name: 'title', placeholder: 'Title', autocomplete: 'off', 'data-test': 'item-title' }),
    speaker: h('input', {
      name: 'speaker',
      placeholder: 'Speaker (optional)',
      autocomplete: 'off',
      'data-test': 'item-speaker',
    }),
    note: h('textarea', {
      name: 'note',
      rows: 2,
      placeholder: 'Note for the crew (optional)',
      'data-test': 'item-note',
    }),
  };
  const formError = h('div', { class: 'form-error', role: 'alert' });
  const swallowText = h('p', { style: 'margin: 0' });
  const rippleButton = h('button', {
    type: 'button',
    class: 'primary',
    'data-test': 'insert-ripple',
    onclick: () => commit('ripple'),
  });
  const swallow = h(
    'div',
    { class: 'swallow', role: 'alert', hidden: true, 'data-test': 'swallow' },
    swallowText,
    h(
      'div',
      { class: 'button-row wrap end' },
      h('button', { type: 'button', 'data-test': 'insert-anyway', onclick: () => commit('anyway') }, 'Save anyway'),
      rippleButton,
    ),
  );
  let pending = null; // the item waiting for the answer to the question above
  const formTitle = h('div', { class: 'form-title' });
  const form = h(
    'form',
    {
      class: 'item-form',
      novalidate: true,
      onsubmit: (e) => {
        e.preventDefault();
        saveForm();
      },
    },
    formTitle,
    h(
      'div',
      { class: 'form-grid' },
      h('label', {}, h('span', {}, 'Start'), fields.start),
      h('label', {}, h('span', {}, 'Duration (empty: until the next)'), fields.duration),
      h('label', { class: 'wide' }, h('span', {}, 'Title'), fields.title),
      h('label', { class: 'wide' }, h('span', {}, 'Speaker'), fields.speaker),
      h('label', { class: 'wide' }, h('span', {}, 'Note'), fields.note),
    ),
    formError,
    swallow,
    h(
      'div',
      { class: 'button-row end' },
      h('button', { type: 'button', class: 'quiet-button', onclick: () => closeForm() }, 'Cancel'),
      h('button', { type: 'submit', class: 'primary', 'data-test': 'item-save' }, 'Save item'),
    ),
  );
  form.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      closeForm();
    }
  });

  function openForm(id) {
    editingId = id;
    const item = schedule.items.find((i) => i.id === id);
    setText(formTitle, item ? 'Edit item' : 'New item');
    fields.start.value = item ? item.start : suggestStart(schedule, nowWall);
    fields.duration.value = item?.duration ?? '';
    fields.title.value = item?.title ?? '';
    fields.speaker.value = item?.speaker ?? '';
    fields.note.value = item?.note ?? '';
    setText(formError, '');
    setHidden(swallow, true);
    pending = null;
    listKey = '';
    render();
    (item ? fields.title : fields.start).focus();
  }

  function closeForm() {
    editingId = null;
    form.remove();
    listKey = '';
    render();
  }

  function saveForm() {
    let item;
    try {
      const id = editingId || newItemId(schedule);
      item = itemFromFields(
        {
          start: fields.start.value,
          duration: fields.duration.value,
          title: fields.title.value,
          speaker: fields.speaker.value,
          note: fields.note.value,
        },
        id,
      );
    } catch (e) {
      setText(formError, e.message);
      return;
    }
    if (!item.title) {
      setText(formError, 'Give the item a title.');
      return;
    }
    // An item put where it cuts another short asks first.
    const cut = cutShort(schedule.items, putItem(schedule, item).items);
    if (cut.length) {
      pending = item;
      const span = (ms) => (ms > 0 ? formatSpan(ms) : 'no time');
      const names = cut.map(
        (c) => `\u201c${c.item.title || 'Untitled'}\u201d ${span(c.afterMs)} instead of ${span(c.beforeMs)}`,
      );
      setText(swallowText, `\u201c${item.title}\u201d at ${item.start} would leave ${names.join(', ')}.`);
      const rippleHelps = cutShort(schedule.items, putItemRippling(schedule, item).items).length === 0;
      setText(
        rippleButton,
        item.duration ? 'Move the later items back' : 'Move the later items back (give a duration first)',
      );
      rippleButton.disabled = !item.duration || !rippleHelps;
      setHidden(swallow, false);
      return;
    }
    commit('anyway', item);
  }

  function commit(how, item = pending) {
    if (!item) return;
    const running =
      lastState?.timing?.index >= 0 && lastState.timing.phase !== 'before' && lastState.timing.phase !== 'ended'
        ? schedule.items[lastState.timing.index]
        : null;
    const next = how === 'ripple' ? putItemRippling(schedule, item) : putItem(schedule, item);
    if (running && running.id === item.id && running.duration !== item.duration) {
      setText(
        editNote,
        `\u201c${item.title}\u201d now runs ${item.duration === null ? 'until the next item' : `${item.duration} min`} from its start; the show runs by cue from here.`,
      );
    } else {
      setText(editNote, '');
    }
    pending = null;
    setHidden(swallow, true);
    const added = !schedule.items.some((i) => i.id === item.id);
    editingId = null;
    form.remove();
    change(next, `${added ? 'Added' : 'Changed'} ${named(item)}.`);
  }

  // The list of items.
  const list = h('ol', { class: 'item-list', 'data-test': 'item-list' });
  const rows = createWindowedList(list, root.closest('.op-body') ?? root);
  const emptyNote = h(
    'div',
    { class: 'card first-run', 'data-test': 'first-run-card' },
    h('h3', {}, 'Make the day\u2019s schedule'),
    h(
      'p',
      {},
      'Add the items one by one: a start time, a title, and the minutes if you know them. ' +
        'Or paste rows copied from a spreadsheet (start, title, duration, speaker, notes), or load a CSV, .xlsx or JSON file.',
    ),
    h(
      'div',
      { class: 'button-row wrap' },
      h(
        'button',
        { type: 'button', class: 'primary', 'data-test': 'add-first-item', onclick: () => openForm('') },
        '+ Add the first item',
      ),
      h(
        'button',
        {
          type: 'button',
          'data-test': 'open-paste',
          onclick: () => {
            transfer.open = true;
            pasteArea.focus();
          },
        },
        'Paste or load a file\u2026',
      ),
    ),
  );
  const undoText = h('span', { 'data-test': 'undo-text' });
  const undoButton = h(
    'button',
    { type: 'button', class: 'link-button', 'data-test': 'undo', onclick: undoLast },
    'Undo',
  );
  const undoBar = h('div', { class: 'undo-bar', hidden: true }, undoText, undoButton);
  const addButton = h(
    'button',
    { type: 'button', class: 'primary wide-button', 'data-test': 'add-item', onclick: () => openForm('') },
    '+ Add item',
  );

  function timesOf(row, shifted) {
    if (!row) return null;
    const range = (a, b) => `${formatTimeOfDay(a)}\u2013${b === null ? '' : formatTimeOfDay(b)}`;
    const moved = row.projectedStart !== null && (shifted || Math.abs(row.projectedStart - row.plannedStart) >= 30000);
    return h(
      'span',
      { class: 'item-times' },
      h('span', { class: 'item-planned' }, range(row.plannedStart, row.plannedEnd)),
      row.actualStart !== null
        ? h(
            'span',
            { class: 'item-actual', 'data-test': 'actual' },
            `started ${formatTimeOfDay(row.actualStart)}${row.projectedEnd !== null ? `, ends ${formatTimeOfDay(row.projectedEnd)}` : ''}`,
          )
        : moved
          ? h(
              'span',
              { class: 'item-projected', title: 'expected' },
              `\u2192 ${range(row.projectedStart, row.projectedEnd)}`,
            )
          : null,
    );
  }

  function rowFor(item, index, row, shifted) {
    const status = row?.status;
    const icon = (text, label, onclick, extra = {}) =>
      h('button', { type: 'button', class: 'icon-button', 'aria-label': label, title: label, onclick, ...extra }, text);
    return h(
      'li',
      { class: `item-row${status ? ` is-${status}` : ''}`, 'data-id': item.id },
      h(
        'span',
        { class: 'item-when' },
        h('span', { class: 'item-start' }, item.start),
        h('span', { class: 'item-duration' }, item.duration === null ? '' : durationText(item.duration)),
      ),
      h(
        'span',
        { class: 'item-text' },
        h('span', { class: 'item-title' }, item.title || 'Untitled'),
        item.speaker ? h('span', { class: 'item-speaker' }, item.speaker) : null,
        item.note ? h('span', { class: 'item-note' }, item.note) : null,
        timesOf(row, shifted),
      ),
      h(
        'span',
        { class: 'item-actions' },
        icon('\u25B6', 'Start now', () => emit(root, 'run', { name: 'jump', value: item.id }), {
          'data-test': 'start-item',
        }),
        icon('\u2191', 'Move up', () => change(moveItem(schedule, item.id, -1), `Moved ${named(item)} up.`), {
          disabled: index === 0,
        }),
        icon('\u2193', 'Move down', () => change(moveItem(schedule, item.id, 1), `Moved ${named(item)} down.`), {
          disabled: index === schedule.items.length - 1,
        }),
        icon('\u270E', 'Edit', () => openForm(item.id), { 'data-test': 'edit-item' }),
        icon(
          '\u2715',
          'Remove',
          () => {
            const what = `Removed ${named(item)}.`;
            keepRemoval([item.id], what);
            change(removeItem(schedule, item.id), what);
          },
          { class: 'icon-button danger', 'data-test': 'remove-item' },
        ),
      ),
    );
  }

  // Title and date of the schedule.
  const titleInput = h('input', {
    placeholder: 'Event name (optional)',
    'data-test': 'event-title',
    autocomplete: 'off',
    onchange: (e) => change({ ...schedule, title: e.target.value.trim() }, 'Renamed the event.'),
  });
  const dateInput = h('input', {
    type: 'date',
    onchange: (e) => change({ ...schedule, date: e.target.value || null }, 'Changed the date.'),
  });
  const zoneText = h('div', { class: 'muted small' });
  const notes = h('div', { class: 'notes', role: 'status' });
  const editNote = h('div', { class: 'notes', role: 'status', 'data-test': 'edit-note' });
  const headCard = h(
    'div',
    { class: 'card' },
    h(
      'div',
      { class: 'form-grid event' },
      h('label', {}, h('span', {}, 'Event'), titleInput),
      h('label', {}, h('span', {}, 'Date (optional)'), dateInput),
    ),
    zoneText,
    notes,
  );

  // The unreadable-schedule case.
  const problemText = h('p', {});
  const problem = h(
    'div',
    { class: 'card problem-card', hidden: true, role: 'alert' },
    h('h3', {}, 'The shared schedule can\u2019t be read'),
    problemText,
    h(
      'button',
      { type: 'button', class: 'primary', onclick: () => replace(emptySchedule()) },
      'Start a new, empty schedule',
    ),
  );

  // Import and export.
  const pasteArea = h('textarea', {
    rows: 5,
    placeholder: 'Paste a schedule as JSON or CSV (start,duration,title,speaker,note)',
    'data-test': 'paste-input',
  });
  const importState = h('div', { class: 'import-state', role: 'status' });
  const fileInput = h('input', {
    type: 'file',
    accept:
      '.json,.csv,.xlsx,application/json,text/csv,text/plain,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    hidden: true,
    'data-test': 'load-file',
    onchange: async (e) => {
      const file = e.target.files[0];
      e.target.value = '';
      if (!file) return;
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (isWorkbook(bytes, file.name)) {
        const sheet = await readFirstSheet(bytes, file.name);
        if (sheet.ok)
          apply(
            scheduleFromRows(sheet.rows, schedule ?? emptySchedule(), `the sheet \u201c${sheet.sheet}\u201d`),
            file.name,
          );
        else showImportError(sheet.error);
        return;
      }
      const read = readTextFile(bytes, file.name);
      if (read.ok) load(read.text, file.name);
      else showImportError(read.error);
    },
  });
  function showImportError(message) {
    importState.className = 'import-state is-error';
    setText(importState, message);
    return false;
  }
  function load(textValue, origin) {
    return apply(readScheduleText(textValue, schedule ?? emptySchedule()), origin);
  }
  function apply(result, origin) {
    if (!result.ok) return showImportError(result.error);
    const tooLarge = scheduleSizeProblem(result.schedule);
    if (tooLarge) return showImportError(`Cannot load ${origin}: ${tooLarge}.`);
    importState.className = 'import-state is-ok';
    const n = result.schedule.items.length;
    setText(
      importState,
      `Loaded ${n} item${n === 1 ? '' : 's'} from ${origin}.${result.notes.length ? ` ${result.notes.join(' ')}` : ''}`,
    );
    // A file holds a running order; the show keeps running as it does, with its presets
    // unless the file brings its own.
    const live = schedule ?? emptySchedule();
    change(
      {
        ...result.schedule,
        run: live.run,
        runProblem: live.runProblem,
        runRaw: live.runRaw,
        presets: result.schedule.presets ?? live.presets,
      },
      `Loaded ${n} item${n === 1 ? '' : 's'} from ${origin}.`,
    );
    return true;
  }
  const transfer = h(
    'details',
    { class: 'card transfer' },
    h('summary', {}, 'Load and save'),
    h(
      'div',
      { class: 'button-row wrap' },
      h(
        'button',
        {
          type: 'button',
          onclick: () =>
            download('marvolt-schedule.json', 'application/json', `${JSON.stringify(toWire(schedule), null, 2)}\n`),
        },
        'Save as JSON',
      ),
      h(
        'button',
        { type: 'button', onclick: () => download('marvolt-schedule.csv', 'text/csv', scheduleToCsv(schedule)) },
        'Save as CSV',
      ),
      h('button', { type: 'button', onclick: () => fileInput.click() }, 'Load a file\u2026'),
      h(
        'button',
        {
          type: 'button',
          'data-test': 'save-report',
          title: 'Planned and actual start and end of every item',
          onclick: () =>
            download(
              `marvolt-report-${new Date(nowWall).toISOString().slice(0, 10)}.csv`,
              'text/csv',
              reportToCsv(dayReport(schedule, lastState.zone)),
            ),
        },
        'Report of the day (CSV)',
      ),
      fileInput,
    ),
    pasteArea,
    h(
      'div',
      { class: 'button-row end' },
      h(
        'button',
        {
          type: 'button',
          class: 'primary',
          'data-test': 'paste-apply',
          onclick: () => {
            if (load(pasteArea.value, 'the pasted text')) pasteArea.value = '';
          },
        },
        'Replace the schedule with this',
      ),
    ),
    importState,
  );

  const waiting = h('p', { class: 'muted center' }, 'Waiting for the schedule\u2026');
  // A new day: the running order, title and date go; Undo brings them back.
  const clearButton = h(
    'button',
    {
      type: 'button',
      class: 'quiet-button',
      'data-test': 'clear-schedule',
      onclick: () => {
        const n = schedule.items.length;
        const what = `Cleared the schedule (${n} item${n === 1 ? '' : 's'}).`;
        const ids = schedule.items.map((i) => i.id);
        if (n) keepRemoval(ids, what, { withEvent: true });
        change({ ...schedule, items: [], title: '', date: null }, what);
      },
    },
    'New schedule (clear all)',
  );
  const editorParts = h(
    'div',
    { class: 'editor-parts' },
    headCard,
    undoBar,
    editNote,
    list,
    emptyNote,
    addButton,
    h('div', { class: 'button-row end' }, clearButton),
  );
  root.append(waiting, problem, editorParts, transfer);

  let lastState = null;
  function render() {
    const state = lastState;
    const result = state.schedule;
    setHidden(waiting, result !== null);
    setHidden(problem, !result || result.ok);
    setHidden(editorParts, !result || !result.ok);
    setHidden(transfer, !result);
    if (!result) return;
    if (!result.ok) {
      setText(problemText, result.error);
      schedule = null;
      return;
    }
    schedule = result.schedule;
    setText(notes, result.notes.join(' '));
    setFieldValue(titleInput, schedule.title);
    setFieldValue(dateInput, schedule.date ?? '');
    const zone = schedule.timeZone
      ? `Times are in the zone ${schedule.timeZone}.`
      : 'Times are in each display\u2019s own zone until the first change from here.';
    setText(
      zoneText,
      `${zone} ${schedule.date ? 'The schedule runs on its date only.' : 'Without a date it runs every day.'}`,
    );
    if (history.length && history[history.length - 1].key !== keyOf(schedule)) history.length = 0; // changed elsewhere
    const removed = removals.filter((r) => stillRemoved(schedule, r));
    if (removed.length !== removals.length) setRemovals(removed); // back by Undo or elsewhere
    const undoable = history.length ? history : removals;
    setHidden(undoBar, undoable.length === 0);
    if (undoable.length) {
      setText(undoText, undoable[undoable.length - 1].what);
      setText(undoButton, undoable.length > 1 ? `Undo (${undoable.length})` : 'Undo');
    }
    setHidden(clearButton.parentNode, schedule.items.length === 0 && !schedule.title && !schedule.date);
    setHidden(emptyNote, schedule.items.length > 0 || editingId === '');
    setHidden(addButton, editingId !== null || schedule.items.length === 0);

    if (editingId && !schedule.items.some((i) => i.id === editingId)) closeForm();
    const timingRows = state.timing?.rows ?? [];
    const shifted = state.timing?.mode !== 'cue' && state.offsetMin !== 0;
    const key = `${shifted}|${editingId}|${timesKey(timingRows)}`;
    if (schedule.items === shownItems && key === listKey) return;
    shownItems = schedule.items;
    listKey = key;
    list.classList.toggle(
      'has-seconds',
      schedule.items.some((i) => i.startSec % 60 !== 0),
    );
    const items = schedule.items;
    rows.show(items.length, (i) => {
      const row = rowFor(items[i], i, timingRows[i], shifted);
      if (items[i].id !== editingId) return row;
      row.classList.add('is-editing');
      return [row, form];
    });
    if (editingId === '') list.after(form);
  }

  return {
    update(state) {
      lastState = state;
      nowWall = state.wall ?? 0;
      render();
    },
  };
}
