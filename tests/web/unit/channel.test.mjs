// The player's web channel: a page takes only the answers to its own calls.

import test from "node:test";
import assert from "node:assert";
import { markedTransport } from "../../../web/shared/channel.js";

// The page's transport as the engine gives it: what went out, and a way to
// hand the page a message.
function fakeTransport() {
  const sent = [];
  return { sent: sent, send: (text) => sent.push(JSON.parse(text)), onmessage: null };
}

// A page on the transport: what its channel sent and received.
function page(transport, serial) {
  const channel = markedTransport(transport, serial);
  const received = [];
  channel.onmessage = (event) => received.push(event.data);
  return { channel, received };
}

test("a page's calls go out marked with its serial, other messages as they are", () => {
  const transport = fakeTransport();
  const { channel } = page(transport, 3);
  channel.send(JSON.stringify({ type: 3, id: 0 }));
  channel.send(JSON.stringify({ type: 6, object: "host", method: 2, args: ["x"], id: 7 }));
  channel.send(JSON.stringify({ type: 4 }));
  assert.deepStrictEqual(transport.sent, [
    { type: 3, id: 4 * 2 ** 32 },
    { type: 6, object: "host", method: 2, args: ["x"], id: 4 * 2 ** 32 + 7 },
    { type: 4 },
  ]);
});

test("of the answers on the transport, a page takes its own only, by its own numbers", () => {
  const transport = fakeTransport();
  const before = page(transport, 3);
  before.channel.send(JSON.stringify({ type: 6, id: 5 }));
  const answerToBefore = transport.sent[0].id;
  // The next page takes the transport over.
  const next = page(transport, 4);
  next.channel.send(JSON.stringify({ type: 6, id: 5 }));
  const answerToNext = transport.sent[1].id;
  const cases = [
    { what: "the page before's answer", id: answerToBefore, taken: false },
    { what: "an answer without a mark", id: 5, taken: false },
    { what: "an answer of a page far back", id: 2 ** 32 + 5, taken: false },
    { what: "past the page's range", id: 6 * 2 ** 32, taken: false },
    { what: "not a number", id: "5", taken: false },
    { what: "its own answer", id: answerToNext, taken: true },
  ];
  for (const c of cases) {
    next.received.length = 0;
    transport.onmessage({ data: JSON.stringify({ type: 10, id: c.id, data: "answer" }) });
    assert.deepStrictEqual(next.received, c.taken ? [{ type: 10, id: 5, data: "answer" }] : [], c.what);
  }
  assert.deepStrictEqual(before.received, [], "the page before hears nothing once replaced");
});

test("signals and property updates reach the page whatever page they were meant for", () => {
  const transport = fakeTransport();
  const { received } = page(transport, 9);
  const messages = [
    { type: 1, object: "host", signal: 5, args: [] },
    { type: 2, data: [{ object: "host", signals: { 5: [] }, properties: { 1: true } }] },
  ];
  for (const m of messages) transport.onmessage({ data: JSON.stringify(m) });
  assert.deepStrictEqual(received, messages);
});

test("serials wrap around within the range the numbers can carry exactly", () => {
  for (const serial of [0, 1, 2 ** 20 - 1, 2 ** 20, 2 ** 31]) {
    const transport = fakeTransport();
    const { channel, received } = page(transport, serial);
    channel.send(JSON.stringify({ type: 6, id: 2 ** 32 - 1 }));
    const id = transport.sent[0].id;
    assert.ok(Number.isSafeInteger(id), String(serial));
    transport.onmessage({ data: JSON.stringify({ type: 10, id: id, data: 1 }) });
    assert.deepStrictEqual(received, [{ type: 10, id: 2 ** 32 - 1, data: 1 }], String(serial));
  }
});
