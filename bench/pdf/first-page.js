#!/usr/bin/env node
// The page view's first page, timed headless: two books exported with
// `leafdeck export --web`, each served on 127.0.0.1 and opened in headless
// Chromium (the browser tests' harness, tests/web/harness.js), in rounds
// that alternate the order, each opening in a browser context of its own
// (its own cache). The time is the page's own clock (performance.now(),
// from the navigation's start) when the first page's picture has loaded;
// "ready" is when the page view says it is (body[data-ready="1"]).
//
//   LEAFDECK_TOOL=build/leafdeck node bench/pdf/first-page.js A.bin B.bin [rounds]
//
// leafdeck-pack-bench runs it with the book made from its PDF and the same
// book made from the pictures alone. A program, not a test.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require(path.join(__dirname, "..", "..", "tests", "web", "harness.js"));

async function timeOpen(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  // The first page's picture, as the page view makes it: an <img> in
  // .pv-page[data-page="1"]; its load event, caught on the way down.
  await page.evaluateOnNewDocument(() => {
    window.__firstPage = 0;
    document.addEventListener("load", (e) => {
      const t = e.target;
      if (!window.__firstPage && t && t.tagName === "IMG" && t.closest && t.closest(".pv-page[data-page='1']")) {
        window.__firstPage = performance.now();
      }
    }, true);
  });
  await page.goto(url, { waitUntil: "domcontentloaded" });
  await page.waitForFunction(() => {
    const i = document.querySelector(".pv-page[data-page='1'] img");
    // A picture already complete when it entered the page (from the cache)
    // fires no load event to catch.
    if (i && i.complete && i.naturalWidth > 0 && !window.__firstPage) window.__firstPage = performance.now();
    return window.__firstPage > 0 && document.body.dataset.ready === "1";
  }, { timeout: 30000, polling: 5 });
  const times = await page.evaluate(() => ({
    first: window.__firstPage,
    dom: performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd,
    picture: document.querySelector(".pv-page[data-page='1'] img").currentSrc.split("/").slice(-2).join("/"),
  }));
  await context.close();
  return times;
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

async function main() {
  const [a, b, roundsText] = process.argv.slice(2);
  const rounds = Number(roundsText || 5);
  harness.checkEnvironment(["tool", "chromium"]);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-first-page-"));
  const books = [{ name: "from the PDF", file: a }, { name: "from pictures alone", file: b }];
  const servers = [];
  let browser;
  try {
    for (const [k, book] of books.entries()) {
      const out = path.join(temp, "book" + k);
      const start = process.hrtime.bigint();
      harness.exportBook(book.file, out);
      book.export = Number(process.hrtime.bigint() - start) / 1e6;
      const server = await harness.serve(out);
      servers.push(server);
      book.url = server.url;
      book.times = [];
    }
    browser = await harness.launchBrowser();
    // One opening each first, not counted: the browser's own start.
    for (const book of books) await timeOpen(browser, book.url);
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 === 0 ? books : [...books].reverse();
      for (const book of order) book.times.push(await timeOpen(browser, book.url));
    }
    console.log("The page view's first page (export --web, headless Chromium, 1280 x 800, " + rounds + " rounds):");
    for (const book of books) {
      const first = median(book.times.map((t) => t.first)), dom = median(book.times.map((t) => t.dom));
      book.first = first;
      console.log("  " + book.name.padEnd(22) + " first page's picture " + first.toFixed(0).padStart(5) +
        " ms (DOM " + dom.toFixed(0) + " ms; " + book.times[0].picture + "); export --web " +
        (book.export / 1000).toFixed(1) + " s");
    }
    console.log("  ratio PDF book / pictures book: " + (books[0].first / books[1].first).toFixed(2) +
      " (target: at most 1)");
  } finally {
    if (browser) await browser.close();
    for (const s of servers) s.stop();
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
