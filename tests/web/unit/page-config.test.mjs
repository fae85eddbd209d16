// What a host page reads from its root element and its address.

import test from "node:test";
import assert from "node:assert";
import { readPageConfig, movieOfHash } from "../../../web/shared/page-config.js";

test("the player's page: the movie's folder under /movie/, the program's choices from the query", () => {
  const c = readPageConfig({}, "leafdeck://player/host/host.html?n=3&timing=1&bg=1A2b3C&renderer=canvas&warm=1#book.swf");
  assert.strictEqual(c.inExport, false);
  assert.strictEqual(c.movieFolder, "leafdeck://player/movie/");
  assert.strictEqual(c.ruffleFolder, "leafdeck://player/host/ruffle/");
  assert.strictEqual(c.background, "#1A2b3C");
  assert.strictEqual(c.renderer, "canvas");
  assert.strictEqual(c.timing, true);
  assert.strictEqual(c.warm, true);
  assert.strictEqual(c.pagesAsked, false);
  assert.strictEqual(c.movie, "");
  assert.strictEqual(c.serial, 3);
});

test("defaults, and a background only of six hex digits", () => {
  const c = readPageConfig({}, "leafdeck://player/host/host.html?n=1");
  assert.deepStrictEqual([c.background, c.renderer, c.timing, c.warm, c.notice], [null, "wgpu-webgl", false, false, ""]);
  for (const n of ["", "n=", "n=x"]) assert.strictEqual(readPageConfig({}, "http://h/p?" + n).serial, 0, n);
  for (const bg of ["12345", "1234567", "12345g", "#123456", "", "%20123456"])
    assert.strictEqual(readPageConfig({}, "http://h/p?bg=" + bg).background, null, bg);
  assert.strictEqual(readPageConfig({}, "http://h/p?timing=yes&warm=true").timing, false);
});

test("the page view is asked for by the root element or the query, with its notice", () => {
  const view = readPageConfig({ view: "pages" }, "leafdeck://player/host/pageview.html?n=2&notice=No%20movie");
  assert.deepStrictEqual([view.pagesAsked, view.notice], [true, "No movie"]);
  assert.strictEqual(readPageConfig({}, "http://h/book/index.html?view=pages").pagesAsked, true);
  assert.strictEqual(readPageConfig({}, "http://h/book/index.html?view=movie").pagesAsked, false);
});

test("a web export's page: folder, file list and movie from its root element", () => {
  const c = readPageConfig({ movieFolder: "files/", fileList: "files.json", movie: "book.swf" },
    "http://127.0.0.1:8000/book/index.html?view=pages");
  assert.strictEqual(c.inExport, true);
  assert.strictEqual(c.movieFolder, "http://127.0.0.1:8000/book/files/");
  assert.strictEqual(c.ruffleFolder, "http://127.0.0.1:8000/book/ruffle/");
  assert.strictEqual(c.fileList, "files.json");
  assert.strictEqual(c.movie, "book.swf");
  assert.strictEqual(c.pagesAsked, true);
});

test("a web export's address that names a page and no view opens the pages; one opened from disk is told", () => {
  const exported = { movieFolder: "files/", fileList: "files.json", movie: "book.swf" };
  const cases = [
    // dataset, address -> pages asked, from disk
    [exported, "http://h/b/index.html?page=5", true, false],
    [exported, "http://h/b/index.html?page=5&view=movie", false, false],
    [exported, "http://h/b/index.html?view=pages&page=5", true, false],
    [exported, "http://h/b/index.html", false, false],
    [exported, "file:///home/r/book/index.html?page=2", true, true],
    [exported, "file:///home/r/book/index.html", false, true],
    // The player's movie page opens its movie whatever the address says of a page.
    [{}, "leafdeck://player/host/host.html?page=5", false, false],
  ];
  for (const [dataset, href, pages, disk] of cases) {
    const c = readPageConfig(dataset, href);
    assert.deepStrictEqual([c.pagesAsked, c.fromDisk], [pages, disk], href);
  }
});

test("the player's movie comes after #, percent-encoded", () => {
  assert.strictEqual(movieOfHash("#book.swf"), "book.swf");
  assert.strictEqual(movieOfHash("#a%20b%23c.swf"), "a b#c.swf");
  assert.strictEqual(movieOfHash(""), "");
  assert.throws(() => movieOfHash("#%E0%A4%A"), URIError);
});
