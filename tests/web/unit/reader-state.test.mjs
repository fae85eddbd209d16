
import test from "node:test";
import assert from "node:assert";
import * as rs from "../../../web/pageview/reader-state.js";

const ID = "0123456789abcdef";

function fakeStorage(initial) {
  const items = new Map(Object.entries(initial || {}));
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => { items.set(k, String(v)); },
    removeItem: (k) => { items.delete(k); },
  };
}

// The program's end as the web channel gives it: answers come later, through
// a callback; what is saved is kept as the program would return it.
function fakeBridge(kept) {
  const sent = [];
  const store = new Map(Object.entries(kept || {}));
  let end = null;
  return {
    sent,
    connect() {
      end = { readerState: (id, answer) => setImmediate(() => answer(store.get(id) || "")) };
      for (const then of this.waiting.splice(0)) then(end);
    },
    waiting: [],
    whenConnected(then) { if (end) then(end); else this.waiting.push(then); },
    send(method, ...args) {
      sent.push([method, ...args]);
      if (method === "saveReaderState") store.set(args[0], args[1]);
    },
  };
}

test("a state comes back for its book only, in the browser and in the player", async () => {
  const state = { page: 7, view: "two", bookmarks: [{ page: 9, note: "map" }, { page: 3, note: "" }] };
  const storage = fakeStorage();
  const bridge = fakeBridge();
  bridge.connect();
  for (const backend of [rs.browserBackend(storage), rs.playerBackend(bridge)]) {
    const store = rs.createReaderState(backend);
    store.save(ID, state);
    assert.deepStrictEqual(await store.load(ID),
      { page: 7, view: "two", bookmarks: [{ page: 3, note: "" }, { page: 9, note: "map" }] });
    assert.deepStrictEqual(await store.load("fedcba9876543210"), rs.empty());
  }
  assert.deepStrictEqual(JSON.parse(storage.getItem("leafdeck:" + ID)).bookmarks.map((m) => m.page), [3, 9]);
  assert.strictEqual(bridge.sent.length, 1);
  assert.strictEqual(bridge.sent[0][0], "saveReaderState");
  assert.strictEqual(typeof bridge.sent[0][2], "string");
});

test("the player asks once connected, and a book without an identity is kept nowhere", async () => {
  const bridge = fakeBridge({ [ID]: JSON.stringify({ page: 4, bookmarks: [{ page: 2 }] }) });
  const store = rs.createReaderState(rs.playerBackend(bridge));
  const loading = store.load(ID);
  bridge.connect();
  assert.deepStrictEqual(await loading, { page: 4, view: "", bookmarks: [{ page: 2, note: "" }] });
  for (const id of ["Title|3", "0123456789ABCDEF", "", "../x"]) {
    store.save(id, { page: 2 });
    assert.deepStrictEqual(await store.load(id), rs.empty());
  }
  assert.deepStrictEqual(bridge.sent, []);
});

test("a program that never answers gives an empty state", async () => {
  const bridge = fakeBridge();
  const store = rs.createReaderState(rs.playerBackend(bridge, 20));
  assert.deepStrictEqual(await store.load(ID), rs.empty());
});

test("the browser's place from before the bookmarks is read, then moved", async () => {
  const storage = fakeStorage({ ["leafdeck.pageview.place." + ID]: "5" });
  const store = rs.createReaderState(rs.browserBackend(storage));
  assert.deepStrictEqual(await store.load(ID), { page: 5, view: "", bookmarks: [] });
  store.save(ID, { page: 6 });
  assert.deepStrictEqual([...storage.items.keys()], ["leafdeck:" + ID]);
  assert.strictEqual((await store.load(ID)).page, 6);
});

test("damaged or refused storage gives an empty state and no error", async () => {
  const cases = [
    fakeStorage({ ["leafdeck:" + ID]: "{not json" }),
    fakeStorage({ ["leafdeck:" + ID]: "[1,2]" }),
    { getItem() { throw new Error("SecurityError"); }, setItem() { throw new Error("QuotaExceededError"); } },
    null,
  ];
  for (const storage of cases) {
    const store = rs.createReaderState(rs.browserBackend(storage));
    assert.deepStrictEqual(await store.load(ID), rs.empty());
    assert.doesNotThrow(() => store.save(ID, { page: 1 }));
  }
});

test("what is not of its type or beyond a bound is left out", () => {
  const long = "n".repeat(rs.MAX_NOTE + 20);
  const cases = [
    [null, rs.empty()],
    ["text", rs.empty()],
    [{ page: 0 }, rs.empty()],
    [{ page: 2.5 }, rs.empty()],
    [{ page: "3" }, rs.empty()],
    [{ page: 100001 }, rs.empty()],
    [{ page: 100000 }, { page: 100000, view: "", bookmarks: [] }],
    [{ view: 3 }, rs.empty()],
    [{ view: "v".repeat(rs.MAX_VIEW + 1) }, rs.empty()],
    [{ view: "grid" }, { page: 0, view: "grid", bookmarks: [] }],
    [{ bookmarks: "x" }, rs.empty()],
    [{ bookmarks: [null, 4, { page: -1 }, { note: "x" }, { page: 2, note: 7 }] },
      { page: 0, view: "", bookmarks: [{ page: 2, note: "" }] }],
    [{ bookmarks: [{ page: 2, note: "a" }, { page: 2, note: "b" }] },
      { page: 0, view: "", bookmarks: [{ page: 2, note: "a" }] }],
    [{ bookmarks: [{ page: 1, note: long }] },
      { page: 0, view: "", bookmarks: [{ page: 1, note: "n".repeat(rs.MAX_NOTE) }] }],
  ];
  for (const [input, expected] of cases) assert.deepStrictEqual(rs.normalize(input), expected, JSON.stringify(input));
  const many = Array.from({ length: rs.MAX_BOOKMARKS + 5 }, (_, i) => ({ page: i + 1 }));
  assert.strictEqual(rs.normalize({ bookmarks: many }).bookmarks.length, rs.MAX_BOOKMARKS);
});

test("a bookmark toggles on its page, and none is added beyond the bound", () => {
  let marks = [];
  marks = rs.toggleBookmark(marks, 5);
  marks = rs.toggleBookmark(marks, 2, "start");
  assert.deepStrictEqual(marks, [{ page: 2, note: "start" }, { page: 5, note: "" }]);
  assert.ok(rs.hasBookmark({ bookmarks: marks }, 5));
  marks = rs.toggleBookmark(marks, 5);
  assert.deepStrictEqual(marks, [{ page: 2, note: "start" }]);
  assert.ok(!rs.hasBookmark({ bookmarks: marks }, 5));
  const full = Array.from({ length: rs.MAX_BOOKMARKS }, (_, i) => ({ page: i + 1, note: "" }));
  assert.strictEqual(rs.toggleBookmark(full, 900), full);
  assert.strictEqual(rs.toggleBookmark(full, 1).length, rs.MAX_BOOKMARKS - 1);
});

test("changes are kept once after the last one, and at once when the page is left", () => {
  const saved = [];
  const timers = new Map();
  let next = 1;
  const fake = { set: (fn) => { timers.set(next, fn); return next++; }, clear: (id) => timers.delete(id) };
  let page = 1;
  const keeper = rs.createKeeper({ save: (id, s) => saved.push([id, s.page]) }, ID, () => ({ page }), 500, fake);
  keeper.changed();
  page = 2;
  keeper.changed();
  page = 3;
  keeper.changed();
  assert.strictEqual(timers.size, 1);
  assert.deepStrictEqual(saved, []);
  const [[id, fire]] = [...timers];
  timers.delete(id);
  fire();
  assert.deepStrictEqual(saved, [[ID, 3]]);
  page = 4;
  keeper.changed();
  keeper.flush();
  keeper.flush();
  assert.deepStrictEqual(saved, [[ID, 3], [ID, 4]]);
  assert.strictEqual(timers.size, 0);
});
