// The page view's elements, text layer and search as you type, in a real
// browser: the test book of two chapters (support/ChapterBook, with
// elements of every kind) exported, served by `python3 -m http.server` and
// read in Debian's Chromium, headless, through puppeteer-core. Elements
// stand at their places on their pages, sounds and videos play where they
// stand, link areas turn to their page or open their address, the pages'
// words can be selected, and search as you type lists hits with their
// words around, leads to their page and keeps its panel off it.
//
//   node --test elements.test.js   (LEAFDECK_TOOL, LEAFDECK_WRITE_TEST_BOOK set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { serve, clickOn, pagesShown } = harness;

// The test book's page size and some of its elements as support/ChapterBook
// gives them (page 1-based through the book, index 1-based among the
// elements the description lists: page 5's first, of no known kind, is not).
const PAGE_WIDTH = 300, PAGE_HEIGHT = 400;
const PLACED = [
  { page: 1, index: 1, kind: "text", left: 10, top: 10, width: 280, height: 40 },
  { page: 1, index: 2, kind: "image", left: 20, top: 300, width: 80, height: 60, rotation: 10, scaleX: 1.25, scaleY: 0.8 },
  { page: 1, index: 3, kind: "sound", left: 250, top: 350, width: 30, height: 30 },
  { page: 2, index: 1, kind: "area", left: 200, top: 300, width: 80, height: 80 },
  { page: 2, index: 2, kind: "gif", left: 20, top: 300, width: 40, height: 40 },
  { page: 3, index: 2, kind: "video", left: 20, top: 260, width: 120, height: 90 },
  { page: 5, index: 1, kind: "text", left: 10, top: 10, width: 280, height: 40, rotation: -5 },
  { page: 5, index: 2, kind: "image", left: 200, top: 300, width: 60, height: 40, rotation: -20, scaleX: 1.5, scaleY: 1.5 },
];

let temp, server, browser;
const open = (url, viewport) => harness.open(browser, url, viewport);

test.before(async () => {
  harness.checkEnvironment(["tool", "writeTestBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-elements-"));
  harness.exportTestBook(path.join(temp, "book"));
  server = await serve(path.join(temp, "book"));
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

async function openAt(number, viewport) {
  const page = await open(server.url + "?view=pages&page=" + number, viewport);
  page.warnings = [];
  page.on("console", (m) => { if (["warn", "warning"].includes(m.type())) page.warnings.push(m.text()); });
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
  return page;
}

// The screen box an element of the book's page coordinates takes on a page
// shown at box: turned and scaled about its top-left corner, as Flash does.
function expectedBox(e, box) {
  const sx = box.width / PAGE_WIDTH, sy = box.height / PAGE_HEIGHT;
  const turn = (e.rotation || 0) * Math.PI / 180;
  const w = e.width * (e.scaleX || 1), h = e.height * (e.scaleY || 1);
  const corners = [[0, 0], [w, 0], [0, h], [w, h]].map(([x, y]) =>
    [e.left + x * Math.cos(turn) - y * Math.sin(turn), e.top + x * Math.sin(turn) + y * Math.cos(turn)]);
  const xs = corners.map((c) => c[0]), ys = corners.map((c) => c[1]);
  return {
    x: box.x + Math.min(...xs) * sx, y: box.y + Math.min(...ys) * sy,
    width: (Math.max(...xs) - Math.min(...xs)) * sx, height: (Math.max(...ys) - Math.min(...ys)) * sy,
  };
}

const rect = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
});

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// ---- Tests ------------------------------------------------------------------------

test("the exported description lists the test book's elements", () => {
  const book = JSON.parse(fs.readFileSync(path.join(temp, "book", "files", "pageview", "book.json"), "utf8"));
  for (const e of PLACED) {
    const listed = (book.pages[e.page - 1].elements || [])[e.index - 1];
    assert.ok(listed, "page " + e.page + " lists no element " + e.index);
    assert.deepStrictEqual([listed.kind, listed.left, listed.top, listed.width, listed.height],
      [e.kind, e.left, e.top, e.width, e.height], "page " + e.page + ", element " + e.index);
  }
});

test("every kind of element stands at its place on its page, at two sizes of the view", async () => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 420, height: 800 }]) {
    for (const number of [1, 2, 3, 5]) {
      const page = await openAt(number, viewport);
      await pagesShown(page, viewport.width > viewport.height ? (number === 1 ? "1" : number % 2 ? (number - 1) + "," + number
        : number + "," + (number + 1)) : String(number));
      const box = await rect(page, ".pv-page[data-page='" + number + "']");
      for (const e of PLACED.filter((x) => x.page === number)) {
        const selector = ".pv-page[data-page='" + number + "'] .pv-el[data-index='" + e.index + "']";
        await page.waitForSelector(selector, { timeout: 5000 });
        assert.strictEqual(await page.$eval(selector, (n) => n.dataset.kind), e.kind, selector);
        const shown = await rect(page, selector), want = expectedBox(e, box);
        for (const k of ["x", "y", "width", "height"]) {
          assert.ok(Math.abs(shown[k] - want[k]) < 1.5, `${viewport.width}: page ${number}, element ${e.index} (${e.kind}) ` +
            `${k}: ${shown[k].toFixed(1)}, expected ${want[k].toFixed(1)}`);
        }
      }
      await page.close();
    }
  }
});

test("the zoom shows the pages' elements at their places on the larger pages, and its sounds stop as it closes", async () => {
  const page = await openAt(1, { width: 1280, height: 800 });
  await pagesShown(page, "1");
  await page.keyboard.press("z");
  await page.waitForSelector("#pv-zoomer:not([hidden])");
  // Closer, so that the page is larger than in the book.
  await page.click("#pv-zoom-in");
  await page.waitForFunction(() => {
    const p = document.querySelector(".pv-zoompage[data-page='1']");
    return p && p.getBoundingClientRect().height > 800;
  }, { timeout: 5000 });
  const box = await rect(page, ".pv-zoompage[data-page='1']");
  for (const e of PLACED.filter((x) => x.page === 1)) {
    const selector = ".pv-zoompage[data-page='1'] .pv-el[data-index='" + e.index + "']";
    await page.waitForSelector(selector, { timeout: 5000 });
    const shown = await rect(page, selector), want = expectedBox(e, box);
    for (const k of ["x", "y", "width", "height"]) {
      assert.ok(Math.abs(shown[k] - want[k]) < 2, `element ${e.index} (${e.kind}) ${k}: ${shown[k].toFixed(1)}, ` +
        `expected ${want[k].toFixed(1)}`);
    }
  }
  // A text keeps its size to the page: larger with it, as seen (the zoom
  // may scale its pages by a transform).
  const seen = await page.$$eval(".pv-page[data-page='1'] .pv-el-text[data-index='1'], " +
    ".pv-zoompage[data-page='1'] .pv-el-text[data-index='1']", (t) => t.map((x) => {
    const holder = x.closest(".pv-page, .pv-zoompage");
    return parseFloat(getComputedStyle(x).fontSize) * holder.getBoundingClientRect().width / holder.offsetWidth;
  }));
  assert.strictEqual(seen.length, 2, "the text on the page and in the zoom");
  const growth = box.width / (await rect(page, ".pv-page[data-page='1']")).width;
  assert.ok(Math.abs(seen[1] / seen[0] - growth) < 0.05, "the zoom's text " + seen[1].toFixed(1) + " px, the page's " +
    seen[0].toFixed(1) + " px, the page grew " + growth.toFixed(2) + " times");
  await page.click(".pv-zoompage .pv-el-sound .pv-el-play");
  await page.waitForFunction(() => !document.querySelector(".pv-zoompage .pv-el-sound audio").paused, { timeout: 5000 });
  await page.keyboard.press("Escape");
  await page.waitForSelector("#pv-zoomer", { hidden: true });
  assert.strictEqual(await page.$eval(".pv-zoompage .pv-el-sound audio", (a) => a.paused), true);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("pictures load, texts are styled words, areas are their colour at their alpha, a missing file is left out", async () => {
  const page = await openAt(1);
  await page.waitForFunction(() => {
    const img = document.querySelector(".pv-page[data-page='1'] .pv-el-image img");
    return img && img.complete && img.naturalWidth > 0;
  }, { timeout: 5000 });
  const text = await page.$eval(".pv-page[data-page='1'] .pv-el-text", (n) => {
    const s = getComputedStyle(n);
    const page = n.closest(".pv-page").getBoundingClientRect();
    return { words: n.textContent, color: s.color, align: s.textAlign, weight: s.fontWeight, family: s.fontFamily,
      size: parseFloat(s.fontSize) / page.width };
  });
  assert.deepStrictEqual({ ...text, size: Math.round(text.size * 1000) }, {
    words: "Spring", color: "rgb(34, 68, 102)", align: "center", weight: "700",
    family: "Georgia, \"Liberation Serif\", \"DejaVu Serif\", \"Times New Roman\", serif", size: Math.round(24 / PAGE_WIDTH * 1000),
  });
  await page.evaluate(() => window.LeafdeckPageView.goTo(2));
  await pagesShown(page, "2,3");
  assert.strictEqual(await page.$eval(".pv-page[data-page='2'] .pv-el-area", (n) => getComputedStyle(n).backgroundColor),
    "rgba(204, 51, 0, 0.5)");
  await page.waitForFunction(() => {
    const img = document.querySelector(".pv-page[data-page='2'] .pv-el-gif img");
    return img && img.complete && img.naturalWidth > 0;
  }, { timeout: 5000 });
  // Page 4's second element has no file in the book; its others are there.
  assert.deepStrictEqual(await page.$$eval(".pv-page[data-page='4'] .pv-el", (ns) => ns.map((n) => n.dataset.index)),
    ["1", "3"]);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("an element whose file does not load is removed, with one console line", async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const warnings = [];
  page.on("console", (m) => { if (["warn", "warning"].includes(m.type())) warnings.push(m.text()); });
  await page.setRequestInterception(true);
  page.on("request", (r) => (r.url().endsWith("/bee.gif") ? r.respond({ status: 404, body: "" }) : r.continue()));
  await page.goto(server.url + "?view=pages&page=2", { waitUntil: "load" });
  await pagesShown(page, "2,3");
  await page.waitForFunction(() => !document.querySelector(".pv-page[data-page='2'] .pv-el-gif"), { timeout: 5000 });
  assert.deepStrictEqual(await page.$$eval(".pv-page[data-page='2'] .pv-el", (ns) => ns.map((n) => n.dataset.kind)), ["area"]);
  // Turning away and back says nothing more.
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "4,5");
  await page.keyboard.press("ArrowLeft");
  await pagesShown(page, "2,3");
  assert.deepStrictEqual(warnings.filter((w) => w.includes("bee.gif")),
    ["Page view: element file cannot be loaded: res/pages/bee.gif"]);
  await context.close();
});

test("a sound plays and pauses at its button and stops as its page leaves the view; a video plays in place", async () => {
  const page = await openAt(1);
  const sound = ".pv-page[data-page='1'] .pv-el-sound";
  await clickOn(page, sound + " button");
  await page.waitForFunction((s) => !document.querySelector(s + " audio").paused, { timeout: 5000 }, sound);
  assert.strictEqual(await page.$eval(sound + " button", (b) => b.getAttribute("aria-pressed")), "true");
  assert.strictEqual(await page.evaluate(() => document.body.dataset.pages), "1", "the click turned no page");
  await clickOn(page, sound + " button");
  await page.waitForFunction((s) => document.querySelector(s + " audio").paused, { timeout: 5000 }, sound);
  await clickOn(page, sound + " button");
  await page.waitForFunction((s) => !document.querySelector(s + " audio").paused, { timeout: 5000 }, sound);
  await page.keyboard.press("ArrowRight");
  await pagesShown(page, "2,3");
  await page.waitForFunction((s) => document.querySelector(s + " audio").paused, { timeout: 5000 }, sound);

  // The test book's video is a stand-in no browser plays: the place says so.
  const video = ".pv-page[data-page='3'] .pv-el-video";
  assert.ok(await page.$(video + " img.pv-el-preview"), "the video shows its preview");
  await clickOn(page, video + " button");
  await page.waitForFunction((s) => {
    const v = document.querySelector(s + " video");
    return (v && v.controls && v.currentTime > 0) || document.querySelector(s + " .pv-el-cannot");
  }, { timeout: 10000 }, video);
  assert.strictEqual(await page.$eval(video + " .pv-el-cannot", (p) => p.textContent), "This video cannot be played here.");
  assert.strictEqual(await page.evaluate(() => document.body.dataset.pages), "2,3");
  assert.strictEqual(page.warnings.filter((w) => w.includes("rain.mp4")).length, 1, page.warnings.join("\n"));
  await page.close();
});

test("link areas turn to their page, and web and mail links open as the page's links do", async () => {
  const page = await openAt(3);
  await pagesShown(page, "2,3");
  await page.evaluate(() => {
    window.opened = [];
    window.open = (url) => { window.opened.push(url); return null; };
  });
  await clickOn(page, ".pv-page[data-page='2'] .pv-el-area");
  await page.waitForFunction(() => window.opened.length === 1, { timeout: 5000 });
  // Page 3's area leads to page 7, and Back returns.
  await clickOn(page, ".pv-page[data-page='3'] .pv-el-area");
  await pagesShown(page, "6,7");
  await clickOn(page, ".pv-page[data-page='6'] .pv-el-area");
  await page.waitForFunction(() => window.opened.length === 2, { timeout: 5000 });
  assert.deepStrictEqual(await page.evaluate(() => window.opened),
    ["https://example.org/spring", "mailto:autumn@example.org"]);
  await page.goBack();
  await pagesShown(page, "2,3");
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("the page's words lie in a text layer that can be selected and copied", async () => {
  const page = await openAt(3);
  await pagesShown(page, "2,3");
  const layer = ".pv-page[data-page='3'] .pv-text";
  await page.waitForFunction((s) => document.querySelector(s).textContent === "Rain in April", { timeout: 5000 }, layer);
  const words = await page.$eval(layer, (n) => {
    const range = document.createRange();
    range.selectNodeContents(n);
    const r = range.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  await page.mouse.move(words.x + 1, words.y + words.height / 2);
  await page.mouse.down();
  await page.mouse.move(words.x + words.width / 2, words.y + words.height / 2, { steps: 4 });
  await page.mouse.move(words.x + words.width + 2, words.y + words.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.strictEqual(await page.evaluate(() => String(window.getSelection())), "Rain in April");
  assert.strictEqual(await page.evaluate(() => document.body.dataset.pages), "2,3", "selecting turned no page");
  // Transparent over the picture, and not hidden from screen readers.
  assert.deepStrictEqual(await page.$eval(layer, (n) => [getComputedStyle(n).color, n.closest("[aria-hidden='true']")]),
    ["rgba(0, 0, 0, 0)", null]);
  // Copying gives the words.
  await page.evaluate(() => {
    document.addEventListener("copy", () => { window.copied = String(window.getSelection()); }, { once: true });
  });
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyC");
  await page.keyboard.up("Control");
  assert.strictEqual(await page.evaluate(() => window.copied), "Rain in April");
  // Near the book's corner the layer leaves the press to the library: a click there turns the page.
  const corner = await page.$eval(layer, (n) => {
    const r = n.getBoundingClientRect();
    const x = r.right - 3, y = r.bottom - 3;
    return { x, y, on: document.elementFromPoint(x, y) === n };
  });
  assert.ok(corner.on, "the text layer reaches near the corner");
  await page.mouse.click(corner.x, corner.y);
  await pagesShown(page, "4,5");
  await page.close();
});

test("search as you type lists hits with their words around; a hit shows its page beside the panel", async () => {
  const page = await openAt(1);
  await page.click("#pv-query");
  await page.keyboard.type("SPRÍNG", { delay: 30 });
  await page.waitForSelector(".pv-hit", { timeout: 10000 });
  const hits = await page.$$eval(".pv-hit", (hs) => hs.map((h) => [h.dataset.page, h.querySelector(".pv-context").innerHTML]));
  assert.deepStrictEqual(hits, [
    ["1", "<mark>Spring</mark> opens the book"], ["1", "<mark>Spring</mark>"], ["4", "<mark>Spring</mark> ends here"],
    ["4", "The end of <mark>spring</mark>"], ["7", "Until <mark>spring</mark>"],
  ]);
  await page.click(".pv-hit[data-hit='2']");
  await pagesShown(page, "4,5");
  // The hit in the page's text is selected there.
  await page.waitForFunction(() => String(window.getSelection()) === "Spring", { timeout: 5000 });
  const panel = await rect(page, "#pv-results");
  for (const n of ["4", "5"]) {
    const box = await rect(page, ".pv-page[data-page='" + n + "']");
    assert.ok(!overlaps(panel, box), "the results cover page " + n + ": " + JSON.stringify([panel, box]));
  }
  // A hit in a text element is marked where it stands.
  await page.click(".pv-hit[data-hit='3']");
  await page.waitForSelector(".pv-page[data-page='4'] .pv-el-text mark", { timeout: 5000 });
  assert.strictEqual(await page.$eval(".pv-page[data-page='4'] .pv-el-text mark", (m) => m.textContent), "spring");
  // Esc closes the results, and the book has the whole view again.
  const narrow = await rect(page, "#pv-stage");
  await page.focus("#pv-query");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.getElementById("pv-results").hidden, { timeout: 5000 });
  assert.ok((await rect(page, "#pv-stage")).width > narrow.width + 100);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test("on a narrow view the results are a sheet that folds away from the hit's page; Enter goes to the first hit", async () => {
  const page = await openAt(1, { width: 420, height: 800 });
  await page.click("#pv-query");
  await page.keyboard.type("autumn");
  await page.waitForSelector(".pv-hit", { timeout: 10000 });
  assert.deepStrictEqual(await page.$$eval(".pv-hit", (hs) => hs.map((h) => h.dataset.page)), ["5", "5"]);
  assert.match(await page.$eval(".pv-hit", (h) => h.textContent), /^Page 5 Autumn begins with apples$/);
  await page.keyboard.press("Enter");
  await pagesShown(page, "5");
  const box = await rect(page, ".pv-page[data-page='5']");
  const panel = await rect(page, "#pv-results");
  assert.ok(!overlaps(panel, box), "the sheet covers the page: " + JSON.stringify([panel, box]));
  // Back in the search box, the sheet is there again.
  await page.click("#pv-query");
  await page.waitForFunction(() => document.getElementById("pv-results").getBoundingClientRect().height > 50, { timeout: 5000 });
  // No hit: said so; no query: no panel.
  await page.keyboard.type("zzz");
  await page.waitForFunction(() => document.querySelector("#pv-results .pv-results-status").textContent === "No page has it.",
    { timeout: 5000 });
  await page.click("#pv-query", { clickCount: 3 });
  await page.keyboard.press("Backspace");
  await page.waitForFunction(() => document.getElementById("pv-results").hidden, { timeout: 5000 });
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});
