// The reader's own bookmarks in the browser export's page view: set and
// removed by the bar's button and by B, listed in the contents as followed
// links, kept with the place in the browser's storage for this book, so
// that they are there after a reload in the same profile and not in
// another.
//
//   node --test state.test.js   (LEAFDECK_TOOL, LEAFDECK_WRITE_TEST_BOOK set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { serve, clickOn, pagesShown } = harness;

let temp, server, browser, identity;
const open = (url, context) => harness.open(browser, url, undefined, context);

test.before(async () => {
  harness.checkEnvironment(["tool", "writeTestBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-state-"));
  harness.exportTestBook(path.join(temp, "chapters"));
  identity = JSON.parse(fs.readFileSync(path.join(temp, "chapters/files/pageview/book.json"), "utf8")).identity;
  server = await serve(path.join(temp, "chapters"));
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

async function ready(page) {
  await page.waitForFunction(() => document.body.dataset.ready === "1", { timeout: 15000 });
}

// The bar's button: its accessible name and pressed state.
const markButton = (page) => page.$eval("#pv-mark", (b) => [b.getAttribute("aria-label"), b.getAttribute("aria-pressed")]);
async function buttonSays(page, label) {
  await page.waitForFunction((want) => document.getElementById("pv-mark").getAttribute("aria-label") === want,
    { timeout: 5000 }, label).catch(async () => assert.fail("the button says " + (await markButton(page))[0]));
  assert.deepStrictEqual(await markButton(page), [label, String(label === "Remove bookmark")]);
}

// The contents' own bookmarks: [text, page, address's page].
const ownList = (page) => page.$$eval("#pv-own-list a", (links) => links.map((a) =>
  [a.textContent, a.dataset.page, new URL(a.href).searchParams.get("page")]));

test("the reader's bookmarks are set, listed, removed and kept for this reader only", async () => {
  const context = await browser.createBrowserContext();
  const first = await open(server.url + "?view=pages", context);
  await ready(first);
  await pagesShown(first, "1");
  await buttonSays(first, "Bookmark this page");
  assert.strictEqual(await first.$eval("#pv-own h3", (h) => h.textContent), "Your bookmarks");
  assert.deepStrictEqual(await ownList(first), []);

  await first.keyboard.press("ArrowRight");
  await pagesShown(first, "2,3");
  await first.keyboard.press("b");
  await buttonSays(first, "Remove bookmark");
  await first.keyboard.press("ArrowRight");
  await pagesShown(first, "4,5");
  await buttonSays(first, "Bookmark this page");
  await clickOn(first, "#pv-mark");
  await buttonSays(first, "Remove bookmark");
  await first.keyboard.press("End");
  await pagesShown(first, "6,7");
  await first.keyboard.press("B");
  await first.keyboard.press("ArrowLeft");
  await pagesShown(first, "4,5");

  await first.keyboard.press("t");
  await first.waitForSelector("#pv-toc:not([hidden])");
  assert.deepStrictEqual(await ownList(first), [["Page 2 2", "2", "2"], ["Page 4 4", "4", "4"], ["Page 6 6", "6", "6"]]);
  // Removed from the list, also the page in view's own.
  await clickOn(first, '.pv-own-remove[data-page="4"]');
  await buttonSays(first, "Bookmark this page");
  assert.deepStrictEqual((await ownList(first)).map((e) => e[1]), ["2", "6"]);
  // Kept in this browser's storage, under the book's identity.
  await first.waitForFunction((key) => {
    const kept = JSON.parse(localStorage.getItem(key) || "{}");
    return kept.page === 4 && (kept.bookmarks || []).map((m) => m.page).join() === "2,6";
  }, { timeout: 5000 }, "leafdeck:" + identity);
  await first.close();

  // The same reader again: the place and the bookmarks are there.
  const again = await open(server.url + "?view=pages", context);
  await ready(again);
  await pagesShown(again, "4,5");
  await buttonSays(again, "Bookmark this page");
  await again.keyboard.press("t");
  await again.waitForSelector("#pv-toc:not([hidden])");
  assert.deepStrictEqual((await ownList(again)).map((e) => e[1]), ["2", "6"]);
  // A followed link: Back returns to where it was followed.
  await clickOn(again, '#pv-own-list a[data-page="2"]');
  await pagesShown(again, "2,3");
  await buttonSays(again, "Remove bookmark");
  assert.strictEqual(await again.evaluate(() => new URL(location.href).searchParams.get("page")), "2");
  await again.goBack();
  await pagesShown(again, "4,5");
  assert.deepStrictEqual(again.errors, []);
  await again.close();
  await context.close();

  // Another reader (another profile) has none.
  const stranger = await open(server.url + "?view=pages");
  await ready(stranger);
  await pagesShown(stranger, "1");
  await stranger.keyboard.press("t");
  await stranger.waitForSelector("#pv-toc:not([hidden])");
  assert.deepStrictEqual(await ownList(stranger), []);
  assert.strictEqual(await stranger.$$eval("#pv-own-list li.pv-own-none", (l) => l.length), 1);
  await stranger.close();
});
