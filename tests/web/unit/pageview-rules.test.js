// The page view's rules: links, the book's size in the view, spreads and
// search.
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const { isWebAddress, fileUrl, bookSize, pagesInView, fold, findOnPage } = require("../../../web/pageview-rules.js");

test("only web and mail addresses open", () => {
  const cases = [
    ["https://example.org/leafdeck", true],
    ["http://example.org", true],
    ["mailto:someone@example.org", true],
    ["HTTPS://EXAMPLE.ORG", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["ftp://example.org", false],
    ["data:text/html,x", false],
    ["leafdeck://player/movie/x", false],
    ["www.example.org", false],
    ["page5.html", false],
    ["", false],
  ];
  for (const [text, opens] of cases) assert.strictEqual(isWebAddress(text), opens, text);
});

test("files of the book's folder, each name encoded", () => {
  const folder = "http://h/book/files/";
  assert.strictEqual(fileUrl("res/mobile/page0007_i1.jpg", folder), folder + "res/mobile/page0007_i1.jpg");
  assert.strictEqual(fileUrl("a b/c#d?.jpg", folder), folder + "a%20b/c%23d%3F.jpg");
  assert.strictEqual(fileUrl("../x", folder), "http://h/book/x");
  assert.strictEqual(fileUrl("", folder), "");
  assert.strictEqual(fileUrl(undefined, folder), "");
});

test("the book fills the view: a spread when wider than tall, one page otherwise", () => {
  const cases = [
    [[1280, 700, 0.75, 12], { landscape: true, across: 2, pageWidth: 525, pageHeight: 700 }],
    [[1280, 1000, 0.7, 12], { landscape: true, across: 2, pageWidth: 640, pageHeight: 914 }],
    [[390, 700, 0.7, 12], { landscape: false, across: 1, pageWidth: 390, pageHeight: 557 }],
    [[500, 500, 1, 3], { landscape: false, across: 1, pageWidth: 500, pageHeight: 500 }],
    [[9, 700, 0.7, 12], null],
    [[1280, 9, 0.7, 12], null],
    [[1280, 700, 0.7, 0], null],
  ];
  for (const [args, size] of cases) assert.deepStrictEqual(bookSize(...args), size, args.join(" "));
});

test("spreads put the cover alone, then pairs, and a last page alone", () => {
  const spreads = (count) => Array.from({ length: count }, (_, p) => pagesInView(p, true, count).join(","));
  assert.deepStrictEqual(spreads(5), ["0", "1,2", "1,2", "3,4", "3,4"]);
  assert.deepStrictEqual(spreads(4), ["0", "1,2", "1,2", "3"]);
  assert.deepStrictEqual(pagesInView(3, false, 4), [3]);
});

test("search finds words without regard to case or accents, counts them and shows where", () => {
  assert.strictEqual(fold("Ginkgó EICHE"), "ginkgo eiche");
  assert.deepStrictEqual(findOnPage("Dinosaurs lived here. dinosaurs!", fold("DINOSAURS")),
    { count: 2, excerpt: "Dinosaurs lived here. dinosaurs!" });
  assert.deepStrictEqual(findOnPage("Der Ginkgó", fold("ginkgo")), { count: 1, excerpt: "Der Ginkgó" });
  assert.strictEqual(findOnPage("Oak and ash", fold("elm")), null);
  assert.deepStrictEqual(findOnPage("aaaa", "aa"), { count: 2, excerpt: "aaaa" });
  const long = "x".repeat(50) + " word\n\n" + "y".repeat(60);
  assert.deepStrictEqual(findOnPage(long, "word"),
    { count: 1, excerpt: "\u2026" + "x".repeat(29) + " word " + "y".repeat(38) });
});

const { pageFromNumber, pageFromAddress, addressForPage, chapterOf, tableOfContents, resumeKey, openingPage } =
  require("../../../web/pageview-rules.js");

test("a page number the reader gives opens the nearest page of the book", () => {
  const cases = [["7", 6], [" 3 ", 2], ["1", 0], ["0", 0], ["99", 6], ["", null], ["x", null], ["2.5", null],
    ["-3", null], ["1e3", null], [null, null], [7, 6]];
  for (const [text, page] of cases) assert.strictEqual(pageFromNumber(text, 7), page, String(text));
  assert.strictEqual(pageFromNumber("1", 0), null);
});

test("the address names a page with ?page=N and follows the page, keeping the rest", () => {
  const base = "http://h/book/index.html?view=pages";
  const cases = [[base + "&page=6", 5], [base, null], [base + "&page=", null], [base + "&page=abc", null],
    ["http://h/?page=40", 6], ["not an address", null]];
  for (const [href, page] of cases) assert.strictEqual(pageFromAddress(href, 7), page, href);
  assert.strictEqual(addressForPage(base, 5), base + "&page=5");
  assert.strictEqual(addressForPage(base + "&page=2#x", 7), base + "&page=7#x");
  assert.strictEqual(pageFromAddress(addressForPage(base, 4), 7), 3);
});

const twoChapters = {
  title: "Two Seasons", identity: "0123456789abcdef", startPage: 2,
  pages: Array.from({ length: 7 }, () => ({})),
  chapters: [{ firstPage: 1, pageCount: 4 }, { firstPage: 5, pageCount: 0 }, { firstPage: 5, pageCount: 3 }],
  bookmarks: [{ title: "Chestnuts", page: 6, color: "#333333" }, { title: "Spring", page: 1, color: "#cc9933" },
    { title: "", page: 5, color: "#000000" }, { title: "Beyond", page: 8, color: "#000000" }],
};

test("pages are found in their chapters through the whole book", () => {
  const chapters = twoChapters.chapters;
  assert.deepStrictEqual([0, 3, 4, 6].map((p) => chapterOf(p, chapters)), [0, 0, 2, 2]);
  assert.strictEqual(chapterOf(3, undefined), 0);
});

test("the table of contents lists the chapters with their bookmarks in page order", () => {
  assert.deepStrictEqual(tableOfContents(twoChapters), [
    { kind: "chapter", title: "Chapter 1", number: 1, last: 4 },
    { kind: "bookmark", title: "Spring", number: 1, color: "#cc9933" },
    { kind: "chapter", title: "Chapter 3", number: 5, last: 7 },
    { kind: "bookmark", title: "Page 5", number: 5, color: "#000000" },
    { kind: "bookmark", title: "Chestnuts", number: 6, color: "#333333" },
  ]);
  // One chapter: the bookmarks alone.
  const one = { pages: [{}, {}], chapters: [{ firstPage: 1, pageCount: 2 }], bookmarks: [{ title: "B", page: 2 }] };
  assert.deepStrictEqual(tableOfContents(one), [{ kind: "bookmark", title: "B", number: 2, color: undefined }]);
  assert.deepStrictEqual(tableOfContents({ pages: [] }), []);
});

test("the page view opens at the address's page, else where the reader stopped, else the start page", () => {
  const at = "http://h/?view=pages";
  assert.strictEqual(openingPage(at + "&page=7", "3", twoChapters), 6);
  assert.strictEqual(openingPage(at, "3", twoChapters), 2);
  assert.strictEqual(openingPage(at, null, twoChapters), 1);
  assert.strictEqual(openingPage(at, "garbage", twoChapters), 1);
  assert.strictEqual(openingPage(at + "&page=x", "12", twoChapters), 6);
  assert.strictEqual(resumeKey(twoChapters), "0123456789abcdef");
  assert.strictEqual(resumeKey({ title: "T", pages: [{}, {}] }), "T|2");
  assert.strictEqual(resumeKey({ title: "T", pages: [{}, {}, {}] }), "T|3");
});
