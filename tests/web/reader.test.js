// The page view as a reader, in Debian's Chromium through puppeteer-core, at
// desktop (1280 × 800) and phone sizes: the zoom over a spread, the views
// and the page they keep, the keys' help, reduced motion, accessible names
// and the announced page, the phone's toolbar and thumbnail strip, a
// right-to-left book, printing, and the download button.
//
//   node --test reader.test.js   (LEAFDECK_TOOL, LEAFDECK_SAMPLE_BOOK,
//                                 LEAFDECK_WRITE_TEST_BOOK set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { env, exportBook, serve, pagesShown } = harness;

let temp, browser;
const servers = {};
const open = (url, viewport, context) => harness.open(browser, url, viewport, context);
const phones = [{ width: 420, height: 800 }, { width: 390, height: 844 }];

// A copy of an export with its description changed: what a book without
// the newer fields, or one that offers downloads but has no file, gives.
function withDescription(from, to, change) {
  fs.cpSync(from, to, { recursive: true });
  const file = path.join(to, "files", "pageview", "book.json");
  const book = JSON.parse(fs.readFileSync(file, "utf8"));
  change(book);
  fs.writeFileSync(file, JSON.stringify(book));
}

test.before(async () => {
  harness.checkEnvironment(["tool", "sampleBook", "writeTestBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-reader-"));
  exportBook(env.sampleBook, path.join(temp, "sample"));
  harness.exportTestBook(path.join(temp, "chapters"));
  harness.exportTestBook(path.join(temp, "rtl"), "--rtl");
  withDescription(path.join(temp, "chapters"), path.join(temp, "plain"), (book) => {
    for (const key of ["background", "download", "downloads"]) delete book[key];
    for (const p of book.pages) { delete p.stiff; delete p.download; delete p.elements; }
  });
  withDescription(path.join(temp, "chapters"), path.join(temp, "nofile"), (book) => {
    book.download = null;
    for (const p of book.pages) p.download = null;
  });
  // As a book made from a PDF describes itself: its pages' labels (page 4
  // is "1", so "5" names page 8), its author and language.
  withDescription(path.join(temp, "sample"), path.join(temp, "labelled"), (book) => {
    book.pages.forEach((p, i) => { p.label = i === 0 ? "Cover" : i < 3 ? ["i", "ii"][i - 1] : String(i - 2); });
    Object.assign(book, { author: "A. Gardener", language: "de" });
  });
  for (const name of ["sample", "chapters", "rtl", "plain", "nofile", "labelled"])
    servers[name] = await serve(path.join(temp, name));
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  for (const s of Object.values(servers)) s.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

async function ready(page) {
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
}

async function openPages(book, query, viewport, context) {
  const page = await open(servers[book].url + "?view=pages" + (query || ""), viewport, context);
  await ready(page);
  return page;
}

const visible = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return getComputedStyle(e).display !== "none" && r.width > 0 && r.height > 0;
}).catch(() => false);

// The library's page on the screen: its box's middle, left to right.
const pageMiddle = (page, number) => page.$eval(".pv-page[data-page='" + number + "']", (e) => {
  const r = e.getBoundingClientRect();
  return r.x + r.width / 2;
});

const bookMiddle = (page) => page.$eval("#pv-book", (e) => {
  const r = e.getBoundingClientRect();
  return r.x + r.width / 2;
});

// ---- Zoom ---------------------------------------------------------------------------

test("the zoom shows both pages of a spread, zooms with its controls, pans by drag and leaves with Esc", async () => {
  const page = await openPages("chapters", "&page=2");
  await pagesShown(page, "2,3");
  await page.keyboard.press("KeyZ");
  await page.waitForSelector("#pv-zoomer:not([hidden])");
  assert.strictEqual(await page.evaluate(() => document.body.dataset.zoom), "2,3");
  // Both pages lie inside the zoom's view at fit page, side by side.
  const boxes = await page.$$eval(".pv-zoompage", (pages) => {
    const pane = document.getElementById("pv-zoomview").getBoundingClientRect();
    return pages.map((p) => {
      const r = p.getBoundingClientRect();
      return { page: p.dataset.page, inside: r.left >= pane.left - 1 && r.right <= pane.right + 1 &&
        r.top >= pane.top - 1 && r.bottom <= pane.bottom + 1, x: r.x, width: r.width };
    });
  });
  assert.deepStrictEqual(boxes.map((b) => [b.page, b.inside]), [["2", true], ["3", true]]);
  assert.ok(boxes[0].x + boxes[0].width <= boxes[1].x + 1, "page 2 left of page 3");
  // Every control is named and the level is shown.
  const names = await page.$$eval("#pv-zoombar button", (b) => b.map((x) => x.getAttribute("aria-label")));
  assert.strictEqual(names.length, 5);
  assert.ok(names.every((n) => n && n.length > 3), names.join(", "));
  const level = () => page.evaluate(() => ({ shown: document.getElementById("pv-zoom-level").textContent,
    level: Number(document.getElementById("pv-zoomer").dataset.level) }));
  const fitted = await level();
  assert.strictEqual(fitted.shown, Math.round(fitted.level * 100) + "%");
  await page.click("#pv-zoom-in");
  await page.click("#pv-zoom-in");
  const closer = await level();
  assert.ok(Math.abs(closer.level - fitted.level * 1.5625) < 1e-6, JSON.stringify([fitted, closer]));
  assert.strictEqual(closer.shown, Math.round(closer.level * 100) + "%");
  // Fit width: the sheet as wide as the view.
  await page.click("#pv-zoom-width");
  const wide = await page.evaluate(() => {
    const pane = document.getElementById("pv-zoomview").getBoundingClientRect();
    const sheet = document.getElementById("pv-zoomsheet").getBoundingClientRect();
    return [Math.round(sheet.width), Math.round(pane.width)];
  });
  assert.deepStrictEqual(wide, [wide[1], wide[1]]);
  // A drag moves the sheet by as much, with no picture dragged along.
  await page.evaluate(() => {
    window.dragged = 0;
    document.addEventListener("dragstart", () => window.dragged++);
  });
  const at = async () => page.evaluate(() => {
    const z = document.getElementById("pv-zoomer").dataset;
    return { x: Number(z.x), y: Number(z.y) };
  });
  const before = await at();
  await page.mouse.move(640, 500);
  await page.mouse.down();
  await page.mouse.move(620, 420, { steps: 5 });
  await page.mouse.up();
  const after = await at();
  assert.deepStrictEqual([after.x - before.x, after.y - before.y], [0, -80]);
  assert.strictEqual(await page.evaluate(() => window.dragged), 0);
  // The wheel zooms around the pointer: the point under it stays.
  const sheetPoint = () => page.evaluate(() => {
    const z = document.getElementById("pv-zoomer").dataset;
    const pane = document.getElementById("pv-zoomview").getBoundingClientRect();
    return (500 - pane.top - Number(z.y)) / Number(z.level);
  });
  const under = await sheetPoint();
  await page.mouse.move(640, 500);
  await page.mouse.wheel({ deltaY: -100 });
  await page.waitForFunction((l) => Number(document.getElementById("pv-zoomer").dataset.level) > l, {}, wide[0] / 600);
  assert.ok(Math.abs(await sheetPoint() - under) < 1, "the point under the pointer stays");
  await page.keyboard.press("Escape");
  await page.waitForSelector("#pv-zoomer[hidden]");
  await pagesShown(page, "2,3");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("on a touch screen two fingers pinch the zoom", async () => {
  const page = await openPages("chapters", "&page=2", { ...phones[0], isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  await pagesShown(page, "2");
  await page.tap("#pv-more");
  await page.tap("#pv-more-menu [data-for='pv-zoom']");
  await page.waitForSelector("#pv-zoomer:not([hidden])");
  const level = () => page.evaluate(() => Number(document.getElementById("pv-zoomer").dataset.level));
  const fitted = await level();
  const cdp = await page.createCDPSession();
  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent",
    { type: type, touchPoints: points.map(([x, y], id) => ({ x: x, y: y, id: id })) });
  // The fingers from 100 px apart to 200.
  await touch("touchStart", [[160, 400], [260, 400]]);
  for (let k = 1; k <= 5; k++) await touch("touchMove", [[160 - 10 * k, 400], [260 + 10 * k, 400]]);
  await touch("touchEnd", []);
  assert.ok(Math.abs(await level() / fitted - 2) < 0.01, fitted + " to " + await level());
  await page.close();
});

// ---- Views and the page they keep -------------------------------------------------------

test("the grid of all pages opens the page clicked, in the view read before", async () => {
  const context = await browser.createBrowserContext();
  const page = await openPages("chapters", "", undefined, context);
  await pagesShown(page, "1");
  await page.click("#pv-view-grid");
  await page.waitForSelector("#pv-grid:not([hidden])");
  assert.strictEqual(await visible(page, "#pv-stage"), false);
  assert.strictEqual(await page.$$eval(".pv-cell", (c) => c.length), 7);
  await page.click(".pv-cell[data-page='5']");
  await pagesShown(page, "4,5");
  assert.strictEqual(await page.evaluate(() => document.body.dataset.view), "two");
  assert.strictEqual(await visible(page, "#pv-grid"), false);
  // Left in the grid, the book opens in it again, and a page opens from it.
  await page.keyboard.press("Digit3");
  await page.waitForSelector("#pv-grid:not([hidden])");
  await page.close();
  const again = await openPages("chapters", "", undefined, context);
  await again.waitForSelector("#pv-grid:not([hidden])");
  assert.deepStrictEqual(await again.$$eval(".pv-cell.pv-current", (c) => c.map((x) => x.dataset.page)), ["5"]);
  await again.click(".pv-cell[data-page='7']");
  await pagesShown(again, "6,7");
  assert.deepStrictEqual(again.errors, []);
  await again.close();
  await context.close();
});

test("switching views and narrowing the window keep the page being read; the view is remembered", async () => {
  const context = await browser.createBrowserContext();
  const page = await openPages("chapters", "&page=3", undefined, context);
  const steps = [
    ["the spread of page 3", null, "2,3"],
    ["one page: page 3, not 2", "1", "3"],
    ["two pages again", "2", "2,3"],
    ["narrowed: page 3", { width: 600, height: 800 }, "3"],
    ["wide again", { width: 1280, height: 800 }, "2,3"],
    ["the next spread", "ArrowRight", "4,5"],
    ["narrowed: its first page", { width: 600, height: 800 }, "4"],
    ["one page on", "ArrowRight", "5"],
    ["wide: its spread", { width: 1280, height: 800 }, "4,5"],
    ["narrowed: page 5 still", { width: 600, height: 800 }, "5"],
    ["wide again: the same spread", { width: 1280, height: 800 }, "4,5"],
    ["one page: the page read, not the spread's first", "1", "5"],
  ];
  for (const [what, step, expected] of steps) {
    if (typeof step === "string") await page.keyboard.press(step === "1" || step === "2" ? "Digit" + step : step);
    else if (step) await page.setViewport(step);
    await pagesShown(page, expected).catch((e) => assert.fail(what + ": " + e.message));
  }
  assert.strictEqual(await page.$eval("#pv-view-one", (b) => b.getAttribute("aria-pressed")), "true");
  await page.close();
  // The same reader comes back to the same view and page.
  const again = await openPages("chapters", "", undefined, context);
  await pagesShown(again, "5");
  assert.strictEqual(await again.evaluate(() => document.body.dataset.view), "one");
  await again.close();
  await context.close();
});

test("a missing page's thumbnail keeps the page's size", async () => {
  const page = await openPages("chapters");
  const sizes = await page.evaluate(() => {
    const thumbs = [...document.querySelectorAll(".pv-thumb")];
    thumbs[2].querySelector("img").remove(); // as a page without its picture
    return thumbs.map((t) => Math.round(t.getBoundingClientRect().width));
  });
  assert.strictEqual(new Set(sizes).size, 1, sizes.join(" "));
  assert.ok(sizes[0] > 20, "thumbnails are as wide as a page: " + sizes[0]);
  await page.close();
});

// ---- Help, motion, names, announcements ---------------------------------------------------

test("? shows every key; Esc closes the help and the focus returns", async () => {
  const page = await openPages("chapters");
  await page.keyboard.press("?");
  await page.waitForSelector("#pv-help:not([hidden])");
  const keys = await page.$$eval("#pv-help kbd", (k) => k.map((x) => x.textContent));
  for (const key of ["\u2192", "\u2190", "Page Down", "Page Up", "Space", "Home", "End", "G", "T", "1", "2", "3", "Z",
    "F", "P", "?", "Esc"]) assert.ok(keys.includes(key), key + " is not listed: " + keys.join(" "));
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), "pv-help-close");
  // Keys do not turn the pages under the help.
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Escape");
  await page.waitForSelector("#pv-help[hidden]");
  await pagesShown(page, "1");
  // Opened by its button, the focus goes back to the button.
  await page.click("#pv-help-button");
  await page.waitForSelector("#pv-help:not([hidden])");
  await page.keyboard.press("Escape");
  await page.waitForSelector("#pv-help[hidden]");
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), "pv-help-button");
  await page.close();
});

test("with reduced motion a page turns at once, without the curl", async () => {
  // Read in the same task as the key: a turn that is animated has not ended yet.
  const turnedAtOnce = (page) => page.evaluate(() => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
    return document.body.dataset.pages;
  });
  for (const [motion, expected] of [["reduce", "2,3"], ["no-preference", "1"]]) {
    const page = await browser.createBrowserContext().then((c) => c.newPage());
    await page.setViewport({ width: 1280, height: 800 });
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: motion }]);
    await page.goto(servers.chapters.url + "?view=pages", { waitUntil: "load" });
    await ready(page);
    await pagesShown(page, "1");
    assert.strictEqual(await turnedAtOnce(page), expected, motion);
    await pagesShown(page, "2,3");
    // Asked for while the book is open, it counts from the next turn.
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    assert.strictEqual(await turnedAtOnce(page), "4,5", motion + ", then reduce");
    await page.close();
  }
});

test("every button has a name and page changes are announced", async () => {
  const page = await openPages("chapters");
  const unnamed = await page.$$eval("#pageview button, #pageview a[href]", (all) => all
    .filter((b) => !(b.getAttribute("aria-label") || "").trim() && !/[A-Za-z0-9]/.test(b.textContent))
    .map((b) => b.id || b.outerHTML.slice(0, 60)));
  assert.deepStrictEqual(unnamed, []);
  const live = () => page.$eval("#pv-announce", (e) => [e.getAttribute("aria-live"), e.textContent]);
  assert.deepStrictEqual(await live(), ["polite", "Page 1 of 7"]);
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "2,3");
  assert.deepStrictEqual(await live(), ["polite", "Pages 2\u20133 of 7"]);
  await page.close();
});

// ---- Phone size ---------------------------------------------------------------------------

for (const phone of phones) {
  test("at " + phone.width + " \u00d7 " + phone.height + " the toolbar fits one line and the menu holds the rest", async () => {
    const page = await openPages("sample", "", { ...phone, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
    const bar = await page.$eval("#pv-bar", (b) => ({ scroll: b.scrollWidth, client: b.clientWidth, height: b.clientHeight }));
    assert.ok(bar.scroll <= bar.client, "the toolbar overflows: " + bar.scroll + " > " + bar.client);
    assert.ok(bar.height < 60, "one line: " + bar.height);
    // Nothing on it is cut short: the page count stays whole.
    const where = await page.$eval("#pv-where", (w) => ({ scroll: w.scrollWidth, client: w.clientWidth }));
    assert.ok(where.scroll <= where.client, "the page count is cut: " + where.scroll + " > " + where.client);
    for (const id of ["pv-prev", "pv-page", "pv-next", "pv-more"]) assert.ok(await visible(page, "#" + id), id);
    for (const id of ["pv-zoom", "pv-full", "pv-help-button", "pv-print-button"]) assert.ok(!await visible(page, "#" + id), id);
    await page.tap("#pv-more");
    await page.waitForSelector("#pv-more-menu:not([hidden])");
    const items = await page.$$eval("#pv-more-menu [role=menuitem]:not([hidden])", (m) => m.map((x) => x.textContent));
    assert.deepStrictEqual(items, ["One page", "Two pages", "All pages", "Zoom", "Full screen", "Print", "Keys",
      "The book's own view"]);
    // The keyboard moves through it too.
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.for), "pv-view-one");
    await page.keyboard.press("ArrowUp");
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.for), "pv-movie");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.for), "pv-view-two");
    await page.tap("#pv-more-menu [data-for='pv-help-button']");
    await page.waitForSelector("#pv-help:not([hidden])");
    assert.ok(await page.$eval("#pv-more-menu", (m) => m.hidden), "the menu closes");
    await page.keyboard.press("Escape");
    // The strip scrolls sideways, with no scroll bar over the page numbers.
    const strip = await page.$eval("#pv-strip", (s) => {
      const bottom = s.getBoundingClientRect().top + s.clientTop + s.clientHeight;
      const numbers = [...s.querySelectorAll(".pv-thumb span")].map((n) => n.getBoundingClientRect().bottom);
      return { scroll: s.scrollWidth, client: s.clientWidth, bar: s.offsetHeight - s.clientHeight,
        below: numbers.filter((b) => b > bottom + 0.5).length };
    });
    assert.ok(strip.scroll > strip.client, "the strip scrolls sideways");
    assert.deepStrictEqual([strip.bar, strip.below], [0, 0]);
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  });
}

// ---- Right to left --------------------------------------------------------------------------

test("a right-to-left book opens with its cover alone and turns the reading way", async () => {
  const page = await openPages("rtl");
  await pagesShown(page, "1");
  const middle = await bookMiddle(page);
  assert.ok(await pageMiddle(page, 1) < middle, "the cover stands left of the spine");
  // ← is the reading way; the next spread has its first page on the right.
  await page.keyboard.press("ArrowLeft");
  await pagesShown(page, "2,3");
  await page.waitForFunction(() => document.getElementById("pv-links") && !document.getElementById("pv-links").hidden);
  assert.ok(await pageMiddle(page, 2) > middle, "page 2 on the right");
  assert.ok(await pageMiddle(page, 3) < middle, "page 3 on the left");
  await page.keyboard.press("ArrowLeft");
  await pagesShown(page, "4,5");
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "2,3");
  // The buttons follow: the one on the left goes on.
  await page.click("#pv-next");
  await pagesShown(page, "4,5");
  const bar = await page.$$eval("#pv-prev, #pv-next", (b) => b.map((x) => [x.id, x.getBoundingClientRect().x]));
  assert.ok(bar.find((b) => b[0] === "pv-next")[1] < bar.find((b) => b[0] === "pv-prev")[1], "next on the left");
  // The last page of an odd count stands alone on the right.
  await page.keyboard.press("End");
  await pagesShown(page, "6,7");
  // Thumbnails and grid in reading order: the first on the right.
  const order = await page.$$eval(".pv-thumb", (t) => t.map((x) => x.getBoundingClientRect().x));
  assert.ok(order.every((x, i) => i === 0 || x < order[i - 1]), order.join(" "));
  await page.keyboard.press("Digit3");
  await page.waitForSelector("#pv-grid:not([hidden])");
  const cells = await page.$$eval(".pv-cell", (c) => c.slice(0, 2).map((x) => x.getBoundingClientRect().x));
  assert.ok(cells[0] > cells[1], "grid from the right");
  await page.click(".pv-cell[data-page='1']");
  await pagesShown(page, "1");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("in one page, both ways turn, either way round, and never to a blank page", async () => {
  for (const [book, forward, back] of [["chapters", "ArrowRight", "ArrowLeft"], ["rtl", "ArrowLeft", "ArrowRight"]]) {
    const page = await openPages(book, "&page=6", { width: 500, height: 800 });
    await pagesShown(page, "6");
    await page.keyboard.press(forward);
    await pagesShown(page, "7");
    // Past the end: nothing, then back.
    await page.keyboard.press(forward);
    await page.keyboard.press(back);
    await pagesShown(page, "6");
    await page.keyboard.press(back);
    await pagesShown(page, "5");
    assert.deepStrictEqual(page.errors, [], book);
    await page.close();
  }
});

// ---- Stiff pages, background --------------------------------------------------------------

test("stiff pages turn as hard pages and the book's background lies behind them", async () => {
  const page = await openPages("chapters");
  const hard = await page.$$eval(".pv-page", (p) => p.filter((x) => x.dataset.density === "hard").map((x) => x.dataset.page));
  assert.deepStrictEqual(hard, ["1", "7"]);
  const background = await page.$eval("#pv-stage", (s) => {
    const style = getComputedStyle(s);
    return [style.backgroundImage, style.backgroundRepeat];
  });
  assert.match(background[0], /^url\(".*\/files\/res\/other\/background\.jpg"\), linear-gradient\(rgb\(46, 74, 59\), rgb\(138, 161, 124\)\)$/);
  assert.match(background[1], /^repeat/);
  assert.strictEqual(await page.evaluate(() => fetch("files/res/other/background.jpg").then((r) => r.status)), 200);
  // A description without these fields: no hard pages of ours, no background.
  const plain = await openPages("plain");
  assert.deepStrictEqual(await plain.$$eval(".pv-page[data-density]", (p) => p.length), 0);
  assert.strictEqual(await plain.$eval("#pv-stage", (s) => getComputedStyle(s).backgroundImage), "none");
  assert.deepStrictEqual(plain.errors, []);
  await plain.close();
  await page.close();
});

// ---- Print and download ---------------------------------------------------------------------

test("printed, the page shows every page's picture, one a sheet, without the toolbar, and only while it prints", async () => {
  const page = await openPages("chapters", "&page=2");
  await pagesShown(page, "2,3");
  assert.strictEqual(await visible(page, "#pv-print"), false);
  assert.strictEqual(await page.$$eval(".pv-print-page", (all) => all.length), 0, "no sheet before a print");
  const book = await page.evaluate(() => fetch("files/pageview/book.json").then((r) => r.json()));
  const wanted = book.pages.map((p) => "/files/" + (p.picture || p.small));
  // The browser's own print (Ctrl+P) as the browser runs it: the sheets
  // are there from its start to its end.
  await page.evaluate(() => {
    window.matchMedia("print").addEventListener("change", (e) => {
      if (e.matches) window.sheets = [...document.querySelectorAll(".pv-print-page")].map((i) => new URL(i.src).pathname);
    });
  });
  await page.pdf();
  assert.deepStrictEqual(await page.evaluate(() => window.sheets), wanted);
  assert.strictEqual(await page.$$eval(".pv-print-page", (all) => all.length), 0, "the sheets go after the print");
  // Seen as printed: the sheets alone, one a sheet, their pictures loaded.
  await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
  await page.emulateMediaType("print");
  assert.strictEqual(await visible(page, "#pv-bar"), false);
  assert.strictEqual(await visible(page, "#pv-strip"), false);
  await page.waitForFunction(() => [...document.querySelectorAll(".pv-print-page")].every((i) => i.complete && i.naturalWidth > 0));
  const printed = await page.$$eval(".pv-print-page", (all) => all.map((i) => [new URL(i.src).pathname,
    getComputedStyle(i).display, getComputedStyle(i).breakAfter]));
  assert.deepStrictEqual(printed, wanted.map((w, i) => [w, "block", i < wanted.length - 1 ? "page" : "auto"]));
  await page.emulateMediaType("screen");
  assert.ok(await visible(page, "#pv-bar"));
  // The print button prints once every sheet's picture is there.
  await page.evaluate(() => {
    window.dispatchEvent(new Event("afterprint"));
    window.print = () => { window.printedWith = [...document.querySelectorAll(".pv-print-page")].map((i) => i.complete && i.naturalWidth > 0); };
  });
  await page.keyboard.press("p");
  await page.waitForFunction(() => Array.isArray(window.printedWith), { timeout: 10000 });
  assert.deepStrictEqual(await page.evaluate(() => window.printedWith), wanted.map(() => true));
  await page.close();
});

test("the download button is there exactly when the book offers a file for the pages in view", async () => {
  const cases = [
    ["sample", "", null],
    ["plain", "", null],
    ["nofile", "&page=6", false],
    ["chapters", "&page=1", "/files/res/downloads/two-seasons.pdf"],
    ["chapters", "&page=2", "/files/res/downloads/two-seasons.pdf"],
    ["chapters", "&page=6", "/files/pageview/downloads/page0006.pdf"],
    ["chapters", "&page=7", "/files/pageview/downloads/page0006.pdf"],
  ];
  for (const [book, query, expected] of cases) {
    const page = await openPages(book, query);
    const found = await page.$eval("#pv-download", (a) => (a.hidden ? false : new URL(a.href).pathname)).catch(() => null);
    assert.strictEqual(found, expected, book + query);
    if (expected) {
      assert.ok(await visible(page, "#pv-download"));
      assert.strictEqual(await page.$eval("#pv-download", (a) => a.getAttribute("download")), expected.split("/").pop());
      const status = await page.evaluate((href) => fetch(href).then((r) => r.status), expected);
      assert.strictEqual(status, 200);
    }
    await page.close();
  }
});

test("the book's own contents are shown nested, each entry a followed link to its page", async () => {
  const page = await openPages("sample");
  await page.keyboard.press("t");
  const tree = await page.$eval("#pv-toc-list", function read(list) {
    return [...list.children].map((li) => {
      const a = li.querySelector(":scope > a");
      const sub = li.querySelector(":scope > ol");
      return [a.firstChild.textContent, a.dataset.page, ...(sub ? [read(sub)] : [])];
    });
  });
  assert.deepStrictEqual(tree.slice(0, 3), [["A Small Book of Leaves", "1"], ["About This Book", "2"],
    ["Trees", "3", [["Oak", "3"], ["Norway Maple", "4"], ["Silver Birch", "5"], ["Beech", "6"], ["Ginkgo", "7"],
      ["Horse Chestnut", "8"], ["Small-leaved Lime", "9"], ["Ash", "10"], ["White Willow", "11"]]]]);
  assert.deepStrictEqual(tree[3], ["Making Your Own Book", "12"]);
  await page.click("#pv-toc a[data-page='7']");
  await pagesShown(page, "6,7");
  assert.strictEqual(new URL(page.url()).searchParams.get("page"), "7");
  await page.goBack();
  await pagesShown(page, "1");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("a book with page labels shows them for the numbers, and a label names a page before a number does", async () => {
  const page = await openPages("labelled", "&page=5");
  const bar = () => page.evaluate(() => [document.getElementById("pv-page").value,
    document.getElementById("pv-count").textContent, new URL(location.href).searchParams.get("page")]);
  await pagesShown(page, "8,9");
  const pages = JSON.parse(fs.readFileSync(path.join(temp, "labelled/files/pageview/book.json"), "utf8")).pages.length;
  assert.deepStrictEqual(await bar(), ["5", "\u20136 (8\u20139 of " + pages + ")", "5"]);
  assert.strictEqual(await page.$eval("#pv-announce", (e) => e.textContent), "Pages 5\u20136 (8\u20139 of " + pages + ")");
  // The book's words in its language, the controls in the page's own.
  assert.deepStrictEqual(await page.evaluate(() => [document.documentElement.lang,
    document.getElementById("pv-stage").lang, document.getElementById("pv-toc-list").lang,
    document.querySelector('meta[name="author"]').content]), ["en", "de", "de", "A. Gardener"]);
  // The contents and the search results give the labels.
  const entry = await page.$eval("#pv-toc a[data-page='8']", (a) => [a.firstChild.textContent, a.lastChild.textContent,
    new URL(a.href).searchParams.get("page")]);
  assert.deepStrictEqual(entry, ["Horse Chestnut", " 5", "5"]);
  await page.click("#pv-query");
  await page.keyboard.type("chestnut");
  await page.waitForSelector(".pv-hit");
  assert.deepStrictEqual(await page.$$eval(".pv-hit strong", (s) => s.map((e) => e.textContent)), ["Page 5", "Page 5"]);
  await page.keyboard.press("Escape");
  // Typed in the page box: a label, a number that is also a label, a word label.
  for (const [typed, shown, address] of [["ii", "2,3", "ii"], ["3", "6,7", "3"], ["Cover", "1", "Cover"]]) {
    await page.click("#pv-page", { clickCount: 3 });
    await page.keyboard.type(typed);
    await page.keyboard.press("Enter");
    await pagesShown(page, shown);
    assert.strictEqual((await bar())[2], address, typed);
  }
  await page.goBack();
  await pagesShown(page, "6,7");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("the pages are drawn again only while something moves, and whole again after a corner folds back", async () => {
  const page = await openPages("chapters");
  await pagesShown(page, "1");
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "2,3");
  // Styles the library writes on the pages and their shadows in a while.
  const writes = (ms) => page.evaluate((wait) => new Promise((resolve) => {
    let n = 0;
    const observer = new MutationObserver((list) => { n += list.length; });
    observer.observe(document.getElementById("pv-book"), { attributes: true, attributeFilter: ["style"], subtree: true });
    setTimeout(() => { observer.disconnect(); resolve(n); }, wait);
  }), ms);
  const folded = () => page.$$eval(".stf__item, .stf__outerShadow", (items) => items.filter((e) =>
    getComputedStyle(e).display !== "none" && /polygon/.test(e.style.clipPath || "")).length);
  await new Promise((r) => setTimeout(r, 800));
  assert.strictEqual(await writes(500), 0, "styles written while nothing moves");
  const box = await harness.bookBox(page);
  await page.mouse.move(box.x + box.width - 4, box.y + box.height - 4, { steps: 4 });
  await page.waitForFunction(() => [...document.querySelectorAll(".stf__item")].some((e) =>
    /polygon/.test(e.style.clipPath || "")), { timeout: 5000 });
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
  await page.waitForFunction(() => ![...document.querySelectorAll(".stf__item, .stf__outerShadow")].some((e) =>
    getComputedStyle(e).display !== "none" && /polygon/.test(e.style.clipPath || "")), { timeout: 5000 })
    .catch(() => assert.fail("a corner stays folded"));
  assert.strictEqual(await folded(), 0);
  await new Promise((r) => setTimeout(r, 300));
  assert.strictEqual(await writes(500), 0, "styles written after the fold went back");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});
