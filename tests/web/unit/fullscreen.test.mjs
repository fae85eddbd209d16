// The movie's full screen is the window's: what the movie hears of the
// window's state while one of its requests is on its way.

import test from "node:test";
import assert from "node:assert";
import { createFullScreen } from "../../../web/shared/fullscreen.js";

// A movie in a window that is full screen (or not): what it hears and what
// the page asked.
function setUp(windowFull) {
  const sent = [];
  const fullScreen = createFullScreen((...args) => sent.push(args), 41);
  const movie = new EventTarget();
  const heard = [];
  movie.addEventListener("fullscreenchange", () => heard.push(fullScreen.members.element() === movie));
  fullScreen.setMovieElement(movie);
  fullScreen.setWindowFullScreen(windowFull, null);
  heard.length = 0;
  return { fullScreen, heard, sent };
}

// Steps: ["ask", enter] is the movie's request; ["report", full, which] the
// window's state, said before it had seen any request ("none") or after
// the request of that index (0 the first).
const cases = [
  { what: "a report of the old state made before the window saw the request is held back; its answer is not",
    full: true, steps: [["ask", false], ["report", true, "none"], ["report", false, 0]], heard: [false] },
  { what: "once answered, every report counts, the same state again too",
    full: true, steps: [["ask", false], ["report", false, 0], ["report", false, 0], ["report", true, 0]],
    heard: [false, false, true] },
  { what: "a request the window does not follow: its answer gives the movie the window's state back at once",
    full: true, steps: [["ask", false], ["report", true, 0]], heard: [true] },
  { what: "the window already in the state asked for answers at once with it",
    full: true, steps: [["ask", true], ["report", true, 0]], heard: [true] },
  { what: "a report of the state asked for, made before the window saw the request, is the movie's state",
    full: false, steps: [["ask", true], ["report", true, "none"], ["report", true, 0]], heard: [true, true] },
  { what: "the answer to an earlier request is held back while a later one is on its way",
    full: true, steps: [["ask", false], ["ask", true], ["ask", false], ["report", true, 1], ["report", false, 2]],
    heard: [false] },
  { what: "normal in a full-screen window, however long the window takes, and Esc after",
    full: true, steps: [["ask", false], ["report", true, "none"], ["report", true, "none"], ["report", false, 0],
                        ["report", true, 0], ["report", false, 0]], heard: [false, true, false] },
];

for (const c of cases) {
  test(c.what, () => {
    const { fullScreen, heard, sent } = setUp(c.full);
    for (const [kind, value, which] of c.steps) {
      if (kind === "ask") {
        if (value) fullScreen.members.request(fullScreen.movie());
        else fullScreen.members.exit();
      } else {
        fullScreen.setWindowFullScreen(value, which === "none" ? null : sent[which][2]);
      }
    }
    assert.deepStrictEqual(heard, c.heard);
  });
}

test("each request goes out with a number of its own, counting on from the first", () => {
  const { fullScreen, sent } = setUp(false);
  fullScreen.members.request(fullScreen.movie());
  fullScreen.members.exit();
  fullScreen.ask(true);
  assert.deepStrictEqual(sent, [["fullScreenRequest", true, 41], ["fullScreenRequest", false, 42],
                                ["fullScreenRequest", true, 43]]);
});

test("only the movie's element may ask for full screen, and the document's element is the movie's while full", async () => {
  const { fullScreen, sent } = setUp(true);
  assert.strictEqual(fullScreen.members.element(), fullScreen.movie());
  await assert.rejects(fullScreen.members.request(new EventTarget()), TypeError);
  assert.deepStrictEqual(sent, []);
  fullScreen.setWindowFullScreen(false, null);
  assert.strictEqual(fullScreen.members.element(), null);
  assert.strictEqual(fullScreen.isFull(), false);
});
