// The words and times of day a display shows, in its language and on its 12- or 24-hour
// clock: texts.js holds the words, format.js the figures.

import { translate } from './texts.js';
import { formatClock, formatMinutes, formatSpan, formatTimeOfDay } from './format.js';

const cache = new Map();
const LATENESS_KEYS = [
  { onTime: 'onTime', late: 'lateBy', early: 'earlyBy' },
  { onTime: 'endedOnTime', late: 'endedLate', early: 'endedEarly' },
];

/** The wording for {language, hour12}; the same object for the same choice. */
export function wordingFor({ language = 'en', hour12 = false } = {}) {
  const key = `${language}|${hour12}`;
  if (!cache.has(key)) cache.set(key, makeWording(language, hour12));
  return cache.get(key);
}

function makeWording(language, hour12) {
  const t = (key, values) => translate(language, key, values);
  const marks = hour12 ? [t('am'), t('pm')] : null;
  return {
    language,
    hour12,
    t,
    clock: (wallMs, withSeconds = true) => formatClock(wallMs, withSeconds, marks),
    time: (wallMs) => formatTimeOfDay(wallMs, marks),
    span: formatSpan,
    /** A reading of lateness.js: "On time", "+5 min late", "3 min early", "Ended 4 h 41 min early". */
    lateness({ minutes, status, ended }) {
      return t(LATENESS_KEYS[ended ? 1 : 0][status], { span: formatMinutes(minutes) });
    },
  };
}
