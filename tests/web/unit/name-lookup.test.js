// The web export's name lookup against the table of cases the player's
// lookup runs too.
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const path = require("node:path");
const { indexNames, lookUpName } = require("../../../web/name-lookup.js");

const table = require(path.join(__dirname, "../../data/name-lookup-cases.json"));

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
