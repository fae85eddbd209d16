// What the browser tests share: an exported book served by
// `python3 -m http.server` on 127.0.0.1, Debian's Chromium driven headless
// through puppeteer-core, and screenshots read back as pixels.
//
// The tests take their programs from the environment that ctest sets:
// LEAFDECK_TOOL, LEAFDECK_SAMPLE_BOOK, LEAFDECK_SAMPLE_SRC, LEAFDECK_PLAYER,
// LEAFDECK_WRITE_TEST_BOOK, LEAFDECK_CHROMIUM; LEAFDECK_SCREENSHOTS names a
// folder that keeps every screenshot taken.
"use strict";

const assert = require("node:assert");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const puppeteer = require("puppeteer-core");

const env = {
  tool: process.env.LEAFDECK_TOOL,
  sampleBook: process.env.LEAFDECK_SAMPLE_BOOK,
  sampleSrc: process.env.LEAFDECK_SAMPLE_SRC,
  player: process.env.LEAFDECK_PLAYER,
  writeTestBook: process.env.LEAFDECK_WRITE_TEST_BOOK,
  chromium: process.env.LEAFDECK_CHROMIUM || "/usr/bin/chromium",
};
const shots = process.env.LEAFDECK_SCREENSHOTS || "";

// Fails at once, with the name, when a program the tests need is missing.
function checkEnvironment(names) {
  for (const name of names || ["tool", "sampleBook", "sampleSrc", "player", "writeTestBook"]) {
    assert.ok(env[name] && fs.existsSync(env[name]), name + " is missing: " + env[name]);
  }
}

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
  execFileSync(env.tool, ["export", "--web", "--quiet", book, out], { stdio: ["ignore", "inherit", "inherit"] });
}

// The page view's test book (leafdeck-write-test-book, with its options
// such as "--rtl") written beside out and exported into out.
function exportTestBook(out, ...options) {
  execFileSync(env.writeTestBook, [out + ".bin", ...options], { stdio: "inherit" });
  exportBook(out + ".bin", out);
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

// Headless Chromium that draws WebGL in software and plays media without a
// gesture, unless told { autoplay: false } (then as a browser does by
// default: no sound before the reader's first click or key).
function launchBrowser(options) {
  const autoplay = !options || options.autoplay !== false;
  return puppeteer.launch({
    executablePath: env.chromium,
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
      "--enable-unsafe-swiftshader", ...(autoplay ? ["--autoplay-policy=no-user-gesture-required"] : [])],
  });
}

// Each page in a browser context of its own (its own storage, so no
// reader's place carries over), unless given one.
async function open(browser, url, viewport, context) {
  const page = await (context || await browser.createBrowserContext()).newPage();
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

module.exports = {
  env, shots, checkEnvironment, decodePng, paperShare, screenshot, screenshotUntil, exportBook, exportTestBook, serve,
  launchBrowser, open, clickOn, pagesShown, bookBox,
};
