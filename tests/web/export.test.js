// leafdeck export --web in a real browser: the sample book exported, served
// by `python3 -m http.server` on 127.0.0.1 and driven in Debian's Chromium,
// headless, through puppeteer-core. The book's movie runs and its calls
// reach the page; the page view turns pages, searches, follows links and
// fits a phone; a book whose movie cannot run falls back to the page view.
// Screenshots are checked by their pixels.
//
//   node --test export.test.js   (LEAFDECK_TOOL, LEAFDECK_SAMPLE_BOOK,
//                                 LEAFDECK_SAMPLE_SRC, LEAFDECK_PLAYER set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const puppeteer = require("puppeteer-core");

const tool = process.env.LEAFDECK_TOOL;
const sampleBook = process.env.LEAFDECK_SAMPLE_BOOK;
const sampleSrc = process.env.LEAFDECK_SAMPLE_SRC;
const player = process.env.LEAFDECK_PLAYER;
const chromium = process.env.LEAFDECK_CHROMIUM || "/usr/bin/chromium";
const shots = process.env.LEAFDECK_SCREENSHOTS || "";

// ---- Pixels -------------------------------------------------------------------

// An 8-bit, non-interlaced PNG (what Chromium writes) as RGBA rows.
function decodePng(buffer) {
  let pos = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString("latin1", pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.strictEqual(body[8], 8, "8-bit PNG");
      assert.strictEqual(body[12], 0, "not interlaced");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, "RGB or RGBA PNG");
    } else if (type === "IDAT") {
      data.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 4; k++) out[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 255;
    }
    previous = line;
  }
  return { width, height, pixel: (x, y) => out.subarray((y * width + x) * 4, (y * width + x) * 4 + 4) };
}

// The share of pixels in a box (CSS pixels = screenshot pixels here) that
// are light paper: the sample's pages are near-white with dark text.
function paperShare(png, box) {
  let light = 0, all = 0;
  for (let y = Math.max(0, Math.floor(box.y)); y < Math.min(png.height, box.y + box.height); y += 2) {
    for (let x = Math.max(0, Math.floor(box.x)); x < Math.min(png.width, box.x + box.width); x += 2) {
      const [r, g, b] = png.pixel(x, y);
      if (r > 200 && g > 190 && b > 170) light++;
      all++;
    }
  }
  return all ? light / all : 0;
}

async function screenshot(page, name) {
  const buffer = Buffer.from(await page.screenshot({ type: "png" }));
  if (shots) fs.writeFileSync(path.join(shots, name + ".png"), buffer);
  return decodePng(buffer);
}

// Screenshots of the page, one after another, until one shows what holds
// (animations run in between); the last one either way, within 15 s.
async function screenshotUntil(page, name, holds) {
  const end = Date.now() + 15000;
  let png = await screenshot(page, name);
  while (!holds(png) && Date.now() < end) png = await screenshot(page, name);
  return png;
}

// ---- The export and its server --------------------------------------------------

function exportBook(book, out) {
  execFileSync(tool, ["export", "--web", "--quiet", book, out], { stdio: ["ignore", "inherit", "inherit"] });
}

function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
      { cwd: folder, stdio: ["ignore", "pipe", "pipe"] });
    let said = "";
    const timer = setTimeout(() => reject(new Error("the web server did not start: " + said)), 15000);
    server.stdout.on("data", (chunk) => {
      said += chunk;
      const m = /port (\d+)/.exec(said);
      if (m) {
        clearTimeout(timer);
        resolve({ url: "http://127.0.0.1:" + m[1] + "/", stop: () => server.kill() });
      }
    });
    server.stderr.on("data", () => {}); // the request log
    server.on("error", reject);
  });
}

let temp, server, browser, brokenServer;

test.before(async () => {
  for (const [name, value] of Object.entries({ tool, sampleBook, sampleSrc, player })) {
    assert.ok(value && fs.existsSync(value), name + " is missing: " + value);
  }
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
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
      "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required"],
  });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (brokenServer) brokenServer.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

async function open(url, viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport || { width: 1280, height: 800 });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.errors = errors;
  await page.goto(url, { waitUntil: "load" });
  return page;
}

// A real click in the middle of an element as the page lays it out (the
// library's 3-D transforms mislead puppeteer's own element clicks).
async function clickOn(page, selector) {
  // Once nothing of the turn's animation lies over it.
  const handle = await page.waitForFunction((sel) => {
    const e = document.querySelector(sel);
    if (!e) return null;
    const b = e.getBoundingClientRect();
    const top = document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2);
    return top && e.contains(top) ? e : null;
  }, { timeout: 5000 }, selector);
  const r = await handle.evaluate((e) => {
    const b = e.getBoundingClientRect();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  });
  await page.mouse.click(r.x, r.y);
}

async function pagesShown(page, expected) {
  await page.waitForFunction((want) => document.body.dataset.pages === want, { timeout: 10000 }, expected)
    .catch(async () => {
      const now = await page.evaluate(() => document.body.dataset.pages);
      assert.fail("pages shown " + now + ", expected " + expected);
    });
}

// The book's area on the screen.
async function bookBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById("pv-book").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

// ---- Tests ------------------------------------------------------------------------

test("the export holds the unpacked book, its description, its file list and the pages", () => {
  const out = path.join(temp, "sample");
  for (const name of ["index.html", "host.js", "pageview.js", "page-flip/page-flip.browser.js", "ruffle/ruffle.js",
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
