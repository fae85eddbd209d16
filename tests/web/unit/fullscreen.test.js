// The movie's full screen is the window's: what the movie hears of the
// window's state while one of its requests is on its way.
"use strict";

const test = require("node:test");
const assert = require("node:assert");

function setUp(t) {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const sent = [];
  globalThis.self = globalThis;
  self.Leafdeck = { bridge: { send: (...args) => sent.push(args) } };
  delete require.cache[require.resolve("../../../web/fullscreen.js")];
  require("../../../web/fullscreen.js");
  const fullScreen = self.Leafdeck.fullScreen;
  const movie = new EventTarget();
  const heard = [];
  movie.addEventListener("fullscreenchange", () => heard.push(fullScreen.members.element() === movie));
  fullScreen.setMovieElement(movie);
  fullScreen.setWindowFullScreen(true);
  heard.length = 0;
  return { fullScreen, heard, sent, t };
}

test("a report made before the window answered a request does not reach the movie", (t) => {
  const { fullScreen, heard, sent } = setUp(t);
  fullScreen.members.exit();
  assert.deepStrictEqual(sent, [["fullScreenRequest", false]]);
  fullScreen.setWindowFullScreen(true); // on its way before the request
  assert.deepStrictEqual(heard, []);
  fullScreen.setWindowFullScreen(false); // the answer
  assert.deepStrictEqual(heard, [false]);
  // From then on every report counts, the same state again too.
  fullScreen.setWindowFullScreen(false);
  fullScreen.setWindowFullScreen(true);
  assert.deepStrictEqual(heard, [false, false, true]);
  t.mock.timers.tick(5000);
  assert.deepStrictEqual(heard, [false, false, true], "nothing more once answered");
});

test("a request the window does not follow gives the movie the window's state back", (t) => {
  const { fullScreen, heard } = setUp(t);
  fullScreen.members.exit();
  fullScreen.setWindowFullScreen(true); // the window stays full screen
  t.mock.timers.tick(999);
  assert.deepStrictEqual(heard, []);
  t.mock.timers.tick(1);
  assert.deepStrictEqual(heard, [true]);
  assert.strictEqual(fullScreen.isFull(), true);
});

test("a request already granted is answered at once, and a new request replaces the one held", (t) => {
  const { fullScreen, heard, sent } = setUp(t);
  fullScreen.members.request(fullScreen.movie());
  fullScreen.setWindowFullScreen(true);
  assert.deepStrictEqual(heard, [true]);
  fullScreen.members.exit();
  fullScreen.members.request(fullScreen.movie());
  fullScreen.setWindowFullScreen(true);
  assert.deepStrictEqual(heard, [true, true]);
  t.mock.timers.tick(5000);
  assert.deepStrictEqual(heard, [true, true]);
  assert.deepStrictEqual(sent.map((s) => s[1]), [true, false, true]);
});
