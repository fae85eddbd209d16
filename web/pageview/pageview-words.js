// A page's words with their places, for the text layer: where a page has
// them (a book made from a PDF), each word stands where it is on the
// picture, so that a search hit is marked on the word itself and a
// selection follows the lines. Pure (node tests it); the layer is
// pageview-elements.js's.
//
// The input is the page's words file (the description's "words" of a
// page, a name relative to files/), JSON of one object:
//   { "format": "leafdeck-words", "version": 1, "width": 612, "height": 792,
//     "words": [[x, y, w, h, "text"], ...] }
// width and height are the upright page's size in points (> 0); each word
// is [x, y, w, h, text] in reading order, x and w in whole ten-thousandths
// of the page's width, y and h of its height, from its top-left corner,
// within the page; text is 1 to 256 bytes of UTF-8. At most 50,000 words.
// The text between words is the page's text (its "text" file).
const FORMAT = "leafdeck-words";
const VERSION = 1;
const UNIT = 10000;
const MOST_WORDS = 50000;

// The words of a words file's JSON value: { width, height, words: [{ x, y,
// w, h, text }] } with places as fractions of the page; null for anything
// that is not such a file (another format or version, a word out of the
// page). A reader of an unknown version shows the page without places.
function readWords(value) {
  if (!value || typeof value !== "object" || value.format !== FORMAT || value.version !== VERSION) return null;
  if (!(value.width > 0 && value.height > 0) || !Array.isArray(value.words) || value.words.length > MOST_WORDS)
    return null;
  const words = [];
  for (const w of value.words) {
    if (!Array.isArray(w) || w.length !== 5) return null;
    const [x, y, width, height, text] = w;
    if (![x, y, width, height].every((n) => Number.isInteger(n) && n >= 0 && n <= UNIT)) return null;
    if (x + width > UNIT || y + height > UNIT || typeof text !== "string" || !text) return null;
    words.push({ x: x / UNIT, y: y / UNIT, w: width / UNIT, h: height / UNIT, text: text });
  }
  return { width: value.width, height: value.height, words: words };
}

// Where each word stands in the page's text: [start, end) of its first
// match at or after the end of the word before, or null for a word the
// text lacks (it is placed all the same, but no hit lies on it).
function wordSpans(words, text) {
  const spans = [];
  let at = 0;
  for (const word of words) {
    const found = text.indexOf(word.text, at);
    if (found < 0) { spans.push(null); continue; }
    spans.push({ start: found, end: found + word.text.length });
    at = found + word.text.length;
  }
  return spans;
}

// Whether the word after one begins a new line: it stands below the
// middle of the word before, or back to its left.
function startsLine(before, word) {
  return word.y > before.y + before.h / 2 || word.x + word.w <= before.x;
}

// The words that [at, end) of the page's text covers, with the part of
// each: [{ word (its index), from, to }] in the word's own characters.
function wordsOfHit(spans, at, end) {
  const covered = [];
  spans.forEach((span, i) => {
    if (!span || span.end <= at || span.start >= end) return;
    covered.push({ word: i, from: Math.max(at, span.start) - span.start, to: Math.min(end, span.end) - span.start });
  });
  return covered;
}

export { FORMAT, VERSION, readWords, wordSpans, startsLine, wordsOfHit };
