// The movie's full screen is the window's: what the movie hears of the
// window's state while one of its requests is on its way.
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const { createFullScreen } = require("../../../web/fullscreen.js");

// A clock of the test's own: timers run only when tick() passes their time.
function fakeTimers() {
  let now = 0;
  let next = 1;
  const pending = new Map();
  return {
    setTimeout(then, ms) {
      pending.set(next, { at: now + ms, then });
      return next++;
    },
    clearTimeout(id) {
      pending.delete(id);
    },
    tick(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...pending].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        pending.delete(due[0]);
        now = due[1].at;
        due[1].then();
      }
      now = until;
    },
  };
}

function setUp() {
  const timers = fakeTimers();
  const sent = [];
  const fullScreen = createFullScreen((...args) => sent.push(args), timers);
  const movie = new EventTarget();
  const heard = [];
  movie.addEventListener("fullscreenchange", () => heard.push(fullScreen.members.element() === movie));
  fullScreen.setMovieElement(movie);
  fullScreen.setWindowFullScreen(true);
  heard.length = 0;
  return { fullScreen, heard, sent, timers };
}

test("a report made before the window answered a request does not reach the movie", () => {
  const { fullScreen, heard, sent, timers } = setUp();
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
  timers.tick(5000);
  assert.deepStrictEqual(heard, [false, false, true], "nothing more once answered");
});

test("a request the window does not follow gives the movie the window's state back", () => {
  const { fullScreen, heard, timers } = setUp();
  fullScreen.members.exit();
  fullScreen.setWindowFullScreen(true); // the window stays full screen
  timers.tick(999);
  assert.deepStrictEqual(heard, []);
  timers.tick(1);
  assert.deepStrictEqual(heard, [true]);
  assert.strictEqual(fullScreen.isFull(), true);
});

test("a request already granted is answered at once, and a new request replaces the one held", () => {
  const { fullScreen, heard, sent, timers } = setUp();
  fullScreen.members.request(fullScreen.movie());
  fullScreen.setWindowFullScreen(true);
  assert.deepStrictEqual(heard, [true]);
  fullScreen.members.exit();
  fullScreen.members.request(fullScreen.movie());
  fullScreen.setWindowFullScreen(true);
  assert.deepStrictEqual(heard, [true, true]);
  timers.tick(5000);
  assert.deepStrictEqual(heard, [true, true]);
  assert.deepStrictEqual(sent.map((s) => s[1]), [true, false, true]);
});
