// The page view of the exported test book (leafdeck-write-test-book) has no
// serious or critical accessibility violation as axe-core finds them: at a
// desktop's and a phone's size, as it opens and with the contents, a
// search's results, the keys' help, the zoom, the grid and the phone's menu
// open. Every violation found is printed with its elements.
//
//   node --test a11y.test.js   (LEAFDECK_TOOL, LEAFDECK_WRITE_TEST_BOOK set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { serve, pagesShown } = harness;

const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

let temp, server, browser;

test.before(async () => {
  harness.checkEnvironment(["tool", "writeTestBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-a11y-"));
  harness.exportTestBook(path.join(temp, "chapters"));
  server = await serve(path.join(temp, "chapters"));
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// The violations of impact serious or critical, each as one line per element.
async function scan(page) {
  // Evaluated through the browser's debugger, which the page's script
  // policy leaves alone.
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), impact: n.impact, summary: n.failureSummary })) }));
  });
  const lines = [];
  for (const v of violations) {
    for (const n of v.nodes) {
      if (n.impact !== "serious" && n.impact !== "critical") continue;
      lines.push(v.id + " (" + n.impact + ", " + v.help + "): " + n.target + "\n    " +
        String(n.summary).replace(/\n/g, "\n    "));
    }
  }
  return lines;
}

async function openBook(viewport) {
  const page = await harness.open(browser, server.url + "?view=pages", viewport);
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
  await pagesShown(page, "1");
  return page;
}

const viewports = [
  ["desktop", { width: 1280, height: 800 }],
  ["phone", { width: 420, height: 800, isMobile: true, hasTouch: true, deviceScaleFactor: 1 }],
];

// Each panel opened as a reader opens it; done once it shows.
const panels = [
  ["no panel", async () => {}],
  ["the contents", async (page) => {
    await page.click("#pv-contents");
    await page.waitForSelector("#pv-toc:not([hidden])", { timeout: 5000 });
  }],
  ["a search's results", async (page) => {
    await page.click("#pv-query");
    // Listed as the reader types (Enter would go to the first hit and, on a
    // phone, fold the results away).
    await page.keyboard.type("chestnuts");
    await page.waitForSelector(".pv-hit", { visible: true, timeout: 10000 });
  }],
  ["the keys' help", async (page) => {
    await page.keyboard.press("?");
    await page.waitForSelector("#pv-help:not([hidden])", { timeout: 5000 });
  }],
  ["the zoom", async (page) => {
    await page.keyboard.press("z");
    await page.waitForSelector("#pv-zoomer:not([hidden]) .pv-zoompage img", { timeout: 5000 });
  }],
  ["the grid of all pages", async (page) => {
    await page.keyboard.press("3");
    await page.waitForSelector("#pv-grid:not([hidden]) .pv-cell", { timeout: 5000 });
  }],
  ["the menu of the bar's other controls", async (page) => {
    // On a phone the bar's "⋯"; on a desktop the controls stand on the bar.
    if (await page.$eval("#pv-more", (b) => getComputedStyle(b).display === "none")) return;
    await page.click("#pv-more");
    await page.waitForSelector("#pv-more-menu:not([hidden])", { timeout: 5000 });
  }],
];

for (const [size, viewport] of viewports) {
  for (const [panel, openPanel] of panels) {
    test("the page view at a " + size + "'s size with " + panel + " shown has no serious violation", async () => {
      const page = await openBook(viewport);
      await openPanel(page);
      const found = await scan(page);
      if (found.length) console.log("axe-core, " + size + ", " + panel + ":\n  " + found.join("\n  "));
      assert.deepStrictEqual(found, [], found.length + " serious or critical violations");
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });
  }
}
