// A cursor over a text for the readers of fixed forms (an item's start and duration): each
// step looks at the next characters only, so reading takes one pass and no recursion whatever
// the text holds. The server's readers take the same steps (marvolt/core/TextReader.hpp).

/** ASCII white space, and the no-break spaces a 12-hour time may have before its AM or PM. */
const BLANKS = ' \t\n\r\f\v\u00a0\u202f';

const isDigit = (c) => c >= '0' && c <= '9';
const isLetter = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

export class TextReader {
  constructor(text) {
    this.text = text;
    this.pos = 0; // the next character to read
  }

  /** Whether the whole text has been read. */
  atEnd() {
    return this.pos === this.text.length;
  }

  /** Takes c if it comes next. */
  take(c) {
    if (this.text[this.pos] !== c) return false;
    this.pos++;
    return true;
  }

  /** Takes the next character if it is one of chars. */
  takeAny(chars) {
    const c = this.text[this.pos];
    if (c === undefined || !chars.includes(c)) return false;
    this.pos++;
    return true;
  }

  /** Takes the blanks that come next. */
  skipBlanks() {
    while (this.pos < this.text.length && BLANKS.includes(this.text[this.pos])) this.pos++;
  }

  /** The ASCII letters that come next, in lower case; null when there are none or more than
   *  maxCount. */
  word(maxCount) {
    const start = this.pos;
    while (this.pos < this.text.length && isLetter(this.text[this.pos])) {
      if (this.pos - start === maxCount) return null;
      this.pos++;
    }
    return this.pos > start ? this.text.slice(start, this.pos).toLowerCase() : null;
  }

  /** Reads between minCount and maxCount digits, as many as there are; null for fewer. */
  digits(minCount, maxCount) {
    let count = 0;
    let value = 0;
    while (count < maxCount && this.pos < this.text.length && isDigit(this.text[this.pos])) {
      value = value * 10 + (this.text.charCodeAt(this.pos) - 48);
      this.pos++;
      count++;
    }
    return count < minCount ? null : value;
  }

  /** Reads 1 to maxCount digits as a fraction, in units of 10^-maxCount; null for none. */
  fraction(maxCount) {
    const start = this.pos;
    const value = this.digits(1, maxCount);
    return value === null ? null : value * 10 ** (maxCount - (this.pos - start));
  }
}
