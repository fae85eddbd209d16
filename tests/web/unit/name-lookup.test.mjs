// The web export's name lookup against the table of cases the player's
// lookup runs too.

import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";
import { indexNames, lookUpName } from "../../../web/export/name-lookup.js";

const table = JSON.parse(fs.readFileSync(new URL("../../data/name-lookup-cases.json", import.meta.url), "utf8"));

test("names resolve as the shared table says", () => {
  for (const c of table.cases) {
    const found = c.found !== null && typeof c.found === "object" ? c.found.export : c.found;
    assert.strictEqual(lookUpName(c.path, indexNames(c.files || table.files)), found, JSON.stringify(c));
  }
});

test("without the folder's list a name is read as written, still never above the folder", () => {
  const cases = [
    ["Data%5CSub%5C.%5CDeep.txt", "Data/Sub/Deep.txt"],
    ["DATA/pages.txt", "DATA/pages.txt"],
    ["pageview/book.json", "pageview/book.json"],
    ["a/../../b", null],
    ["%E0%A4%A", null],
    ["", null],
  ];
  for (const [encoded, name] of cases) assert.strictEqual(lookUpName(encoded, null), name, encoded);
});
