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
