// The movie's external calls: which Function arguments are a call, the
// request text built for it, and the one call the player acts on (the table
// of cases the player runs too).

import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";
import { calledName, encodeRequest, interceptCall, togglesFullScreen } from "../../../web/moviehost/external-calls.js";

const fullScreenTable = JSON.parse(fs.readFileSync(new URL("../../data/fullscreen-call-cases.json", import.meta.url), "utf8"));

test("only Ruffle's call bodies are calls, and their names are text", () => {
  const cases = [
    [["return (fullscreen_error)(...arguments);"], "fullscreen_error"],
    [["return (function(a){document.title='x'+a})(...arguments);"], "function(a){document.title='x'+a}"],
    [["return ()(...arguments);"], ""],
    [["return ()(...arguments)"], null],
    [[" return (x)(...arguments);"], null],
    [["return (x)(...arguments); "], null],
    [["return (x)(...arguments);", "y"], null],
    [["a", "return (x)(...arguments);"], null],
    [["return 1"], null],
    [[], null],
    [[{ toString: () => "return (x)(...arguments);" }], null],
  ];
  for (const [args, name] of cases) assert.strictEqual(calledName(args), name, JSON.stringify(args));
});

test("an intercepted call hands its request and name on and returns null", () => {
  const heard = [];
  const call = interceptCall(["return (fs)(...arguments);"], (request, name) => heard.push([request, name]));
  assert.strictEqual(call("a", 1), null);
  assert.deepStrictEqual(heard, [[
    "<invoke name=\"fs\" returntype=\"xml\"><arguments><string>a</string><number>1</number></arguments></invoke>",
    "fs"]]);
  assert.strictEqual(interceptCall(["return 1"], () => assert.fail("not a call")), null);
});

test("request text: every value, escaped, and always well-formed", () => {
  const cyclic = { a: 1 };
  cyclic.self = cyclic;
  let deep = "end";
  for (let i = 0; i < 70; i++) deep = [deep];
  const cases = [
    [[], ""],
    [["<&>\"'"], "<string>&lt;&amp;&gt;&quot;&apos;</string>"],
    [["a\u0000b\u0008\u000b\u000c\u001f\ufffe\uffff"], "<string>a\ufffdb\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd</string>"],
    [["\t\n\r"], "<string>\t\n\r</string>"],
    [["\ud83d\ude00 \ud83d \ude00"], "<string>\ud83d\ude00 \ufffd \ufffd</string>"],
    [[1.5, -0, NaN, Infinity], "<number>1.5</number><number>0</number><number>NaN</number><number>Infinity</number>"],
    [[true, false, undefined, null], "<true/><false/><undefined/><null/>"],
    [[() => 1, Symbol("s"), 10n], "<null/><null/><null/>"],
    [[["x", [2]]], "<array><property id=\"0\"><string>x</string></property>" +
      "<property id=\"1\"><array><property id=\"0\"><number>2</number></property></array></property></array>"],
    [[{ "a<b": "c" }], "<object><property id=\"a&lt;b\"><string>c</string></property></object>"],
    [[cyclic], "<object><property id=\"a\"><number>1</number></property><property id=\"self\"><null/></property></object>"],
  ];
  for (const [args, body] of cases) {
    assert.strictEqual(encodeRequest("n", args),
      "<invoke name=\"n\" returntype=\"xml\"><arguments>" + body + "</arguments></invoke>");
  }
  assert.strictEqual(encodeRequest("a\"<b>\u0001", []),
    "<invoke name=\"a&quot;&lt;b&gt;\ufffd\" returntype=\"xml\"><arguments></arguments></invoke>");
  // Nesting ends in null after 64 levels.
  const nested = encodeRequest("n", [deep]);
  assert.strictEqual(nested.split("<array>").length - 1, 64);
  assert.ok(nested.includes("<property id=\"0\"><null/></property>"));
  assert.ok(!nested.includes("end"));
});

test("full-screen calls as the shared table says", () => {
  assert.ok(fullScreenTable.cases.length > 0);
  for (const c of fullScreenTable.cases) {
    assert.strictEqual(encodeRequest(c.name, c.arguments), c.request, "the page builds the request: " + c.name);
    assert.strictEqual(togglesFullScreen(c.name, c.request), c.toggles, c.request);
  }
});
