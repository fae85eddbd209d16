import test from "node:test";
import assert from "node:assert";

import { keyLocation } from "../../../web/moviehost/key-location.js";

test("left and right modifier keys get their side back from their code", () => {
  const cases = [
    ["ShiftLeft", 0, 1], ["ShiftRight", 0, 2], ["ControlLeft", 0, 1], ["ControlRight", 0, 2],
    ["AltLeft", 0, 1], ["AltRight", 0, 2], ["MetaLeft", 0, 1], ["MetaRight", 0, 2], ["OSRight", 0, 2],
    // What the engine gives stays: the keypad, ordinary keys, a side given.
    ["Numpad1", 3, 3], ["NumpadEnter", 3, 3], ["KeyA", 0, 0], ["Enter", 0, 0], ["ArrowLeft", 0, 0],
    ["ShiftRight", 2, 2], ["", 0, 0],
  ];
  for (const [code, given, expected] of cases) assert.strictEqual(keyLocation(code, given), expected, code);
});
