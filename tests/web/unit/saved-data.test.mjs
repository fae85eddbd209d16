// The player's stand-in for local storage: keys saved with the local path
// "/" reach the program, others stay in the page; the emulator's property
// access works as on the browser's storage; the limit fails a write as a
// full storage does.

import test from "node:test";
import assert from "node:assert";
import * as savedData from "../../../web/moviehost/saved-data.js";

function withProgram(limit) {
  const heard = [];
  const made = savedData.createSavedData({
    save: (key, value) => heard.push(["save", key, value]),
    remove: (key) => heard.push(["remove", key]),
  }, limit);
  return Object.assign(made, { heard });
}

test("only keys whose local path was / outlive the run", () => {
  const cases = [
    ["player//probe", true],           // getLocal("probe", "/")
    ["player//#work/notes", true],     // a name with a slash, under "/"
    ["player/movie/book.swf/probe", false], // the movie's own path
    ["player/movie/probe", false],     // getLocal("probe", "/movie")
    ["localhost//probe", true],
    ["probe", false],
    ["/probe", false],
  ];
  for (const [key, persists] of cases) assert.strictEqual(savedData.persistsAcrossRuns(key), persists, key);
});

test("the emulator's property access reads, writes and deletes items, and the program hears the lasting ones", () => {
  const s = withProgram();
  s.fill({ "player//kept": "AAA", "player/movie/book.swf/old": "not taken", "player//n": 5 });
  const storage = s.storage;
  assert.strictEqual(storage["player//kept"], "AAA");
  assert.strictEqual(storage["player/movie/book.swf/old"], undefined);
  assert.strictEqual(storage.getItem("player//n"), null); // not a string: not taken
  storage["player//probe"] = "BBB";
  storage["player/movie/book.swf/run"] = "CCC";
  storage.setItem("player//probe", "BBB"); // unchanged: not sent again
  assert.strictEqual(storage.getItem("player/movie/book.swf/run"), "CCC");
  assert.strictEqual(storage.length, 3);
  assert.deepStrictEqual(Object.keys(storage).sort(),
                         ["player//kept", "player//probe", "player/movie/book.swf/run"]);
  assert.ok("player//kept" in storage);
  delete storage["player//kept"];
  storage.removeItem("player/movie/book.swf/run");
  storage.removeItem("player//never");
  assert.strictEqual(storage.getItem("player//kept"), null);
  assert.deepStrictEqual(s.heard, [["save", "player//probe", "BBB"], ["remove", "player//kept"]]);
  storage.clear();
  assert.strictEqual(storage.length, 0);
  assert.deepStrictEqual(s.heard.at(-1), ["remove", "player//probe"]);
});

test("a write beyond the limit fails and changes nothing", () => {
  const s = withProgram(20);
  s.storage.setItem("player//a", "12345"); // 9 + 5 bytes
  assert.throws(() => s.storage.setItem("player//b", "123"), (e) => e.name === "QuotaExceededError");
  assert.throws(() => { s.storage["player//a"] = "123456789012"; }, (e) => e.name === "QuotaExceededError");
  assert.strictEqual(s.storage.getItem("player//b"), null);
  assert.strictEqual(s.storage.getItem("player//a"), "12345");
  // Bytes as UTF-8: "é" is two.
  assert.strictEqual(savedData.utf8Size("é€😀"), 2 + 3 + 4);
  s.storage.setItem("player//a", "1234567890"); // replacing counts the new value only: 19
  s.storage.removeItem("player//a");
  s.storage.setItem("player//b", "éé"); // 9 + 4
  assert.throws(() => s.storage.setItem("player//c", "1234"), (e) => e.name === "QuotaExceededError");
  assert.deepStrictEqual(s.heard, [["save", "player//a", "12345"], ["save", "player//a", "1234567890"],
                                   ["remove", "player//a"], ["save", "player//b", "éé"]]);
});

test("a save the program could not write fails and the page keeps what the file holds", () => {
  const heard = [];
  let writes = true;
  const s = savedData.createSavedData({
    save: (key, value) => {
      heard.push(["save", key, value]);
      return writes;
    },
    remove: (key) => heard.push(["remove", key]),
  }, 45);
  s.storage.setItem("player//a", "old");
  writes = false;
  const notWritten = (e) => e instanceof Error && e.message === "the saved data \"player//a\" could not be written to the disk";
  assert.throws(() => s.storage.setItem("player//a", "new"), notWritten);
  assert.throws(() => { s.storage["player//b"] = "x"; }, (e) => /"player\/\/b" could not be written/.test(e.message));
  assert.strictEqual(s.storage.getItem("player//a"), "old");
  assert.strictEqual(s.storage.getItem("player//b"), null);
  assert.strictEqual(s.storage.length, 1);
  // A key that lives as long as the page never asks the program; the failed
  // saves took no room (12 + 29 of 45 bytes).
  s.storage.setItem("player/movie/book.swf/run", "kept");
  assert.strictEqual(s.storage.getItem("player/movie/book.swf/run"), "kept");
  writes = true;
  s.storage.setItem("player//a", "ab");
  assert.throws(() => s.storage.setItem("player//c", "1"), (e) => e.name === "QuotaExceededError");
  assert.deepStrictEqual(heard, [["save", "player//a", "old"], ["save", "player//a", "new"],
                                 ["save", "player//b", "x"], ["save", "player//a", "ab"]]);
});
