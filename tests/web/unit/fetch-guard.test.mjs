// The page's loads: where each address goes, the name a load of the
// movie's folder reads, and the response a read gives.

import test from "node:test";
import assert from "node:assert";
import { routeLoad, folderFile, readMethod, answerOf } from "../../../web/shared/fetch-guard.js";
import { indexNames, lookUpName } from "../../../web/export/name-lookup.js";

test("each address goes where the movie may read, or nowhere", () => {
  // The same for the player's own scheme, whose origin node's URL does not know.
  const where = {
    origin: "http://127.0.0.1:8000",
    movieFolder: "http://127.0.0.1:8000/book/files/",
    ruffleFolder: "http://127.0.0.1:8000/book/ruffle/",
    held: "http://127.0.0.1:8000/book/ruffle/warm-up/never-answered.ttf",
  };
  const cases = [
    ["http://127.0.0.1:8000/book/files/book.swf", "folder"],
    ["http://127.0.0.1:8000/book/files/sub/../x.jpg", "folder"],
    ["http://127.0.0.1:8000/book/files/a%5Cb", "folder"],
    ["http://127.0.0.1:8000/book/files/../index.html", "outside"],
    ["http://127.0.0.1:8000/book/files.json", "outside"],
    ["http://127.0.0.1:8000/book/filesx/book.swf", "outside"],
    ["http://127.0.0.1:8000/book/ruffle/core.wasm", "emulator"],
    ["http://127.0.0.1:8000/book/ruffle/warm-up/never-answered.ttf", "held"],
    ["http://127.0.0.1:8000/book/host.js", "outside"],
    ["http://127.0.0.1:8001/book/files/book.swf", "outside"],
    ["https://127.0.0.1:8000/book/files/book.swf", "outside"],
    ["https://www.leafdeck.example/x.swf", "outside"],
    ["file:///etc/passwd", "outside"],
    ["blob:http://127.0.0.1:8000/1234", "inline"],
    ["data:text/plain,x", "inline"],
  ];
  for (const [address, route] of cases) assert.strictEqual(routeLoad(new URL(address), where), route, address);
  // Without a held address, that one is the emulator's like any other.
  assert.strictEqual(routeLoad(new URL(where.held), { ...where, held: null }), "emulator");
});

test("a load of the movie's folder reads the file the lookup names, encoded again", () => {
  const folder = "http://127.0.0.1:8000/book/files/";
  const index = indexNames(["Data/Pages.TXT", "res/1 a.jpg", "a%b.txt", "\u00fc.swf"]);
  const lookUp = (encoded) => lookUpName(encoded, index);
  const cases = [
    ["data%5Cpages.txt", folder + "Data/Pages.TXT"],
    ["RES/1%20A.JPG", folder + "res/1%20a.jpg"],
    ["A%25B.TXT", folder + "a%25b.txt"],
    ["%C3%9C.swf", folder + "%C3%BC.swf"],
    ["missing", null],
  ];
  for (const [encoded, address] of cases) {
    const file = folderFile(new URL(folder + encoded), folder, lookUp);
    assert.strictEqual(file && file.href, address, encoded);
  }
});

test("reads are GET or HEAD, and their answers as a local file gives them", () => {
  assert.deepStrictEqual(["GET", "POST", "PUT", "HEAD", "head"].map(readMethod), ["GET", "GET", "GET", "HEAD", "GET"]);
  const cases = [
    [200, "GET", 200, true],
    [0, "GET", 200, true], // a local file has no status
    [404, "GET", 404, true],
    [599, "GET", 599, true],
    [600, "GET", 200, true],
    [199, "GET", 200, true],
    [200, "HEAD", 200, false],
    [204, "GET", 204, false],
    [304, "GET", 304, false],
  ];
  for (const [status, method, answered, body] of cases)
    assert.deepStrictEqual(answerOf(status, method), { status: answered, body: body }, status + " " + method);
});
