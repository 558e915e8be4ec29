// The report of the day: each item's planned start and end beside its actual ones, from the
// running state's record of starts (run.actual, and run.started for the running item or the
// end of the show). An item ends when the next one started after it; items run on the clock
// alone have no actual times.

import { DAY_MS, plannedTimeline } from './timing.js';
import { wallClockMs } from './zone.js';
import { formatTimeOfDay } from './format.js';
import { csvLine } from './schedule-csv.js';

export const REPORT_COLUMNS = [
  'item',
  'title',
  'speaker',
  'planned start',
  'planned end',
  'actual start',
  'actual end',
  'start difference (min)',
  'planned length (min)',
  'actual length (min)',
];

const minutes = (ms) => (ms === null ? null : Math.round(ms / 6000) / 10);

/** Ms a to b, the day taken out: within half a day either way. */
function sameDayDifference(a, b) {
  const d = (((b - a) % DAY_MS) + DAY_MS) % DAY_MS;
  return d >= DAY_MS / 2 ? d - DAY_MS : d;
}

/** The rows of the report for a schedule as read (schedule.js), times in zone. */
export function dayReport(schedule, zone) {
  const { items, run } = schedule;
  const planned = plannedTimeline(items);
  const starts = new Map(Object.entries(run?.actual ?? {}));
  if (run?.mode === 'cue' && run.item !== null && run.started !== null) starts.set(run.item, run.started);
  const showEnded = run?.mode === 'cue' && run.item === null && run.started !== null ? run.started : null;
  const instants = [...starts.values()].sort((a, b) => a - b);
  return items.map((item, i) => {
    const p = planned[i];
    const start = starts.get(item.id) ?? null;
    let end = null;
    if (start !== null) {
      end = instants.find((t) => t > start) ?? (showEnded !== null && showEnded > start ? showEnded : null);
    }
    const wall = (ms) => (ms === null ? null : wallClockMs(ms, zone));
    return {
      index: i + 1,
      id: item.id,
      title: item.title,
      speaker: item.speaker,
      plannedStart: p.start,
      plannedEnd: p.end,
      actualStart: wall(start),
      actualEnd: wall(end),
      startDifferenceMs: start === null ? null : sameDayDifference(p.start, wall(start)),
      plannedLengthMs: p.end === null ? null : p.end - p.start,
      actualLengthMs: start === null || end === null ? null : end - start,
    };
  });
}

const time = (ms) => (ms === null ? '' : formatTimeOfDay(ms));
const number = (n) => (n === null ? '' : n > 0 ? `+${n}` : String(n));

/** The report as CSV text with a header row. */
export function reportToCsv(rows) {
  const lines = [csvLine(REPORT_COLUMNS)];
  for (const r of rows) {
    lines.push(
      csvLine([
        r.index,
        r.title,
        r.speaker,
        time(r.plannedStart),
        time(r.plannedEnd),
        time(r.actualStart),
        time(r.actualEnd),
        number(minutes(r.startDifferenceMs)),
        minutes(r.plannedLengthMs) ?? '',
        minutes(r.actualLengthMs) ?? '',
      ]),
    );
  }
  return `${lines.join('\r\n')}\r\n`;
}
