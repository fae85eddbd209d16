// The page view's rules: links, the book's size in the view, spreads and
// search.

import test from "node:test";
import assert from "node:assert";
import { isWebAddress, fileUrl, bookSize, pagesInView } from "../../../web/pageview/pageview-rules.js";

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

import { pageFromNumber, pageFromAddress, addressForPage, chapterOf, tableOfContents, resumeKey, openingPage } from "../../../web/pageview/pageview-rules.js";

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

// ---- The reader's rules ------------------------------------------------------------

import * as reader from "../../../web/pageview/pageview-rules.js";

test("one-page view is one page at any shape; two pages is a spread only when wider than tall", () => {
  const cases = [
    ["one", [1280, 700, 0.75, 12], { landscape: false, across: 1, pageWidth: 525, pageHeight: 700 }],
    ["one", [390, 700, 0.7, 12], { landscape: false, across: 1, pageWidth: 390, pageHeight: 557 }],
    ["two", [1280, 700, 0.75, 12], { landscape: true, across: 2, pageWidth: 525, pageHeight: 700 }],
    ["two", [600, 800, 0.75, 12], { landscape: false, across: 1, pageWidth: 600, pageHeight: 800 }],
    ["one", [9, 700, 0.7, 12], null],
    ["one", [1280, 700, 0.7, 0], null],
  ];
  for (const [view, args, size] of cases) assert.deepStrictEqual(reader.bookSizeFor(view, ...args), size, view + " " + args);
});

test("a right-to-left book goes to the library backwards, padded to an even count", () => {
  const cases = [
    // count, rtl: the library's index of each page, and the book's page of each library index
    [4, false, [0, 1, 2, 3], [0, 1, 2, 3]],
    [4, true, [3, 2, 1, 0], [3, 2, 1, 0]],
    [7, true, [7, 6, 5, 4, 3, 2, 1], [6, 6, 5, 4, 3, 2, 1, 0]],
  ];
  for (const [count, rtl, toLibrary, toBook] of cases) {
    const order = reader.libraryOrder(count, rtl);
    assert.deepStrictEqual(Array.from({ length: count }, (_, p) => order.toLibrary(p)), toLibrary, count + " " + rtl);
    assert.deepStrictEqual(Array.from({ length: order.size }, (_, j) => order.toBook(j)), toBook, count + " " + rtl);
  }
  // The library's spreads (cover alone, then pairs) are the book's own.
  for (const count of [6, 7]) {
    const order = reader.libraryOrder(count, true);
    for (let p = 0; p < count; p++) {
      const theirs = reader.pagesInView(order.toLibrary(p), true, order.size).map(order.toBook).sort((a, b) => a - b);
      assert.deepStrictEqual(theirs, reader.pagesInView(p, true, count), count + " page " + p);
    }
  }
});

test("a spread's pages stand left and right the reading way", () => {
  const cases = [
    [[0], true, false, ["right"]],
    [[1, 2], true, false, ["left", "right"]],
    [[5], true, false, ["left"]],
    [[0], true, true, ["left"]],
    [[1, 2], true, true, ["right", "left"]],
    [[5], true, true, ["right"]],
    [[3], false, true, ["alone"]],
  ];
  for (const [inView, landscape, rtl, sides] of cases)
    assert.deepStrictEqual(reader.sides(inView, landscape, rtl), sides, inView + " " + rtl);
});

test("the page being read stays while it is in view, else the first page in view", () => {
  const cases = [
    // before, reported, landscape, count: kept
    [2, 1, true, 7, 2], // one page at the right page of a spread, then widened
    [1, 1, true, 7, 1],
    [2, 3, true, 7, 3], // turned on: the new spread's first
    [4, 5, true, 7, 5],
    [2, 2, false, 7, 2],
    [2, 1, false, 7, 1], // one page: what is shown
    [null, 4, true, 7, 3],
    [0, 0, true, 7, 0],
  ];
  for (const [before, reported, landscape, count, kept] of cases)
    assert.strictEqual(reader.keptPage(before, reported, landscape, count), kept, [before, reported, landscape].join(" "));
});

test("a turn leads to the next spread or page, within the book, to the spread's first page", () => {
  const cases = [
    [0, 1, true, 7, 1], [1, 1, true, 7, 3], [2, 1, true, 7, 3], [5, 1, true, 7, 5], [6, -1, true, 7, 3],
    [4, -1, true, 7, 1], [3, -1, true, 7, 1], [2, -1, true, 7, 0], [6, 1, true, 8, 7], [7, -1, true, 8, 5],
    [1, -1, true, 7, 0], [0, -1, true, 7, 0], [3, 1, false, 7, 4], [6, 1, false, 7, 6], [3, -1, false, 7, 2],
  ];
  for (const [page, step, landscape, count, to] of cases)
    assert.strictEqual(reader.turnedPage(page, step, landscape, count), to, [page, step, landscape].join(" "));
});

test("the announcement names the page or the spread and the count", () => {
  assert.strictEqual(reader.announcement([4], 12), "Page 5 of 12");
  assert.strictEqual(reader.announcement([3, 4], 12), "Pages 4\u20135 of 12");
});

test("the zoom fits the page or its width, steps within its limits and keeps the point under the pointer", () => {
  const sheet = { width: 600, height: 400 }; // two pages of 300 × 400
  assert.strictEqual(reader.zoomFit("page", { width: 1200, height: 400 }, sheet), 1);
  assert.strictEqual(reader.zoomFit("page", { width: 1200, height: 800 }, sheet), 2);
  assert.strictEqual(reader.zoomFit("page", { width: 300, height: 800 }, sheet), 0.5);
  assert.strictEqual(reader.zoomFit("width", { width: 1200, height: 100 }, sheet), 2);
  assert.strictEqual(reader.zoomFit("page", { width: 100, height: 100 }, { width: 0, height: 0 }), 1);
  assert.strictEqual(reader.zoomStep(1, 1.25), 1.25);
  assert.strictEqual(reader.zoomStep(7, 1.25), reader.zoomLimits.most);
  assert.strictEqual(reader.zoomStep(0.11, 0.8), reader.zoomLimits.least);
  // The sheet's point under (100, 50) at level 1, offset (-20, 10), is (120, 40); at level 2 it stays under.
  const moved = reader.zoomAround({ x: -20, y: 10 }, 1, 2, { x: 100, y: 50 });
  assert.deepStrictEqual(moved, { x: -140, y: -30 });
  assert.deepStrictEqual([(100 - moved.x) / 2, (50 - moved.y) / 2], [120, 40]);
  // Panned: centred when smaller than the view, no empty margin when larger.
  const view = { width: 1000, height: 500 };
  assert.deepStrictEqual(reader.panLimits({ x: 50, y: -999 }, view, { width: 600, height: 400 }), { x: 200, y: 50 });
  assert.deepStrictEqual(reader.panLimits({ x: 50, y: -999 }, view, { width: 2000, height: 800 }), { x: 0, y: -300 });
  assert.deepStrictEqual(reader.panLimits({ x: -400, y: -100 }, view, { width: 2000, height: 800 }), { x: -400, y: -100 });
});

test("keys give commands, the arrows the reading way, and only the zoom's own keys in the zoom", () => {
  const cases = [
    ["ArrowRight", {}, "next"], ["ArrowLeft", {}, "previous"],
    ["ArrowRight", { rightToLeft: true }, "previous"], ["ArrowLeft", { rightToLeft: true }, "next"],
    ["PageDown", { rightToLeft: true }, "next"], [" ", {}, "next"], ["PageUp", {}, "previous"],
    ["Home", {}, "first"], ["End", {}, "last"], ["?", {}, "help"], ["p", {}, "print"], ["1", {}, "viewOne"],
    ["2", {}, "viewTwo"], ["3", {}, "viewGrid"], ["z", {}, "zoom"], ["G", {}, "page"], ["Escape", {}, "escape"],
    ["b", {}, "bookmark"], ["B", {}, "bookmark"],
    ["q", {}, null],
    ["+", { zoomed: true }, "zoomIn"], ["-", { zoomed: true }, "zoomOut"], ["0", { zoomed: true }, "fitPage"],
    ["w", { zoomed: true }, "fitWidth"], ["Escape", { zoomed: true }, "escape"], ["ArrowRight", { zoomed: true }, null],
    ["?", { zoomed: true }, null],
  ];
  for (const [key, context, command] of cases)
    assert.strictEqual(reader.keyCommand(key, context), command, key + " " + JSON.stringify(context));
  // The help lists a key for every command it names, the arrows the book's way.
  const table = reader.keyTable(true);
  assert.deepStrictEqual(table[0][0], ["\u2190", "Page Down", "Space"]);
  for (const [keys] of table) assert.ok(keys.length > 0);
  assert.deepStrictEqual(reader.keyTable(false)[0][0], ["\u2192", "Page Down", "Space"]);
});

test("the download follows the pages in view, else the book's, and nothing without downloads", () => {
  const pages = [{}, { download: "res/downloads/page_0002.pdf" }, {}, {}];
  const cases = [
    [{ downloads: true, download: "res/downloads/book.pdf", pages }, [1, 2], "res/downloads/page_0002.pdf"],
    [{ downloads: true, download: "res/downloads/book.pdf", pages }, [3], "res/downloads/book.pdf"],
    [{ downloads: true, download: null, pages }, [3], null],
    [{ downloads: false, download: "res/downloads/book.pdf", pages }, [1, 2], null],
    [{ pages: [{}, {}] }, [0], null],
  ];
  for (const [book, inView, file] of cases) assert.strictEqual(reader.downloadFor(book, inView), file, inView.join(","));
});

test("the chosen view comes back when it is one", () => {
  assert.deepStrictEqual(["one", "two", "grid", null, "", "three"].map(reader.viewFromStored),
    ["one", "two", "grid", "two", "two", "two"]);
});

test("the background is the book's colour, gradient or picture", () => {
  const url = (n) => "http://h/files/" + n;
  const cases = [
    [{ color: "#112233", color2: null, picture: null, repeat: false }, "#112233"],
    [{ color: "#112233", color2: "#445566", picture: null, repeat: false }, "linear-gradient(#112233, #445566)"],
    [{ color: "#112233", color2: null, picture: "res/other/background.jpg", repeat: true },
      'url("http://h/files/res/other/background.jpg") repeat, #112233'],
    [{ color: "#112233", picture: "res/other/background.png", repeat: false },
      'url("http://h/files/res/other/background.png") center / cover no-repeat, #112233'],
    [{ color: "red; x: y", color2: null, picture: null }, ""],
    [null, ""],
    [undefined, ""],
  ];
  for (const [background, css] of cases) assert.strictEqual(reader.backgroundStyle(background, url), css, JSON.stringify(background));
});

test("a flip instance holds a window of the book's pages that shows the book's own spreads", () => {
  const cases = [
    // page, size, landscape, span -> window
    [0, 2000, true, 12, { from: 0, to: 11 }],     // the cover alone, then five spreads
    [500, 2000, true, 12, { from: 493, to: 505 }],
    [1999, 2000, true, 12, { from: 1989, to: 2000 }],
    [0, 2000, false, 12, { from: 0, to: 12 }],
    [500, 2000, false, 12, { from: 494, to: 506 }],
    [3, 5, true, 12, { from: 0, to: 5 }],         // a short book whole
    [0, 0, true, 12, { from: 0, to: 0 }],
  ];
  for (const [j, size, landscape, span, want] of cases) {
    assert.deepStrictEqual(reader.pageWindow(j, size, landscape, span), want, [j, size, landscape].join(", "));
  }
  // Every page of every short book, in both forms: the window holds the
  // page; in a spread view it starts at the cover or a spread's left page
  // and ends after a whole spread, unless at the book's end.
  for (let size = 1; size <= 30; size++) {
    for (const landscape of [true, false]) {
      for (let j = 0; j < size; j++) {
        const w = reader.pageWindow(j, size, landscape, 12);
        const where = [j, size, landscape].join(", ");
        assert.ok(w.from <= j && j < w.to && w.to - w.from <= 12, where);
        if (!landscape) continue;
        assert.ok(w.from === 0 || w.from % 2 === 1, where);
        assert.ok(w.to === size || w.to % 2 === 1, where);
        assert.ok(!reader.nearWindowEnd(j, w, size, 0), where);
      }
    }
  }
});

test("the window moves when the page comes near an end that the book goes on beyond", () => {
  const w = { from: 493, to: 505 };
  const cases = [[499, false], [495, true], [493, true], [502, true], [501, false], [492, true], [505, true]];
  for (const [j, near] of cases) assert.strictEqual(reader.nearWindowEnd(j, w, 2000, 3), near, String(j));
  // At the book's own ends there is nowhere to go.
  assert.strictEqual(reader.nearWindowEnd(0, { from: 0, to: 11 }, 2000, 3), false);
  assert.strictEqual(reader.nearWindowEnd(1999, { from: 1989, to: 2000 }, 2000, 3), false);
});

test("a picture is sharp when it has 0.9 of the device pixels it is shown on", () => {
  const cases = [
    // natural, shown, device ratio -> sharp
    [566, 600, 1, true], [566, 630, 1, false], [566, 400, 2, false], [1130, 640, 2, false],
    [1130, 620, 2, true], [566, 0, 2, true], [566, 300, undefined, true],
  ];
  for (const [natural, shown, ratio, sharp] of cases) {
    assert.strictEqual(reader.sharpEnough(natural, shown, ratio), sharp, [natural, shown, ratio].join(", "));
  }
});

test("the book's own contents keep their nesting and only entries that lead to a page of the book", () => {
  const contents = [
    { title: "Cover", page: 1, items: [] },
    { title: "Trees", page: 3, items: [{ title: "Oak", page: 3, items: [] }, { title: "Ash", page: 4 }] },
    { title: "Beyond", page: 9, items: [{ title: "Kept", page: 2, items: [] }] },
    { title: "", page: 2, items: [] }, { title: "Half", page: "2" }, null, "text",
  ];
  assert.deepStrictEqual(reader.contentsTree(contents, 4), [
    { title: "Cover", page: 1, items: [] },
    { title: "Trees", page: 3, items: [{ title: "Oak", page: 3, items: [] }, { title: "Ash", page: 4, items: [] }] },
    { title: "Kept", page: 2, items: [] },
  ]);
  for (const none of [undefined, null, {}, "toc"]) assert.deepStrictEqual(reader.contentsTree(none, 4), []);
});
