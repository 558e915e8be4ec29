// The words and times of day a display shows, in its language and on its 12- or 24-hour
// clock: texts.js holds the words, format.js the figures.

import { translate } from './texts.js';
import { formatClock, formatSpan, formatTimeOfDay } from './format.js';

const cache = new Map();

/** The wording for {language, hour12}; the same object for the same choice. */
export function wordingFor({ language = 'en', hour12 = false } = {}) {
  const key = `${language}|${hour12}`;
  if (!cache.has(key)) cache.set(key, makeWording(language, hour12));
  return cache.get(key);
}

function makeWording(language, hour12) {
  const t = (key, values) => translate(language, key, values);
  const marks = hour12 ? [t('am'), t('pm')] : null;
  const minutes = (n) => `${Number.isInteger(n) ? n : n.toFixed(1)} min`;
  return {
    language,
    hour12,
    t,
    clock: (wallMs, withSeconds = true) => formatClock(wallMs, withSeconds, marks),
    time: (wallMs) => formatTimeOfDay(wallMs, marks),
    span: formatSpan,
    /** How late the schedule runs: "On time", "+5 min late", "3 min early". */
    offset(min) {
      if (!min) return t('onTime');
      return t(min > 0 ? 'lateBy' : 'earlyBy', { span: minutes(Math.abs(min)) });
    },
    /** How far the show runs behind or ahead of plan, within half a minute "On time". */
    lateness(ms) {
      if (ms === null || ms === undefined || Math.abs(ms) < 30000) return t('onTime');
      const n = Math.abs(ms);
      const span = n < 59500 ? `${Math.round(n / 1000)} s` : `${Math.round(n / 60000)} min`;
      return t(ms > 0 ? 'lateBy' : 'earlyBy', { span });
    },
  };
}
