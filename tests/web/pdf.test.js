// leafdeck export --pdf read by pdf.js (pdfjs-dist, pinned by
// package-lock.json) in Debian's Chromium, headless: the test book of two
// chapters (support/ChapterBook) exported as a PDF and served with pdf.js
// by `python3 -m http.server`. pdf.js finds every page's words on its page,
// while the page as drawn shows none of them; it reads the outline and the
// links, and draws the pages without an error.
//
//   node --test pdf.test.js   (LEAFDECK_TOOL, LEAFDECK_WRITE_TEST_BOOK set)
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");

// The test book's words and the pictures' colours, page by page, as
// support/ChapterBook gives them.
const WORDS = ["Spring opens the book", "Blossom on the pear tree", "Rain in April", "Spring ends here",
  "Autumn begins with apples", "Chestnuts in October", "The last leaf falls"];
const colour = (n) => [255 - 8 * n, 240, 200 + 6 * n];
// The pages with no element over the strip where their words begin.
const CLEAR = [1, 2, 4];

const PAGE = `<!doctype html><meta charset="utf-8"><title>pdf.js</title>
<script type="module">
import * as pdfjs from "./pdfjs/pdf.min.mjs";
pdfjs.GlobalWorkerOptions.workerSrc = "./pdfjs/pdf.worker.min.mjs";
window.readPdf = async (url) => {
  const doc = await pdfjs.getDocument(url).promise;
  const pages = [];
  for (let n = 1; n <= doc.numPages; n++) {
    const page = await doc.getPage(n);
    const text = (await page.getTextContent()).items.map((i) => i.str).join(" ").replace(/\\s+/g, " ").trim();
    const links = (await page.getAnnotations()).filter((a) => a.subtype === "Link")
      .map((a) => ({ url: a.url || null, page: a.dest ? (await0(doc, a.dest)) : null }));
    const viewport = page.getViewport({ scale: 1 });
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(viewport.width);
    canvas.height = Math.round(viewport.height);
    await page.render({ canvasContext: canvas.getContext("2d"), viewport }).promise;
    // The strip where the page's hidden words lie: x 15..100, y 15..22 of 300 x 400.
    const strip = canvas.getContext("2d").getImageData(Math.round(canvas.width * 15 / 300),
      Math.round(canvas.height * 15 / 400), Math.round(canvas.width * 85 / 300), Math.round(canvas.height * 7 / 400));
    const seen = new Set();
    for (let i = 0; i < strip.data.length; i += 4) seen.add(strip.data.slice(i, i + 3).join(","));
    pages.push({ text, links: await Promise.all(links.map(async (l) => ({ url: l.url, page: await l.page }))),
      width: viewport.width, height: viewport.height, strip: [...seen] });
  }
  const outline = ((await doc.getOutline()) || []).map((o) => o.title);
  return { count: doc.numPages, pages, outline };
};
async function await0(doc, dest) {
  const explicit = typeof dest === "string" ? await doc.getDestination(dest) : dest;
  return explicit ? (await doc.getPageIndex(explicit[0])) + 1 : null;
}
window.ready = true;
</script>`;

let temp, server, browser;

test.before(async () => {
  harness.checkEnvironment(["tool", "writeTestBook"]);
  temp = fs.mkdtempSync(path.join(os.tmpdir(), "leafdeck-pdf-"));
  const site = path.join(temp, "site");
  fs.mkdirSync(path.join(site, "pdfjs"), { recursive: true });
  for (const file of ["pdf.min.mjs", "pdf.worker.min.mjs"]) {
    fs.copyFileSync(path.join(__dirname, "node_modules/pdfjs-dist/build", file), path.join(site, "pdfjs", file));
  }
  fs.writeFileSync(path.join(site, "index.html"), PAGE);
  execFileSync(harness.env.writeTestBook, [path.join(temp, "book.bin")], { stdio: "inherit" });
  execFileSync(harness.env.tool, ["export", "--pdf", "--quiet", path.join(temp, "book.bin"), path.join(site, "book.pdf")],
    { stdio: ["ignore", "inherit", "pipe"] });
  server = await harness.serve(site);
  browser = await harness.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

test("pdf.js reads the exported book: words found on their pages yet not drawn, outline, links", async () => {
  const page = await harness.open(browser, server.url + "index.html");
  await page.waitForFunction(() => window.ready === true);
  const pdf = await page.evaluate(() => window.readPdf("book.pdf"));
  assert.deepStrictEqual(page.errors, []);
  assert.strictEqual(pdf.count, 7);
  pdf.pages.forEach((p, i) => {
    assert.ok(p.text.includes(WORDS[i]), "page " + (i + 1) + ": " + p.text);
    assert.strictEqual(p.width, 225);
    assert.strictEqual(p.height, 300);
    // Only the picture's own colour where the words lie (JPEG: within a few
    // levels), on the pages whose elements keep clear of them.
    if (!CLEAR.includes(i + 1)) return;
    for (const seen of p.strip) {
      const rgb = seen.split(",").map(Number);
      rgb.forEach((v, k) => assert.ok(Math.abs(v - colour(i + 1)[k]) <= 6, "page " + (i + 1) + " shows " + seen));
    }
  });
  assert.deepStrictEqual(pdf.outline, ["Spring", "Autumn", "Chestnuts"]);
  assert.deepStrictEqual(pdf.pages[1].links, [{ url: "https://example.org/spring", page: null }, { url: null, page: 6 }]);
  assert.deepStrictEqual(pdf.pages[6].links, [{ url: null, page: 2 }]);
});
