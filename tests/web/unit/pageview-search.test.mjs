// Search as you type: hits over the pages' texts and text elements, with
// the words around them, without regard to case or accents.

import test from "node:test";
import assert from "node:assert";
import { findHits, foldQuery, sourcesOf, debounce, LIMIT } from "../../../web/pageview/pageview-search.js";

const pages = (...texts) => texts.map((text) => ({ text: text, elements: [] }));
const shown = (hit) => hit.before + "[" + hit.match + "]" + hit.after;

test("a hit comes with a few words either side, the ends cut marked", () => {
  const text = "one two three four five six seven Oak eight nine ten eleven twelve thirteen";
  const { hits, total } = findHits(pages(text), "oak");
  assert.strictEqual(total, 1);
  assert.strictEqual(shown(hits[0]), "\u2026three four five six seven [Oak] eight nine ten eleven twelve\u2026");
  assert.strictEqual(text.slice(hits[0].at, hits[0].end), "Oak");
  // Near the ends nothing is cut.
  assert.strictEqual(shown(findHits(pages("Oak and ash"), "oak").hits[0]), "[Oak] and ash");
  assert.strictEqual(shown(findHits(pages("ash and\n\n  oak"), "OAK").hits[0]), "ash and [oak]");
  assert.strictEqual(shown(findHits(pages("a b c d e f g"), "d", { around: 1 }).hits[0]), "\u2026c [d] e\u2026");
});

test("case and accents do not count, in the query or the text; the hit is cut from the text as written", () => {
  const cases = [
    ["Ginkgó leaves", "ginkgo", "Ginkgó"],
    ["Ginkgo leaves", "GINKGÓ", "Ginkgo"],
    ["Die Eiche", "eiche", "Eiche"],
    ["cafe\u0301 noir", "CAFE", "cafe\u0301"],    // a decomposed accent stays with its letter
    ["Crème brûlée", "creme brulee", "Crème brûlée"],
    ["two   spaces", "two spaces", "two   spaces"], // runs of white space match one
    ["Straße", "STRASSE", null],                  // no letter becomes two
  ];
  for (const [text, query, match] of cases) {
    const { hits } = findHits(pages(text), query);
    assert.deepStrictEqual(hits.map((h) => text.slice(h.at, h.end)), match === null ? [] : [match], text + " / " + query);
  }
});

test("hits are in page order, the page's text before its text elements, each counted on its page", () => {
  const book = { pages: [
    { elements: [] },
    { elements: [{ kind: "image", file: "a.png" }, { kind: "text", content: "A maple by the road" }] },
    { elements: [{ kind: "text", content: "" }] },
    { elements: [{ kind: "text", content: "maple, maple" }] },
  ] };
  const sources = sourcesOf(book, ["no tree here", "the maple and the oak", "", "Maple syrup"]);
  assert.deepStrictEqual(sources[1].elements, [{ index: 2, content: "A maple by the road" }]);
  const { hits, total, more } = findHits(sources, "maple");
  assert.deepStrictEqual(hits.map((h) => [h.page, h.source, h.element, h.nth]), [
    [1, "text", null, 0], [1, "element", 2, 0], [3, "text", null, 0], [3, "element", 1, 0], [3, "element", 1, 1],
  ]);
  assert.strictEqual(total, 5);
  assert.strictEqual(more, false);
  assert.deepStrictEqual(sourcesOf({ pages: [{}] }, undefined), [{ text: "", elements: [] }]);
});

test("an empty query finds nothing; many hits are bounded and counted", () => {
  for (const query of ["", "   ", null, undefined, "\n"]) {
    assert.deepStrictEqual(findHits(pages("some text"), query), { hits: [], total: 0, more: false }, String(query));
  }
  assert.strictEqual(foldQuery("  Élan  Vital "), "elan vital");
  const many = pages(...Array.from({ length: 100 }, () => "leaf leaf leaf"));
  const all = findHits(many, "leaf");
  assert.strictEqual(all.hits.length, LIMIT);
  assert.strictEqual(all.total, 300);
  assert.strictEqual(all.more, true);
  assert.strictEqual(all.hits[LIMIT - 1].page, Math.floor((LIMIT - 1) / 3));
  const few = findHits(many, "leaf", { limit: 5 });
  assert.deepStrictEqual(few.hits.map((h) => [h.page, h.nth]), [[0, 0], [0, 1], [0, 2], [1, 0], [1, 1]]);
  // Overlapping places count once each, as they are read.
  assert.strictEqual(findHits(pages("aaaa"), "aa").total, 2);
});

test("debounced input runs once after the pause, with the last text; now() runs at once", () => {
  const pending = new Map();
  let id = 0;
  const timers = { set: (f, ms) => { pending.set(++id, { f, ms }); return id; }, clear: (t) => pending.delete(t) };
  const calls = [];
  const typed = debounce((q) => { calls.push(q); return q.length; }, 150, timers);
  typed("o"); typed("oa"); typed("oak");
  assert.strictEqual(pending.size, 1);
  assert.strictEqual([...pending.values()][0].ms, 150);
  const [first] = pending.keys();
  pending.get(first).f();
  pending.delete(first);
  assert.deepStrictEqual(calls, ["oak"]);
  typed("ma");
  assert.strictEqual(typed.now(), 2);
  assert.deepStrictEqual(calls, ["oak", "ma"]);
  assert.strictEqual(pending.size, 0);
  typed("x"); typed.cancel();
  assert.strictEqual(pending.size, 0);
  assert.strictEqual(typed.now("ash"), 3);
  assert.deepStrictEqual(calls, ["oak", "ma", "ash"]);
});
