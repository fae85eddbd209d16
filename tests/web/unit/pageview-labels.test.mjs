// The pages' labels of a book made from a PDF: shown for their numbers,
// found as the reader names a page, and written in the address so that
// the address leads back to the same page.
import test from "node:test";
import assert from "node:assert";
import { MAX_LABEL, createLabels, countText, languageTag } from "../../../web/pageview/pageview-labels.js";
import { pageFromAddress, addressForPage, openingPage, announcement } from "../../../web/pageview/pageview-rules.js";

const book = (labels) => ({ pages: labels.map((label) => ({ label: label })) });
// Front matter in roman numerals, then the body from 1: "5" is a label (page 9).
const front = book(["i", "ii", "iii", "iv", "1", "2", "3", "4", "5", "6"]);
// Two parts that both start at "1", a page without a label, and a label
// that is another page's number.
const parts = book(["Cover", null, "1", "2", "1", "2", "  ", "8", "A-1"]);

test("a page is called by its label, by its number where it has none", () => {
  const cases = [
    [front, [0, 3, 4, 9], ["i", "iv", "1", "6"]],
    [parts, [0, 1, 6, 8], ["Cover", "2", "7", "A-1"]],
    [book([null, null, null]), [0, 2], ["1", "3"]],
    [{ pages: [{}, { label: 7 }, { label: "" }] }, [0, 1, 2], ["1", "2", "3"]],
    [book(["x".repeat(200)]), [0], ["x".repeat(MAX_LABEL)]],
  ];
  for (const [b, pages, called] of cases) {
    const labels = createLabels(b);
    assert.deepStrictEqual(pages.map(labels.of), called);
  }
  assert.strictEqual(createLabels(front).any, true);
  assert.strictEqual(createLabels(book([null, "", "  "])).any, false);
  assert.strictEqual(createLabels({}).any, false);
});

test("a page the reader names is a label first where the book has labels, else a number", () => {
  const cases = [
    // A number that is a label names the labelled page...
    [front, "5", 8], [front, "1", 4], [front, " iv ", 3], [front, "IV", 3],
    // ...a number that is none is the page of that number, the nearest one beyond the book.
    [front, "7", 6], [front, "10", 9], [front, "99", 9], [front, "v", null], [front, "", null],
    // The first page of a repeated label; a label found whatever its case.
    [parts, "1", 2], [parts, "2", 3], [parts, "cover", 0], [parts, "a-1", 8], [parts, "8", 7], [parts, "9", 8],
    // Without labels, numbers alone.
    [book([null, null, null]), "2", 1], [book([null, null, null]), "ii", null], [{ pages: [] }, "1", null],
  ];
  for (const [b, text, page] of cases) assert.strictEqual(createLabels(b).find(text), page, JSON.stringify(text));
});

test("the address names each page so that it leads back there, or names none", () => {
  const cases = [
    [front, ["i", "ii", "iii", "iv", "1", "2", "3", "4", "5", "6"]],
    // Page 5 is a second "1", page 6 a second "2": their numbers lead back, as
    // page 2's (no label; "2" is page 4's label) does not; page 7's blank label
    // goes by its number; page 8's label "8" is also its number.
    [parts, ["Cover", null, "1", "2", "5", "6", "7", "8", "A-1"]],
    [book([null, null]), ["1", "2"]],
  ];
  const href = "http://x/index.html?view=pages";
  for (const [b, values] of cases) {
    const labels = createLabels(b);
    assert.deepStrictEqual(b.pages.map((p, i) => labels.addressOf(i)), values);
    b.pages.forEach((p, i) => {
      const address = addressForPage(href, labels.addressOf(i));
      assert.strictEqual(pageFromAddress(address, b.pages.length, labels), values[i] === null ? null : i, address);
    });
  }
  assert.strictEqual(addressForPage(href + "&page=3#top", null), href + "#top");
  assert.strictEqual(addressForPage(href, "iv"), href + "&page=iv");
});

test("the book opens at the page the address names, by label, else where the reader stopped, by number", () => {
  const at = "http://x/index.html?view=pages";
  const labels = createLabels(front);
  assert.strictEqual(openingPage(at + "&page=iii", "2", front, labels), 2);
  assert.strictEqual(openingPage(at + "&page=5", "2", front, labels), 8);
  // The kept place is a number, never a label.
  assert.strictEqual(openingPage(at, "5", front, labels), 4);
  assert.strictEqual(openingPage(at + "&page=nowhere", "5", front, labels), 4);
  // Without the labels the address is a number.
  assert.strictEqual(openingPage(at + "&page=5", null, front), 4);
});

test("the count and the announcement give the labels and where they stand in the book", () => {
  const labels = createLabels(front), plain = createLabels(book([null, null, null, null, null]));
  const cases = [
    [labels, [3, 4], "\u2013" + "1 (4\u20135 of 10)", "Pages iv\u20131 (4\u20135 of 10)"],
    [labels, [0], " (1 of 10)", "Page i (1 of 10)"],
    [plain, [1, 2], "\u20133 / 5", "Pages 2\u20133 of 5"],
    [plain, [4], " / 5", "Page 5 of 5"],
  ];
  for (const [l, inView, count, said] of cases) {
    assert.strictEqual(countText(l, inView), count);
    assert.strictEqual(announcement(inView, l.count, l), said);
  }
  assert.strictEqual(announcement([1, 2], 5), "Pages 2\u20133 of 5");
});

test("the book's language is a language tag or nothing", () => {
  const cases = [["de", "de"], [" en-GB ", "en-GB"], ["zh-Hant-TW", "zh-Hant-TW"], ["", ""], [null, ""],
    ["english", ""], ["de_DE", ""], ["e", ""], ["\"><script>", ""], [42, ""]];
  for (const [value, tag] of cases) assert.strictEqual(languageTag(value), tag, String(value));
});
