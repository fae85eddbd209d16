// leafdeck export --web in a real browser: the sample book exported, served
// by `python3 -m http.server` on 127.0.0.1 and driven in Debian's Chromium,
// headless, through puppeteer-core. The book's movie runs and its calls
// reach the page; the page view turns pages, searches, follows links and
// fits a phone; a book whose movie cannot run falls back to the page view;
// a book of two chapters is numbered through, opened by its contents and by
// ?page=N, with Back returning after a followed link, and resumed where the
// reader stopped.
// Screenshots are checked by their pixels.
//
//   node --test export.test.js   (LEAFDECK_TOOL, LEAFDECK_SAMPLE_BOOK,
//                                 LEAFDECK_SAMPLE_SRC, LEAFDECK_PLAYER,
//                                 LEAFDECK_WRITE_TEST_BOOK set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const harness = require("./harness");
const { env, paperShare, screenshot, screenshotUntil, exportBook, serve, clickOn, pagesShown, bookBox } = harness;
const { tool, sampleBook, sampleSrc, player } = env;

let temp, server, browser, brokenServer, chapterServer;
const open = (url, viewport, context) => harness.open(browser, url, viewport, context);

test.before(async () => {
  harness.checkEnvironment();
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-web-"));
  exportBook(sampleBook, path.join(temp, "sample"));
  server = await serve(path.join(temp, "sample"));
  // The sample with a start movie that is no movie.
  const src = path.join(temp, "broken-src");
  fs.cpSync(sampleSrc, src, { recursive: true });
  fs.writeFileSync(path.join(src, "files", "book.swf"), "This is not a movie.");
  execFileSync(tool, ["pack", src, path.join(temp, "broken.bin"), "--player", player], { stdio: "ignore" });
  exportBook(path.join(temp, "broken.bin"), path.join(temp, "broken"));
  brokenServer = await serve(path.join(temp, "broken"));
  harness.exportTestBook(path.join(temp, "chapters"));
  chapterServer = await serve(path.join(temp, "chapters"));
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (brokenServer) brokenServer.stop();
  if (chapterServer) chapterServer.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// ---- Tests ------------------------------------------------------------------------

test("the export holds the unpacked book, its description, its file list and the pages", () => {
  const out = path.join(temp, "sample");
  for (const name of ["index.html", "export-bundle.js", "page-flip/page-flip.browser.js", "ruffle/ruffle.js",
    "files.json", "files/book.swf", "files/pageview/book.json", "files/res/mobile/page0007_i1.jpg"]) {
    assert.ok(fs.existsSync(path.join(out, name)), name + " is missing");
  }
  assert.ok(!fs.existsSync(path.join(out, "files", "Log")), "the run's log is not published");
  const list = JSON.parse(fs.readFileSync(path.join(out, "files.json"), "utf8"));
  assert.ok(list.includes("book.swf") && list.includes("pageview/book.json"));
  const book = JSON.parse(fs.readFileSync(path.join(out, "files/pageview/book.json"), "utf8"));
  assert.strictEqual(book.pages.length, 12);
  assert.strictEqual(book.title, "A Small Book of Leaves");
});

test("opened as a file, the page view shows the book, searches it and follows ?page=N; the movie view says it needs a server", async () => {
  // A browser loads classic scripts from file: but fetches no file there:
  // the page view reads the book's description and texts from their
  // scripts, and the pictures as plain pictures.
  const cases = [
    // book, query, pages shown, a word and its page, the notice
    ["sample", "", "1", ["chestnut", "8"], /^The book's own view needs a web server: in this folder run python3 -m http\.server and open http:\/\/localhost:8000\/$/],
    ["sample", "?page=5", "4,5", ["ginkgo", "7"], null],
    ["chapters", "", "1", ["chestnuts", "6"], /^This book has no movie of its own; showing its pages\.$/],
  ];
  for (const [book, query, shown, [word, hitPage], notice] of cases) {
    const page = await open(pathToFileURL(path.join(temp, book, "index.html")).href + query);
    await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
    await pagesShown(page, shown);
    const said = await page.$eval("#pv-notice", (n) => (n.hidden ? null : n.textContent));
    if (notice) assert.match(said || "", notice, book + query);
    else assert.strictEqual(said, null, book + query);
    // The picture of every page in view is there.
    await page.waitForFunction(() => document.body.dataset.pages.split(",").every((n) => {
      const img = document.querySelector(".pv-page[data-page='" + n + "'] img");
      return img && img.complete && img.naturalWidth > 0;
    }), { timeout: 10000 });
    await page.evaluate((w) => window.LeafdeckPageView.search(w), word);
    const hits = await page.$$eval(".pv-hit", (all) => all.map((b) => b.dataset.page));
    assert.ok(hits.includes(hitPage), book + query + ": " + word + " on page " + hitPage + ", hits " + hits);
    assert.deepStrictEqual(page.errors, [], book + query);
    await page.close();
  }
});

test("export refuses a folder that is not empty and leaves it as it was", () => {
  const out = path.join(temp, "taken");
  fs.mkdirSync(out);
  fs.writeFileSync(path.join(out, "keep.txt"), "mine");
  let failure = null;
  try {
    execFileSync(tool, ["export", "--web", "--quiet", sampleBook, out], { stdio: "pipe" });
  } catch (e) {
    failure = e;
  }
  assert.ok(failure, "export into a folder that is not empty succeeded");
  assert.strictEqual(failure.status, 1);
  assert.match(String(failure.stderr), /^leafdeck: Cannot unpack into ".*taken": it is not empty\n$/);
  assert.deepStrictEqual(fs.readdirSync(out), ["keep.txt"]);
});

test("the movie runs and its fullscreen_error call reaches the page's handler", async () => {
  const page = await open(server.url);
  await page.waitForFunction(() => {
    const p = document.getElementById("player");
    return p && p.shadowRoot && p.shadowRoot.querySelector("canvas");
  }, { timeout: 30000 });
  // The movie has drawn its first page: paper in the middle of the stage.
  await page.waitForFunction(() => window.LeafdeckHost && document.getElementById("player"), { timeout: 5000 });
  // Below the leaf of the cover: paper with a line of text.
  const paper = { x: 400, y: 600, width: 480, height: 130 };
  const png = await screenshotUntil(page, "export-movie", (shot) => paperShare(shot, paper) > 0.8);
  assert.ok(paperShare(png, paper) > 0.8, "the movie shows a page");
  assert.ok(paperShare(png, { x: 0, y: 100, width: 140, height: 600 }) < 0.05, "the movie's background beside it");
  const calls = page.evaluate(() => new Promise((resolve) =>
    window.addEventListener("leafdeck-call", (e) => resolve(e.detail.name), { once: true })));
  await page.click("#stage", { offset: { x: 900, y: 400 } }).catch(() => {});
  await page.keyboard.press("KeyF");
  assert.strictEqual(await Promise.race([calls, new Promise((r) => setTimeout(() => r("timeout"), 15000))]),
    "fullscreen_error");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("the page view shows spreads and turns pages by key, wheel, Home and End", async () => {
  const page = await open(server.url + "?view=pages");
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
  assert.strictEqual(await page.evaluate(() => document.body.dataset.form), "spread");
  await pagesShown(page, "1");
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "2,3");
  // Looked at until the turn's animation has settled on both pages.
  const box = await bookBox(page);
  const half = { y: box.y + box.height * 0.1, width: box.width * 0.4, height: box.height * 0.8 };
  const bothShown = (shot) => paperShare(shot, { ...half, x: box.x + box.width * 0.05 }) > 0.6 &&
    paperShare(shot, { ...half, x: box.x + box.width * 0.55 }) > 0.6;
  const png = await screenshotUntil(page, "pageview-spread", bothShown);
  assert.ok(paperShare(png, { ...half, x: box.x + box.width * 0.05 }) > 0.6, "left page shown");
  assert.ok(paperShare(png, { ...half, x: box.x + box.width * 0.55 }) > 0.6, "right page shown");
  assert.ok(paperShare(png, { x: 0, y: box.y, width: Math.max(1, box.x - 4), height: box.height }) < 0.05,
    "nothing but the book is paper");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel({ deltaY: 120 });
  await pagesShown(page, "4,5");
  await page.keyboard.press("End");
  await pagesShown(page, "12");
  await page.keyboard.press("Home");
  await pagesShown(page, "1");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("search lists page 7 for a word of it and shows page 7; a page link turns to its page", async () => {
  const page = await open(server.url + "?view=pages");
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
  await page.type("#pv-query", "Dinosaurs");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".pv-hit", { timeout: 10000 });
  assert.deepStrictEqual(await page.$$eval(".pv-hit", (hits) => hits.map((h) => h.dataset.page)), ["7"]);
  await page.click(".pv-hit");
  await pagesShown(page, "6,7");

  // Page 2 links its picture to page 5.
  await page.evaluate(() => window.LeafdeckPageView.goTo(2));
  await pagesShown(page, "2,3");
  await clickOn(page, ".pv-link[data-page='2']");
  await pagesShown(page, "4,5");

  // The last page's link is a web address, opened as a new window.
  await page.evaluate(() => {
    window.opened = [];
    window.open = (url) => { window.opened.push(url); return null; };
    window.LeafdeckPageView.goTo(12);
  });
  await pagesShown(page, "12");
  await clickOn(page, ".pv-link[data-page='12']");
  assert.deepStrictEqual(await page.evaluate(() => window.opened), ["https://example.org/leafdeck"]);
  await page.close();
});

test("a phone-sized view shows one page at a time", async () => {
  const page = await open(server.url + "?view=pages", { width: 390, height: 844, isMobile: true, hasTouch: true,
    deviceScaleFactor: 1 });
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
  assert.strictEqual(await page.evaluate(() => document.body.dataset.form), "single");
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "2");
  const box = await bookBox(page);
  const inner = { x: box.x + 20, y: box.y + 20, width: box.width - 40, height: box.height - 40 };
  const png = await screenshotUntil(page, "pageview-phone", (shot) => paperShare(shot, inner) > 0.6);
  assert.ok(box.width <= 390 && box.width > 300, "one page fills the width: " + box.width);
  assert.ok(box.height / box.width > 1.3, "a page, not a spread: " + box.width + " x " + box.height);
  assert.ok(paperShare(png, { x: box.x + 20, y: box.y + 20, width: box.width - 40, height: box.height - 40 }) > 0.6,
    "the page is shown");
  await page.close();
});

test("a book whose movie cannot run opens its page view with a notice", async () => {
  const page = await open(brokenServer.url);
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 30000 });
  const notice = await page.$eval("#pv-notice", (n) => (n.hidden ? "" : n.textContent));
  assert.match(notice, /could not run/);
  assert.strictEqual(await page.evaluate(() => document.getElementById("stage").hidden), true);
  await pagesShown(page, "1");
  await page.close();
});

// ---- The page view of a book in two chapters ------------------------------------

async function ready(page) {
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
}

const addressPage = (page) => page.evaluate(() => new URL(location.href).searchParams.get("page"));

// Page n's picture has loaded.
async function pictureShown(page, n) {
  await page.waitForFunction((k) => {
    const i = document.querySelector(".pv-page[data-page='" + k + "'] img");
    return !!i && i.complete && i.naturalWidth > 0;
  }, { timeout: 10000 }, n);
}

test("a later chapter's pages follow the first's, numbered through the book, and ?page=N opens them", async () => {
  const page = await open(chapterServer.url + "?view=pages&page=6");
  await ready(page);
  await pagesShown(page, "6,7");
  assert.strictEqual(await page.$eval("#pv-page", (i) => i.value), "6");
  assert.strictEqual(await page.$eval("#pv-count", (c) => c.textContent), "\u20137 / 7");
  assert.strictEqual(await page.$$eval(".pv-thumb", (t) => t.length), 7);
  await pictureShown(page, 6);
  await pictureShown(page, 7);
  // Turning replaces the address's page; it adds nothing to the history.
  const entries = await page.evaluate(() => history.length);
  await page.keyboard.press("ArrowLeft");
  await pagesShown(page, "4,5");
  assert.strictEqual(await addressPage(page), "4");
  assert.strictEqual(await page.evaluate(() => history.length), entries);
  // The later chapter's texts are searched too.
  await page.type("#pv-query", "chestnuts");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".pv-hit", { timeout: 10000 });
  assert.deepStrictEqual(await page.$$eval(".pv-hit", (hits) => hits.map((h) => h.dataset.page)), ["6"]);
  // Out of the book: the last page.
  await page.goto(chapterServer.url + "?view=pages&page=70", { waitUntil: "load" });
  await ready(page);
  await pagesShown(page, "6,7");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("the contents list chapters and bookmarks as links; a followed link goes back with Back", async () => {
  const page = await open(chapterServer.url + "?view=pages");
  await ready(page);
  await pagesShown(page, "1");
  // In the document from the start, before it is opened.
  const contents = await page.$$eval("#pv-toc a", (links) => links.map((a) =>
    [a.className, a.textContent, a.dataset.page, new URL(a.href).searchParams.get("page")]));
  assert.deepStrictEqual(contents, [
    ["pv-toc-chapter", "Chapter 1 1\u20134", "1", "1"],
    ["pv-toc-bookmark", "Spring 1", "1", "1"],
    ["pv-toc-chapter", "Chapter 2 5\u20137", "5", "5"],
    ["pv-toc-bookmark", "Autumn 5", "5", "5"],
    ["pv-toc-bookmark", "Chestnuts 6", "6", "6"],
  ]);
  await page.keyboard.press("KeyT");
  await page.waitForSelector("#pv-toc:not([hidden])");
  assert.strictEqual(await page.$eval("#pv-contents", (b) => b.getAttribute("aria-expanded")), "true");
  await page.click("#pv-toc a[data-page='5'].pv-toc-bookmark");
  await pagesShown(page, "4,5");
  assert.strictEqual(await addressPage(page), "5");
  await page.goBack();
  await pagesShown(page, "1");
  assert.strictEqual(await addressPage(page), "1");

  // The page number typed: a followed link too.
  await page.click("#pv-page", { clickCount: 3 });
  await page.keyboard.type("3");
  await page.keyboard.press("Enter");
  await pagesShown(page, "2,3");
  assert.strictEqual(await addressPage(page), "3");
  // Page 2's link leads into the second chapter; Back returns.
  await clickOn(page, ".pv-link[data-page='2']");
  await pagesShown(page, "6,7");
  await page.goBack();
  await pagesShown(page, "2,3");
  await page.goBack();
  await pagesShown(page, "1");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("the page view opens where this reader stopped in this book", async () => {
  const context = await browser.createBrowserContext();
  const first = await open(chapterServer.url + "?view=pages", undefined, context);
  await ready(first);
  await pagesShown(first, "1");
  await first.keyboard.press("End");
  await pagesShown(first, "6,7");
  await first.keyboard.press("ArrowLeft");
  await pagesShown(first, "4,5");
  await first.close();
  const again = await open(chapterServer.url + "?view=pages", undefined, context);
  await ready(again);
  await pagesShown(again, "4,5");
  // The address still wins; another reader (another profile) starts at the start.
  await again.goto(chapterServer.url + "?view=pages&page=2", { waitUntil: "load" });
  await ready(again);
  await pagesShown(again, "2,3");
  await again.close();
  const stranger = await open(chapterServer.url + "?view=pages");
  await ready(stranger);
  await pagesShown(stranger, "1");
  await stranger.close();
  await context.close();
});
