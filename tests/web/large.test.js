// The page view at any size, in Debian's Chromium through puppeteer-core:
// books of 50, 2,000 and 10,000 pages made from the exported test book
// (every page its own picture, thumbnail and text file), whose search finds
// a word on the last page and says which pages it could not read, whose
// document and first requests do not grow with the book, which skims as
// fast as the keys go; a page with its words' places shows a hit on the
// word; and on a dense screen the pages in view are sharp.
//
//   node --test large.test.js   (LEAFDECK_TOOL, LEAFDECK_SAMPLE_BOOK,
//                                LEAFDECK_WRITE_TEST_BOOK set)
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
const open = (url, viewport) => harness.open(browser, url, viewport);

// A book of count pages made from an export of the test book: each page
// its own files (links to the test book's), its text "page N" and, on the
// last page, "chestnut".
function largeBook(from, to, count) {
  fs.cpSync(from, to, { recursive: true });
  const files = path.join(to, "files");
  const file = path.join(files, "pageview", "book.json");
  const book = JSON.parse(fs.readFileSync(file, "utf8"));
  const model = book.pages[1];
  fs.mkdirSync(path.join(files, "large"));
  const pages = [];
  for (let i = 1; i <= count; i++) {
    const small = "large/p" + i + ".jpg", thumb = "large/t" + i + ".jpg", text = "large/p" + i + ".txt";
    fs.linkSync(path.join(files, model.small), path.join(files, small));
    fs.linkSync(path.join(files, model.photoThumbnail), path.join(files, thumb));
    fs.writeFileSync(path.join(files, text), "page " + i + " of leaves" + (i === count ? " and one chestnut" : ""));
    pages.push({ picture: null, small: small, thumbnail: null, photoThumbnail: thumb, text: text, links: [],
      stiff: false, download: null, elements: [] });
  }
  Object.assign(book, { pages: pages, chapters: [{ firstPage: 1, pageCount: count }], bookmarks: [], contents: undefined,
    identity: "large" + count });
  fs.writeFileSync(file, JSON.stringify(book));
  // Without the export's scripts the texts are read page by page, as in the player.
  for (const name of ["book.js", "texts.js"]) fs.rmSync(path.join(files, "pageview", name));
}

// The test book with words at their places on page 3 ("Rain in April").
function withWords(from, to) {
  fs.cpSync(from, to, { recursive: true });
  const files = path.join(to, "files");
  const file = path.join(files, "pageview", "book.json");
  const book = JSON.parse(fs.readFileSync(file, "utf8"));
  book.pages[2].words = "pageview/words3.json";
  fs.writeFileSync(path.join(files, "pageview", "words3.json"), JSON.stringify({
    format: "leafdeck-words", version: 1, width: 300, height: 400,
    words: [[1000, 4000, 1500, 500, "Rain"], [2700, 4000, 600, 500, "in"], [1000, 5000, 2000, 500, "April"]] }));
  fs.writeFileSync(file, JSON.stringify(book));
}

test.before(async () => {
  harness.checkEnvironment(["tool", "sampleBook", "writeTestBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-large-"));
  harness.exportTestBook(path.join(temp, "chapters"));
  exportBook(env.sampleBook, path.join(temp, "sample"));
  for (const count of [50, 2000, 10000]) largeBook(path.join(temp, "chapters"), path.join(temp, "p" + count), count);
  // The export's script of the texts, one page's left out of it (null).
  fs.cpSync(path.join(temp, "p50"), path.join(temp, "script50"), { recursive: true });
  fs.writeFileSync(path.join(temp, "script50/files/pageview/texts.js"), "window.LeafdeckBookTexts = " +
    JSON.stringify(Array.from({ length: 50 }, (_, i) => (i === 6 ? null : "script " + (i + 1) + " of leaves"))) + ";\n");
  withWords(path.join(temp, "chapters"), path.join(temp, "words"));
  for (const name of ["p50", "p2000", "p10000", "script50", "words", "sample"]) servers[name] = await serve(path.join(temp, name));
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  for (const s of Object.values(servers)) s.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

async function openPages(book, query, viewport, before) {
  const page = await (await browser.createBrowserContext()).newPage();
  await page.setViewport(viewport || { width: 1280, height: 800 });
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  if (before) await before(page);
  await page.goto(servers[book].url + "?view=pages" + (query || ""), { waitUntil: "load" });
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 30000 });
  return page;
}

// What the results say once the search has read every page.
async function searched(page, word) {
  await page.click("#pv-query");
  await page.keyboard.type(word);
  await page.waitForFunction(() => {
    const s = document.querySelector(".pv-results-status");
    return s && s.textContent && !/^Reading/.test(s.textContent) && !document.getElementById("pv-results").hidden;
  }, { timeout: 60000 });
  return page.evaluate(() => ({ status: document.querySelector(".pv-results-status").textContent,
    hits: [...document.querySelectorAll(".pv-hit")].map((b) => b.dataset.page) }));
}

test("a word on the last of 10,000 pages is found, however many texts the search reads", async () => {
  const page = await openPages("p10000");
  await page.waitForNetworkIdle({ idleTime: 300 });
  // The results beside the book narrow it: the pages keep their pictures.
  const pictures = [];
  page.on("request", (r) => { if (r.resourceType() === "image") pictures.push(r.url()); });
  const found = await searched(page, "chestnut");
  assert.deepStrictEqual(found, { status: "1 place.", hits: ["10000"] });
  await page.waitForNetworkIdle({ idleTime: 300 });
  assert.deepStrictEqual(pictures, [], "pictures asked for again as the book narrowed");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("a web export's search reads the texts from its one script, not a request a page", async () => {
  const page = await openPages("sample");
  await page.waitForNetworkIdle({ idleTime: 300 });
  const asked = [];
  page.on("request", (r) => { if (/\.txt$|\.js$/.test(r.url())) asked.push(new URL(r.url()).pathname); });
  assert.deepStrictEqual(await searched(page, "chestnut"), { status: "2 places.", hits: ["8", "8"] });
  assert.deepStrictEqual(asked, ["/files/pageview/texts.js"]);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("a page the export's script of the texts lacks is read on its own, and named where it cannot be", async () => {
  const cases = [
    // Page 7's own file: "page 7 of leaves".
    [false, "page 7", "1 place.", ["7"]],
    [false, "script", "49 places.", null],
    [true, "leaves", "49 places. Page 7 could not be read: search again to try them once more.", null],
  ];
  for (const [refuse, word, status, hits] of cases) {
    const page = await openPages("script50", "", null, async (p) => {
      await p.setRequestInterception(true);
      p.on("request", (r) => (refuse && new URL(r.url()).pathname === "/files/large/p7.txt"
        ? r.abort("failed") : r.continue()));
    });
    await page.waitForNetworkIdle({ idleTime: 300 });
    const asked = [];
    page.on("request", (r) => { if (/\.txt$|\.js$/.test(r.url())) asked.push(new URL(r.url()).pathname); });
    const found = await searched(page, word);
    assert.strictEqual(found.status, status, word);
    if (hits) assert.deepStrictEqual(found.hits, hits, word);
    assert.ok(!found.hits.includes("7") || word === "page 7", word);
    assert.deepStrictEqual(asked.filter((a) => /\.txt$/.test(a)).every((a) => a === "/files/large/p7.txt"), true, asked.join());
    assert.ok(asked.includes("/files/pageview/texts.js"), asked.join());
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  }
});

test("a search that cannot read some pages says which, and never that no page has the word", async () => {
  const refused = ["/files/large/p5.txt", "/files/large/p1999.txt"];
  const cases = [
    ["chestnut", "1 place. 2 pages could not be read (5, 1999): search again to try them once more.", ["2000"]],
    ["acorn", "No page that could be read has it. 2 pages could not be read (5, 1999): search again to try them once more.", []],
  ];
  for (const [word, status, hits] of cases) {
    const page = await openPages("p2000", "", null, async (p) => {
      await p.setRequestInterception(true);
      p.on("request", (r) => (refused.includes(new URL(r.url()).pathname) ? r.abort("failed") : r.continue()));
    });
    assert.deepStrictEqual(await searched(page, word), { status: status, hits: hits }, word);
    await page.close();
  }
});

// The elements in the document, and the pictures asked for, once the
// page view has opened and the network is quiet.
async function opened(book, viewport) {
  const pictures = [];
  const page = await openPages(book, "", viewport, async (p) => {
    p.on("request", (r) => { if (r.resourceType() === "image") pictures.push(r.url()); });
  });
  await page.waitForNetworkIdle({ idleTime: 300, timeout: 20000 });
  const elements = await page.evaluate(() => document.getElementsByTagName("*").length);
  return { page, elements, pictures: pictures.length };
}

test("the document and the pictures asked for at open do not grow with the book", async () => {
  for (const viewport of [{ width: 1280, height: 900 }, { width: 420, height: 800 }]) {
    const small = await opened("p50", viewport);
    const large = await opened("p10000", viewport);
    const size = viewport.width + "x" + viewport.height;
    assert.ok(large.elements <= small.elements * 1.1, size + ": " + large.elements + " elements at 10,000 pages, " +
      small.elements + " at 50");
    assert.ok(large.pictures <= 60, size + ": " + large.pictures + " pictures asked for at open");
    assert.ok(large.pictures <= small.pictures + 2, size + ": " + large.pictures + " pictures, " + small.pictures + " at 50");
    // The grid, opened and scrolled to its end, holds the cells near its view.
    await large.page.keyboard.press("3");
    await large.page.waitForSelector("#pv-grid:not([hidden]) .pv-cell");
    await large.page.$eval("#pv-grid", (g) => { g.scrollTop = g.scrollHeight; });
    await large.page.waitForSelector(".pv-cell[data-page='10000']", { timeout: 5000 });
    const cells = await large.page.$$eval(".pv-cell", (c) => c.length);
    assert.ok(cells < 150, size + ": " + cells + " cells in the grid's document");
    await large.page.click(".pv-cell[data-page='10000']");
    await pagesShown(large.page, viewport.width > viewport.height ? "10000" : "10000");
    assert.deepStrictEqual([small.page.errors, large.page.errors], [[], []]);
    await small.page.close();
    await large.page.close();
  }
});

test("the pages near the view are in the document, wherever the reader goes, and the strip follows", async () => {
  const page = await openPages("p2000", "&page=1500");
  await pagesShown(page, "1500,1501");
  const near = async () => page.$$eval(".pv-page", (all) => all.map((p) => Number(p.dataset.page)));
  let numbers = await near();
  assert.ok(numbers.length <= 12 && numbers.includes(1500) && numbers.every((n) => Math.abs(n - 1500) <= 12), String(numbers));
  assert.ok(await page.$(".pv-thumb[data-page='1500'].pv-current"), "the strip shows the page");
  // Turned by curls past the end of the pages it held.
  for (let k = 0; k < 5; k++) {
    await page.keyboard.press("ArrowRight");
    await pagesShown(page, (1502 + 2 * k) + "," + (1503 + 2 * k));
    await page.waitForFunction(() => document.getElementById("pv-links").hidden === false, { timeout: 5000 });
  }
  numbers = await near();
  assert.ok(numbers.includes(1510) && numbers.includes(1511) && numbers.length <= 12, String(numbers));
  await page.keyboard.press("End");
  await pagesShown(page, "2000");
  assert.ok((await near()).every((n) => n > 1980));
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("twenty presses in a row reach the twenty-first page by the last press, and a held key skims", async () => {
  for (const [query, viewport, after] of [["", { width: 1280, height: 800 }, "40,41"], ["", { width: 420, height: 800 }, "21"]]) {
    const page = await openPages("p2000", query, viewport);
    await pagesShown(page, "1");
    for (let k = 0; k < 20; k++) await page.keyboard.press("ArrowRight");
    // Each press during a turn ended it and showed its own page at once.
    assert.strictEqual(await page.evaluate(() => document.body.dataset.pages), after, viewport.width + " px");
    await page.close();
  }
  const page = await openPages("p2000", "", { width: 420, height: 800 });
  await page.keyboard.down("ArrowRight");
  for (let k = 0; k < 9; k++) await page.keyboard.down("ArrowRight"); // the key's repeats
  await page.keyboard.up("ArrowRight");
  assert.strictEqual(await page.evaluate(() => document.body.dataset.pages), "11");
  await page.close();
});

test("where a page has its words' places, each word stands at its place and a hit is marked on the word", async () => {
  const page = await openPages("words", "&page=3");
  await pagesShown(page, "2,3");
  await page.waitForSelector(".pv-page[data-page='3'] .pv-word", { timeout: 5000 });
  const placed = await page.$eval(".pv-page[data-page='3']", (p) => {
    const box = p.getBoundingClientRect();
    return [...p.querySelectorAll(".pv-word")].map((w) => {
      const r = w.getBoundingClientRect();
      return [w.textContent, ...[(r.left - box.left) / box.width, (r.top - box.top) / box.height,
        r.width / box.width, r.height / box.height].map((v) => Math.round(v * 100) / 100)];
    });
  });
  assert.deepStrictEqual(placed, [["Rain", 0.1, 0.4, 0.15, 0.05], ["in", 0.27, 0.4, 0.06, 0.05], ["April", 0.1, 0.5, 0.2, 0.05]]);
  // A drag over the words selects them line by line; copied, they read as the text.
  const [first, last] = await page.$$eval(".pv-page[data-page='3'] .pv-word", (all) => [all[0], all[2]].map((w) => {
    const r = w.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }));
  await page.mouse.move(first.x + 1, first.y + first.height / 2);
  await page.mouse.down();
  await page.mouse.move(last.x + last.width - 1, last.y + last.height / 2, { steps: 6 });
  await page.mouse.up();
  assert.strictEqual(await page.evaluate(() => String(window.getSelection()).replace(/\s+/g, " ")), "Rain in April");
  // The hit chosen is marked on the word itself and selected.
  await page.evaluate(() => window.LeafdeckPageView.search("april", true));
  await page.waitForSelector(".pv-page[data-page='3'] .pv-word.pv-found", { timeout: 5000 });
  assert.deepStrictEqual(await page.$$eval(".pv-word.pv-found", (all) => all.map((w) => w.textContent)), ["April"]);
  assert.strictEqual(await page.evaluate(() => String(window.getSelection())), "April");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("on a dense screen the pages in view are shown from pictures sharp enough for it", async () => {
  const viewport = { width: 1280, height: 800, deviceScaleFactor: 2 };
  const page = await openPages("sample", "&page=4", viewport);
  await pagesShown(page, "4,5");
  const sharp = () => page.evaluate(() => document.body.dataset.pages.split(",").map((n) => {
    const img = document.querySelector(".pv-page[data-page='" + n + "'] img");
    return img.complete && img.naturalWidth >= 0.9 * img.getBoundingClientRect().width * devicePixelRatio;
  }));
  await page.waitForFunction(() => document.body.dataset.pages.split(",").every((n) => {
    const img = document.querySelector(".pv-page[data-page='" + n + "'] img");
    return img && /\/res\/pages\//.test(img.src) && img.complete && img.naturalWidth > 0;
  }), { timeout: 10000 }).catch(() => {});
  assert.deepStrictEqual(await sharp(), [true, true]);
  // Pages out of view keep their small pictures.
  const others = await page.$$eval(".pv-page > img", (all) => all.filter((i) => !document.body.dataset.pages.split(",")
    .includes(i.closest(".pv-page").dataset.page)).map((i) => /\/res\/mobile\//.test(i.src)));
  assert.ok(others.length > 0 && others.every(Boolean), String(others));
  // At a screen of one device pixel a CSS pixel, the small ones do.
  const plain = await openPages("sample", "&page=4", { width: 1280, height: 800 });
  await pagesShown(plain, "4,5");
  await plain.waitForNetworkIdle({ idleTime: 300 });
  assert.deepStrictEqual(await plain.$$eval(".pv-page[data-page='4'] > img, .pv-page[data-page='5'] > img",
    (all) => all.map((i) => /\/res\/mobile\//.test(i.src))), [true, true]);
  await plain.close();
  await page.close();
});
