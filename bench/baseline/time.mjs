// Time text: YYYY-MM-DDTHH:MM:SS.ffffff+00:00 (Date carries milliseconds only).
export function timeText(date) {
  const iso = date.toISOString(); // YYYY-MM-DDTHH:MM:SS.mmmZ
  const millis = iso.slice(20, 23);
  return millis === '000' ? `${iso.slice(0, 19)}+00:00` : `${iso.slice(0, 19)}.${millis}000+00:00`;
}
