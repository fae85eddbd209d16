#!/usr/bin/env node
// The page view measured as a reader meets it, side by side with pdf.js's
// viewer on the same books as PDFs with a text layer, in Debian's Chromium
// driven by puppeteer-core. A program, not a test.
//
//   cd bench/pageview && npm ci && node bench.js [--pages 50,500,2000]
//       [--rounds 3] [--build ../../build] [--work DIR]
//
// The books come from leafdeck-bench --write-book (the bench's book
// generator: pages of 1600 × 2263 with their texts, a word only on the last
// page), exported with `leafdeck export --web`; the PDFs are made here from
// the export's own small pictures and texts (make-pdf.js: each page its
// picture with its words in invisible text under it, as a PDF of scanned
// pages has them). Both are served from 127.0.0.1 by the bench's own server,
// which answers range requests (pdf.js reads the PDF in parts), and opened at 1280 × 900 (desktop) and 420 × 800 (phone), one browser a
// measurement, the viewers in turn. Printed: medians of each figure for
// each viewer and their ratio (page view / pdf.js):
//   first paint       navigation to the first page's picture drawn
//   pictures at open  pictures asked for until the network is quiet (pdf.js:
//                     the pages it drew, each one picture of the PDF)
//   search hit        (largest book) the search started to the hit listed
//   20 turns          the first of 20 key presses in a row to the view they
//                     lead to drawn
//   turn response     a key press to the first frame the turn shows in
//   memory            the renderer's proportional set size after 100 turns,
//                     and how much of it is above that of a blank page in
//                     the same browser (what the viewer itself takes)
//   export size       (page view only) the export over the pictures it shows
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const puppeteer = require("puppeteer-core");
const { makePdf } = require("./make-pdf.js");

function options() {
  const o = { pages: [50, 500, 2000], rounds: 3, build: path.resolve(__dirname, "../../build"), work: null };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i++) {
    const value = () => { if (i + 1 >= args.length) throw new Error(args[i] + " needs a value"); return args[++i]; };
    if (args[i] === "--pages") o.pages = value().split(",").map(Number);
    else if (args[i] === "--rounds") o.rounds = Number(value());
    else if (args[i] === "--build") o.build = path.resolve(value());
    else if (args[i] === "--work") o.work = path.resolve(value());
    else throw new Error("unknown argument " + args[i]);
  }
  if (!o.work) o.work = path.join(o.build, "bench-cache", "pageview");
  return o;
}

const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

function folderBytes(folder) {
  let total = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const p = path.join(folder, entry.name);
    if (entry.isDirectory()) total += folderBytes(p);
    else if (entry.isFile()) total += fs.statSync(p).size;
  }
  return total;
}

// ---- The books -------------------------------------------------------------

function prepare(o, count) {
  fs.mkdirSync(o.work, { recursive: true });
  const book = path.join(o.work, "book-" + count + ".bin");
  const out = path.join(o.work, "export-" + count);
  const pdf = path.join(o.work, "book-" + count + ".pdf");
  if (!fs.existsSync(book)) {
    console.error("bench: writing the book of " + count + " pages");
    execFileSync(path.join(o.build, "bench", "leafdeck-bench"), ["--write-book", book, "--pages", String(count)],
      { stdio: ["ignore", "ignore", "inherit"] });
  }
  // Exported again by a tool, or with web pages (leafdeck-web/ beside it),
  // newer than the export.
  const tool = path.join(o.build, "leafdeck");
  const index = path.join(out, "index.html");
  const made = Math.max(...[tool, path.join(o.build, "leafdeck-web", "export-bundle.js")]
    .filter((f) => fs.existsSync(f)).map((f) => fs.statSync(f).mtimeMs));
  if (!fs.existsSync(index) || fs.statSync(index).mtimeMs < made) {
    fs.rmSync(out, { recursive: true, force: true });
    execFileSync(tool, ["export", "--web", "--quiet", book, out], { stdio: "inherit" });
  }
  const description = JSON.parse(fs.readFileSync(path.join(out, "files", "pageview", "book.json"), "utf8"));
  if (!fs.existsSync(pdf)) {
    console.error("bench: writing the PDF of " + count + " pages");
    const files = path.join(out, "files");
    makePdf(description.pages.map((p) => ({
      jpeg: path.join(files, p.small), width: description.pageWidth, height: description.pageHeight,
      text: p.text ? fs.readFileSync(path.join(files, p.text), "latin1") : "" })), pdf + ".part");
    fs.renameSync(pdf + ".part", pdf);
  }
  // What the page view shows: the pages' pictures, large and small, and the thumbnails.
  let shown = 0;
  for (const p of description.pages) {
    for (const name of [p.small, p.picture, p.photoThumbnail || p.thumbnail]) {
      if (name) shown += fs.statSync(path.join(out, "files", name)).size;
    }
  }
  return { count, out, pdf, shown, exported: folderBytes(out) };
}

// A static server on 127.0.0.1 that answers range requests (as a web
// server of a book would, and as pdf.js asks a PDF in parts where it can),
// one request at a time as python3's http.server does not.
const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
  ".json": "application/json", ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png",
  ".pdf": "application/pdf", ".txt": "text/plain; charset=utf-8", ".svg": "image/svg+xml", ".wasm": "application/wasm" };
function serve(root) {
  const http = require("node:http");
  const server = http.createServer((request, response) => {
    const name = path.join(root, decodeURIComponent(new URL(request.url, "http://x").pathname));
    let file = name;
    try {
      if (fs.statSync(file).isDirectory()) file = path.join(file, "index.html");
    } catch (e) { /* answered below */ }
    let size;
    try { size = fs.statSync(file).size; } catch (e) { response.writeHead(404); response.end(); return; }
    const headers = { "Content-Type": types[path.extname(file).toLowerCase()] || "application/octet-stream",
      "Accept-Ranges": "bytes", "Cache-Control": "no-cache" };
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || "");
    let start = 0, end = size - 1, status = 200;
    if (range && (range[1] || range[2])) {
      if (range[1]) { start = Number(range[1]); if (range[2]) end = Math.min(Number(range[2]), size - 1); }
      else start = Math.max(0, size - Number(range[2]));
      if (start > end) { response.writeHead(416, { "Content-Range": "bytes */" + size }); response.end(); return; }
      status = 206;
      headers["Content-Range"] = "bytes " + start + "-" + end + "/" + size;
    }
    headers["Content-Length"] = end - start + 1;
    response.writeHead(status, headers);
    if (request.method === "HEAD" || size === 0) { response.end(); return; }
    fs.createReadStream(file, { start, end }).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => resolve({ url: "http://127.0.0.1:" + server.address().port + "/",
      stop: () => server.close() }));
  });
}

// ---- The viewers -------------------------------------------------------------

// What each viewer is asked and how its state is read, in the page.
const viewers = {
  pageview: {
    address: (server, book) => server.url + "export-" + book.count + "/index.html?view=pages",
    // The first page of the view drawn.
    painted: `(() => {
      if (document.body.dataset.ready !== "1") return false;
      const first = (document.body.dataset.pages || "").split(",")[0];
      const img = document.querySelector(".pv-page[data-page='" + first + "'] > img");
      return !!img && img.complete && img.naturalWidth > 0;
    })()`,
    shows: (view) => `(() => {
      if (document.body.dataset.pages !== ${JSON.stringify(view)}) return false;
      return document.body.dataset.pages.split(",").every((n) => {
        const img = document.querySelector(".pv-page[data-page='" + n + "'] > img");
        return !!img && img.complete && img.naturalWidth > 0;
      });
    })()`,
    after: (turns, viewport) => (viewport.width > viewport.height
      ? (2 * turns) + "," + (2 * turns + 1) : String(turns + 1)),
    search: `window.LeafdeckPageView.search("zebrafinch")`,
    found: `!!document.querySelector(".pv-hit")`,
    // What a turn changes first: the library draws the fold on the pages' styles.
    watch: `document.getElementById("pv-stage")`,
    drawn: "true",
  },
  pdfjs: {
    address: (server, book) => server.url + "viewer/pdfjs-viewer.html?file=" +
      encodeURIComponent("../book-" + book.count + ".pdf"),
    painted: `!!(window.bench && window.bench.rendered.size > 0)`,
    shows: (view) => `!!(window.bench && window.bench.viewer.currentPageNumber === ${Number(view)} &&
      window.bench.rendered.has(${Number(view)}))`,
    after: (turns) => String(turns + 1),
    search: `window.bench.search("zebrafinch")`,
    found: `window.bench.found !== null`,
    watch: `document.getElementById("viewerContainer")`,
    drawn: "window.bench.rendered.has(window.bench.viewer.currentPageNumber)",
  },
};

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.LEAFDECK_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []), "--enable-unsafe-swiftshader"],
  });
}

// The moment (performance.now(), ms) an expression first holds, checked
// every frame from now on.
function whenHolds(page, expression, timeout) {
  return page.evaluate((source, limit) => new Promise((resolve, reject) => {
    const test = new Function("return " + source);
    const end = performance.now() + limit;
    const look = () => {
      let held = false;
      try { held = test(); } catch (e) { held = false; }
      if (held) resolve(performance.now());
      else if (performance.now() > end) reject(new Error("never held: " + source));
      else requestAnimationFrame(look);
    };
    look();
  }), expression, timeout || 120000);
}

async function openViewer(browser, viewer, server, book, viewport, pictures, before) {
  const page = await (await browser.createBrowserContext()).newPage();
  await page.setViewport(viewport);
  if (before) await before(page);
  if (pictures) page.on("request", (r) => { if (r.resourceType() === "image") pictures.push(r.url()); });
  await page.goto(viewers[viewer].address(server, book), { waitUntil: "load" });
  return page;
}

// The renderers' proportional set size under this browser, in MiB.
function rendererMiB(browser) {
  const root = browser.process().pid;
  const children = new Map();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const ppid = Number(/PPid:\s+(\d+)/.exec(fs.readFileSync("/proc/" + pid + "/status", "utf8"))[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch (e) { /* gone */ }
  }
  let kib = 0;
  const walk = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        if (fs.readFileSync("/proc/" + child + "/cmdline", "latin1").includes("--type=renderer")) {
          kib += Number(/Pss:\s+(\d+)/.exec(fs.readFileSync("/proc/" + child + "/smaps_rollup", "utf8"))[1]);
        }
      } catch (e) { /* gone */ }
      walk(child);
    }
  };
  walk(root);
  return kib / 1024;
}

// Turns by key press: the time from the first press to the view they lead to.
async function pressTurns(page, viewer, turns, viewport) {
  const v = viewers[viewer];
  await page.evaluate(() => {
    window.firstPress = null;
    window.addEventListener("keydown", (e) => { if (window.firstPress === null) window.firstPress = e.timeStamp; },
      { capture: true });
  });
  for (let k = 0; k < turns; k++) await page.keyboard.press("ArrowRight");
  const shown = await whenHolds(page, v.shows(v.after(turns, viewport)));
  return shown - await page.evaluate(() => window.firstPress);
}

// A key press to the first frame that shows the turn: the frame after the
// view first changed (the page view's fold drawn, pdf.js's pages scrolled)
// in which the page turned to is drawn.
async function turnResponse(page, viewer) {
  await page.evaluate((watch, drawn) => {
    window.turned = null;
    const target = new Function("return " + watch)();
    const isDrawn = new Function("return " + drawn);
    let pressed = null, changed = false;
    window.addEventListener("keydown", () => { pressed = performance.now(); }, { capture: true, once: true });
    const observer = new MutationObserver(() => { if (pressed !== null) changed = true; });
    observer.observe(target, { attributes: true, subtree: true, childList: true });
    target.addEventListener("scroll", () => { if (pressed !== null) changed = true; });
    const look = () => {
      if (changed && isDrawn()) { observer.disconnect(); window.turned = performance.now() - pressed; return; }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, viewers[viewer].watch, viewers[viewer].drawn);
  await page.keyboard.press("ArrowRight");
  await whenHolds(page, "window.turned !== null", 10000);
  return page.evaluate(() => window.turned);
}

async function measure(o, viewer, server, book, viewport, largest) {
  const v = viewers[viewer];
  const result = {};
  let browser = await launch();
  try {
    const pictures = [];
    const page = await openViewer(browser, viewer, server, book, viewport, pictures);
    result.firstPaint = await whenHolds(page, v.painted);
    await page.waitForNetworkIdle({ idleTime: 500, timeout: 60000 });
    result.pictures = viewer === "pdfjs" ? await page.evaluate(() => window.bench.rendered.size) : pictures.length;
    const dom = await page.evaluate(() => document.getElementsByTagName("*").length);
    result.elements = dom;
    result.turns20 = await pressTurns(page, viewer, 20, viewport);
    await page.waitForNetworkIdle({ idleTime: 800, timeout: 60000 });
    const responses = [];
    for (let k = 0; k < 5; k++) {
      responses.push(await turnResponse(page, viewer));
      await page.waitForNetworkIdle({ idleTime: 800, timeout: 60000 });
    }
    result.turnResponse = median(responses);
    if (largest) {
      const started = await page.evaluate((search) => { const t = performance.now(); new Function(search)(); return t; },
        v.search);
      result.searchHit = (await whenHolds(page, v.found, 300000)) - started;
    }
    await page.close();
  } finally {
    await browser.close();
  }
  browser = await launch();
  try {
    // What the browser's renderers take with a blank page, before the viewer's.
    const page = await openViewer(browser, viewer, server, book, viewport, null, async () => {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      result.blank = rendererMiB(browser);
    });
    await whenHolds(page, v.painted);
    for (let k = 0; k < 100; k++) await page.keyboard.press("ArrowRight");
    await page.waitForNetworkIdle({ idleTime: 1000, timeout: 120000 });
    const session = await page.createCDPSession();
    await session.send("HeapProfiler.collectGarbage");
    result.memory = rendererMiB(browser);
    result.memoryAbove = result.memory - result.blank;
    await page.close();
  } finally {
    await browser.close();
  }
  return result;
}

async function main() {
  const o = options();
  const books = o.pages.map((count) => prepare(o, count));
  // The server's root: the exports, the PDFs and pdf.js's viewer.
  const viewerLink = path.join(o.work, "viewer");
  if (!fs.existsSync(viewerLink)) fs.symlinkSync(__dirname, viewerLink);
  const server = await serve(o.work);
  const viewports = { desktop: { width: 1280, height: 900 }, phone: { width: 420, height: 800 } };
  const runs = {};
  const largest = Math.max(...o.pages);
  try {
    for (let round = 0; round < o.rounds; round++) {
      for (const book of books) {
        for (const [size, viewport] of Object.entries(viewports)) {
          // The viewers in turn, each first every other round.
          const order = round % 2 ? ["pdfjs", "pageview"] : ["pageview", "pdfjs"];
          for (const viewer of order) {
            const key = [book.count, size, viewer].join(" ");
            console.error("bench: round " + (round + 1) + ", " + key);
            (runs[key] = runs[key] || []).push(await measure(o, viewer, server, book, viewport, book.count === largest));
          }
        }
      }
    }
  } finally {
    server.stop();
  }
  const figures = [["firstPaint", "first paint (ms)"], ["pictures", "pictures at open"], ["elements", "elements at open"],
    ["searchHit", "search hit (ms)"], ["turns20", "20 turns (ms)"], ["turnResponse", "turn response (ms)"],
    ["memory", "memory after 100 turns (MiB)"], ["memoryAbove", "  of it above a blank page (MiB)"]];
  console.log("pages  size     figure                         page view     pdf.js   ratio");
  for (const book of books) {
    for (const size of Object.keys(viewports)) {
      const ours = runs[[book.count, size, "pageview"].join(" ")], theirs = runs[[book.count, size, "pdfjs"].join(" ")];
      for (const [key, name] of figures) {
        const a = median(ours.map((r) => r[key])), b = median(theirs.map((r) => r[key]));
        if (!Number.isFinite(a) && !Number.isFinite(b)) continue;
        console.log(String(book.count).padStart(5) + "  " + size.padEnd(8) + " " + name.padEnd(30) +
          a.toFixed(1).padStart(10) + " " + b.toFixed(1).padStart(10) + " " + (a / b).toFixed(2).padStart(7));
      }
    }
  }
  const first = (size) => (count) => median(runs[[count, size, "pageview"].join(" ")].map((r) => r.firstPaint));
  for (const size of Object.keys(viewports)) {
    console.log("first paint at " + largest + " pages over 50, page view, " + size + ": " +
      (o.pages.includes(50) ? (first(size)(largest) / first(size)(50)).toFixed(2) : "n/a"));
  }
  for (const book of books) {
    console.log("export of " + book.count + " pages: " + (book.exported / 1048576).toFixed(1) + " MiB, " +
      (book.exported / book.shown).toFixed(3) + " × the pictures the page view shows (" +
      (book.shown / 1048576).toFixed(1) + " MiB)");
  }
}

main().catch((e) => { console.error("bench: " + (e && e.stack || e)); process.exit(1); });
