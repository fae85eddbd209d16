// The bridge to the program: what the page says before the program's end
// is there waits, in order; log lines are one line.

import test from "node:test";
import assert from "node:assert";
import * as bridge from "../../../web/shared/bridge.js";

test("messages wait for the program's end, in order, then go straight to it", () => {
  const heard = [];
  const end = {
    diagnostic: (kind, text) => heard.push(["diagnostic", kind, text]),
    flashCall: (request, name) => heard.push(["flashCall", request, name]),
  };
  bridge.setTiming(false);
  bridge.mark("page"); // no timing asked: nothing
  bridge.report("emulator", "  two\n  lines\t ");
  bridge.send("flashCall", "<invoke/>", "n");
  const ready = [];
  bridge.whenConnected((e) => ready.push(e === end && heard.length));
  assert.deepStrictEqual(heard, []);
  bridge.connect(end);
  assert.deepStrictEqual(ready, [2]); // after what waited
  bridge.whenConnected((e) => ready.push(e === end));
  assert.deepStrictEqual(ready, [2, true]);
  bridge.setTiming(true);
  bridge.mark("frame");
  assert.deepStrictEqual(heard.slice(0, 2), [["diagnostic", "emulator", "two lines"], ["flashCall", "<invoke/>", "n"]]);
  assert.match(heard[2][2], /^frame \d{13}$/);
  assert.deepStrictEqual(heard[2].slice(0, 2), ["diagnostic", "timing"]);
});

test("a log line is one line of at most 1000 characters", () => {
  assert.strictEqual(bridge.oneLine(" a \r\n b\u00a0c "), "a b c");
  assert.strictEqual(bridge.oneLine("x".repeat(1500)).length, 1000);
  assert.strictEqual(bridge.oneLine(42), "42");
  assert.strictEqual(bridge.oneLine(undefined), "undefined");
});
