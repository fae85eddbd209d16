// The pages' texts as search reads them: bounded, tried again, and a page
// that cannot be read told apart from one without words.

import test from "node:test";
import assert from "node:assert";
import { createTextReader, responseText, TextReadError, AT_ONCE } from "../../../web/pageview/pageview-texts.js";
import { findHits, sourcesOf } from "../../../web/pageview/pageview-search.js";

const noWait = () => Promise.resolve();

// A server that answers on the next turn and refuses every request beyond
// limit under way at once, as Chromium refuses a page's thousands.
function crowdedServer(texts, limit) {
  const state = { running: 0, most: 0, refused: 0, asked: 0 };
  state.load = (i) => {
    state.asked++;
    if (state.running >= limit) {
      state.refused++;
      return Promise.reject(new TypeError("net::ERR_INSUFFICIENT_RESOURCES"));
    }
    state.running++;
    state.most = Math.max(state.most, state.running);
    return new Promise((resolve) => setImmediate(() => { state.running--; resolve(texts[i]); }));
  };
  return state;
}

test("a word on the last of 10,000 pages is found when the browser refuses requests beyond a few at once", async () => {
  const count = 10000;
  const texts = Array.from({ length: count }, (_, i) => "page " + (i + 1) + " of leaves");
  texts[count - 1] += " and one chestnut";
  const server = crowdedServer(texts, AT_ONCE);
  const reader = createTextReader({ count: count, load: server.load, wait: noWait });
  let progressed = 0;
  const { texts: read, unread } = await reader.readAll((done, all) => { progressed = done; assert.strictEqual(all, count); });
  assert.deepStrictEqual(unread, []);
  assert.strictEqual(server.refused, 0, "never more under way than the browser takes");
  assert.strictEqual(server.most, AT_ONCE);
  assert.strictEqual(progressed, count);
  const found = findHits(sourcesOf({ pages: texts.map(() => ({})) }, read), "chestnut");
  assert.deepStrictEqual(found.hits.map((h) => h.page), [count - 1]);
});

test("a failed read is tried again after each pause, and given up only when every try failed", async () => {
  const cases = [
    // [failures before success (Infinity: never), tries made, read?]
    [0, 1, true],
    [2, 3, true],
    [3, 4, true],
    [Infinity, 4, false],
  ];
  for (const [failures, tries, ok] of cases) {
    let asked = 0;
    const waited = [];
    const reader = createTextReader({
      count: 1, pauses: [10, 20, 30],
      wait: (ms) => { waited.push(ms); return Promise.resolve(); },
      load: () => (asked++ < failures ? Promise.reject(new TypeError("Failed to fetch")) : Promise.resolve("oak")),
    });
    assert.deepStrictEqual(await reader.read(0), { text: ok ? "oak" : "", ok: ok }, "failures " + failures);
    assert.strictEqual(asked, tries, "failures " + failures);
    assert.deepStrictEqual(waited, [10, 20, 30].slice(0, tries - 1));
  }
});

test("a file the server says is missing is not asked again, and counts as unread, not as a page without words", async () => {
  let asked = 0;
  const reader = createTextReader({ count: 3, wait: noWait, load: (i) => {
    asked++;
    if (i === 1) return responseText({ ok: false, status: 404 });
    return Promise.resolve(["ash", "", "elm"][i]);
  } });
  const { texts, unread } = await reader.readAll();
  assert.deepStrictEqual(texts, ["ash", "", "elm"]);
  assert.deepStrictEqual(unread, [1]);
  assert.strictEqual(asked, 3);
});

test("what could not be read is read again by the next search; what was read is not asked again", async () => {
  let down = true;
  const asked = [];
  const reader = createTextReader({ count: 3, pauses: [], wait: noWait, load: (i) => {
    asked.push(i);
    return down && i === 2 ? Promise.reject(new TypeError("offline")) : Promise.resolve("page " + i);
  } });
  assert.deepStrictEqual((await reader.readAll()).unread, [2]);
  down = false;
  const again = await reader.readAll();
  assert.deepStrictEqual(again, { texts: ["page 0", "page 1", "page 2"], unread: [] });
  assert.deepStrictEqual(asked, [0, 1, 2, 2]);
});

test("a response's text: its bytes as UTF-8 when ok, else an error that says whether to try again", async () => {
  const body = new TextEncoder().encode("Gink\u0067o \u00e9t\u00e9").buffer;
  assert.strictEqual(await responseText({ ok: true, status: 200, arrayBuffer: () => Promise.resolve(body) }),
    "Ginkgo \u00e9t\u00e9");
  for (const [status, retry] of [[404, false], [410, false], [500, true], [503, true], [429, true]]) {
    assert.throws(() => responseText({ ok: false, status: status }),
      (e) => e instanceof TextReadError && e.retry === retry && e.message === "HTTP " + status);
  }
});
