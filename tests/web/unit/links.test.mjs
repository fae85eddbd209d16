import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";

import * as links from "../../../web/moviehost/links.js";
const table = JSON.parse(fs.readFileSync(new URL("../../data/link-cases.json", import.meta.url), "utf8"));

test("each link is of the kind the shared table says", () => {
  for (const c of table.cases) assert.strictEqual(links.linkKind(c.url), c.kind, c.url);
});

test("window.open passes web and mail links on and reports the others", () => {
  const opened = [];
  const reported = [];
  const open = links.createOpen((href, target) => { opened.push([href, target]); return "window"; },
                                (kind, text) => reported.push([kind, text]), "leafdeck://player/movie/");
  assert.strictEqual(open("https://www.leafdeck.example/a", "_blank"), "window");
  assert.strictEqual(open("mailto:reader@leafdeck.example"), "window");
  assert.strictEqual(open("javascript:alert(1)", "_self"), null);
  assert.strictEqual(open("file:///etc/passwd", "_blank"), null);
  assert.strictEqual(open("page2.html", "_blank"), null);
  assert.deepStrictEqual(opened, [["https://www.leafdeck.example/a", "_blank"],
                                  ["mailto:reader@leafdeck.example", "_blank"]]);
  assert.deepStrictEqual(reported, [
    ["link", "javascript:alert(1): refused, not a web or mail link"],
    ["link", "file:///etc/passwd: refused, not a web or mail link"],
    ["link", "leafdeck://player/movie/page2.html: refused, not a web or mail link"],
  ]);
});
