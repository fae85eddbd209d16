// What the run's log gets from the page's console.

import test from "node:test";
import assert from "node:assert";
import { readConsoleCall, createConsoleLog } from "../../../web/shared/emulator-log.js";

const style = "color: red";

test("the emulator's warnings and errors, the page's own, and the renderer", () => {
  const cases = [
    ["log", "%cWARN%c src/player.rs:12%c  no such font \n", [style, style, style],
      { kind: "emulator", text: "warn: no such font" }],
    ["warn", "%cERROR%c core/avm2.rs:1%cbroken\nsecond line", [style, style, style],
      { kind: "emulator", text: "error: broken\nsecond line" }],
    ["log", "%cINFO%c src/x.rs:1%cstarted", [style, style, style], null],
    ["error", "%cDEBUG%c src/x.rs:1%cdetail", [style, style, style], null],
    ["warn", "plain warning", [1, { message: "an error's message" }, null], { kind: "emulator", text: "warn: plain warning 1 an error's message " }],
    ["error", "failed:", [new Error("boom")], { kind: "emulator", text: "error: failed: boom" }],
    ["log", "plain line", [], null],
    ["info", "Used renderer: wgpu-webgl", [], { renderer: "wgpu-webgl" }],
    ["log", "x Used renderer: canvas (fallback)", [], { renderer: "canvas" }],
    ["warn", "Used renderer: canvas", [], { kind: "emulator", text: "warn: Used renderer: canvas" }],
    ["error", { message: "not text" }, [], null],
    ["log", undefined, [], null],
  ];
  for (const [method, first, rest, said] of cases)
    assert.deepStrictEqual(readConsoleCall(method, first, rest), said, method + " " + String(first));
});

test("the renderer is reported once per change, its instance marked each time", () => {
  const heard = [];
  const seen = createConsoleLog((kind, text) => heard.push(kind + ": " + text), (step) => heard.push("mark " + step));
  seen("info", "Used renderer: wgpu-webgl", []);
  seen("info", "Used renderer: wgpu-webgl", []);
  seen("log", "plain", []);
  seen("warn", "careful", []);
  seen("info", "Used renderer: canvas", []);
  assert.deepStrictEqual(heard, ["mark instance", "renderer: wgpu-webgl", "mark instance", "emulator: warn: careful",
    "mark instance", "renderer: canvas"]);
});
