// A page's words with their places: the file read, each word found in the
// page's text, lines told apart and a hit's words found.

import test from "node:test";
import assert from "node:assert";
import { readWords, wordSpans, startsLine, wordsOfHit } from "../../../web/pageview/pageview-words.js";

const file = (words, more) => Object.assign({ format: "leafdeck-words", version: 1, width: 612, height: 792,
  words: words }, more || {});

test("a words file gives each word's place as parts of the page", () => {
  const read = readWords(file([[1176, 909, 1013, 152, "Chapter"], [0, 0, 10000, 10000, "All"]]));
  assert.deepStrictEqual(read, { width: 612, height: 792, words: [
    { x: 0.1176, y: 0.0909, w: 0.1013, h: 0.0152, text: "Chapter" },
    { x: 0, y: 0, w: 1, h: 1, text: "All" }] });
  assert.deepStrictEqual(readWords(file([])).words, []);
});

test("what is not a words file of this version reads as none, so the page has no places", () => {
  const cases = [
    ["nothing", null],
    ["a text", "words"],
    ["another format", file([], { format: "words" })],
    ["a later version", file([], { version: 2 })],
    ["no page size", file([], { width: 0 })],
    ["no list", file(null)],
    ["a word of four", file([[1, 2, 3, "x"]])],
    ["a place past the page", file([[9000, 0, 1001, 10, "x"]])],
    ["a height past the page", file([[0, 9999, 10, 2, "x"]])],
    ["a fraction", file([[0.5, 0, 10, 10, "x"]])],
    ["a negative place", file([[-1, 0, 10, 10, "x"]])],
    ["an empty word", file([[0, 0, 10, 10, ""]])],
    ["too many words", file(Array.from({ length: 50001 }, () => [0, 0, 1, 1, "x"]))],
  ];
  for (const [name, value] of cases) assert.strictEqual(readWords(value), null, name);
});

test("each word is found in the page's text in order, a word the text lacks left without a place in it", () => {
  const words = ["Oak", "oak", "leaves", "missing", "fall"].map((text) => ({ text }));
  const text = "Oak and oak\nleaves fall.";
  assert.deepStrictEqual(wordSpans(words, text), [
    { start: 0, end: 3 }, { start: 8, end: 11 }, { start: 12, end: 18 }, null, { start: 19, end: 23 }]);
});

test("a word below the one before, or back to its left, begins a line", () => {
  const w = (x, y) => ({ x: x, y: y, w: 0.1, h: 0.02 });
  const cases = [
    [w(0.1, 0.1), w(0.25, 0.1), false],   // beside it
    [w(0.1, 0.1), w(0.25, 0.105), false], // a little lower, as a word in italics may stand
    [w(0.5, 0.1), w(0.1, 0.13), true],    // the next line
    [w(0.5, 0.1), w(0.1, 0.1), true],     // a column back on the left at the same height
  ];
  for (const [before, word, starts] of cases) assert.strictEqual(startsLine(before, word), starts, JSON.stringify(word));
});

test("a hit covers the parts of the words it lies on", () => {
  const spans = [{ start: 0, end: 5 }, null, { start: 6, end: 12 }, { start: 13, end: 17 }];
  const cases = [
    [0, 5, [{ word: 0, from: 0, to: 5 }]],
    [2, 4, [{ word: 0, from: 2, to: 4 }]],                               // within a word
    [3, 9, [{ word: 0, from: 3, to: 5 }, { word: 2, from: 0, to: 3 }]], // across a space
    [5, 6, []],                                                          // the space alone
    [13, 99, [{ word: 3, from: 0, to: 4 }]],
  ];
  for (const [at, end, want] of cases) assert.deepStrictEqual(wordsOfHit(spans, at, end), want, at + "-" + end);
});
