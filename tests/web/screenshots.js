// Screenshots of the page view for the docs: the sample book exported,
// served and shown in Chromium.
//
//   node tests/web/screenshots.js OUTDIR   (LEAFDECK_TOOL, LEAFDECK_SAMPLE_BOOK
//                                           set; scripts/screenshots sets them)
//
// Writes pageview-desktop.png (1280×800), pageview-phone.png (420×800),
// pageview-zoom.png and pageview-search.png. A control the page view does
// not offer is skipped with a message, and its picture is not written.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { env, exportBook, serve } = harness;

const desktop = { width: 1280, height: 800 };
const phone = { width: 420, height: 800, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

// Every picture of the pages in sight has loaded and the turn has settled.
async function settled(page) {
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
  await page.waitForFunction(() => {
    const inSight = [...document.querySelectorAll("#pv-book img, #pv-stage img")].filter((i) => {
      const r = i.getBoundingClientRect();
      return r.width > 0 && r.right > 0 && r.left < innerWidth && r.bottom > 0 && r.top < innerHeight;
    });
    // The links' layer shows only while no page is turning.
    const links = document.getElementById("pv-links");
    return inSight.length > 0 && inSight.every((i) => i.complete && i.naturalWidth > 0) && !(links && links.hidden);
  }, { timeout: 15000 });
  await page.evaluate(() => document.fonts && document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The first of the selectors that is in the page, or null.
async function firstOf(page, selectors) {
  for (const s of selectors) if (await page.$(s)) return s;
  return null;
}

async function shot(page, out, name) {
  await page.screenshot({ path: path.join(out, name), type: "png" });
  console.log("screenshots: wrote " + name);
}

// Waits until holds() is true in the page; false after the time.
async function until(page, holds, timeout) {
  return page.waitForFunction(holds, { timeout: timeout || 5000 }).then(() => true, () => false);
}

const steps = [
  ["pageview-desktop.png", "sample", desktop, "?view=pages&page=6", async () => true],
  ["pageview-phone.png", "sample", phone, "?view=pages&page=6", async () => true],
  ["pageview-zoom.png", "sample", desktop, "?view=pages&page=6", async (page) => {
    const button = await firstOf(page, ["#pv-zoom"]);
    if (!button) return "no zoom control";
    await page.click(button);
    const zoomed = await until(page, () => {
      const zoomer = document.getElementById("pv-zoomer");
      const pictures = zoomer && !zoomer.hidden ? [...zoomer.querySelectorAll("img")] : [];
      return pictures.length > 0 && pictures.every((i) => i.complete && i.naturalWidth > 0);
    });
    if (!zoomed) return "the zoom control zoomed nothing";
    // Closer than the whole spread: the text at about its printed size.
    for (let i = 0; i < 3; i++) await page.click("#pv-zoom-in");
    return true;
  }],
  ["pageview-search.png", "sample", desktop, "?view=pages&page=6", async (page) => {
    const input = await firstOf(page, ["#pv-query", "input[type=search]"]);
    if (!input) return "no search field";
    await page.click(input);
    await page.keyboard.type("ginkgo");
    const found = await until(page, () => {
      const hit = document.querySelector(".pv-hit");
      return !!hit && hit.getClientRects().length > 0;
    }, 10000);
    if (!found) return "the search showed no result";
    await page.click(".pv-hit");
    await settled(page);
    return true;
  }],
];

async function main() {
  const out = process.argv[2];
  if (!out) {
    console.error("usage: node tests/web/screenshots.js OUTDIR");
    process.exit(2);
  }
  harness.checkEnvironment(["tool", "sampleBook"]);
  fs.mkdirSync(out, { recursive: true });
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-shots-"));
  const servers = {};
  let browser = null;
  try {
    exportBook(env.sampleBook, path.join(temp, "sample"));
    servers.sample = await serve(path.join(temp, "sample"));
    browser = await harness.launchBrowser();
    for (const [name, book, viewport, address, prepare] of steps) {
      const page = await harness.open(browser, servers[book].url + address, viewport);
      await settled(page);
      const done = await prepare(page);
      if (done === true) {
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await shot(page, out, name);
      } else {
        console.log("screenshots: skipped " + name + ": " + done);
      }
      if (page.errors.length) console.log("screenshots: page errors in " + name + ": " + page.errors.join("; "));
      await page.close();
    }
  } finally {
    if (browser) await browser.close();
    for (const server of Object.values(servers)) server.stop();
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error("screenshots: " + ((e && e.stack) || e));
  process.exit(1);
});
