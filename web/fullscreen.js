// The movie's full screen is the window's. The emulator asks the page
// (requestFullscreen, exitFullscreen) and reads the answer back from
// document.fullscreenElement and a fullscreenchange event on its element.
// Here those ask the program, which toggles the window at most once per
// request and then tells the page the window's state, so the movie also
// learns when Esc or the menu changed it. In a web export the program's end
// is the page itself, which asks the browser (page-answers.js).
(function (exports) {
  "use strict";

  const HOLD_MS = 1000;

  // send(method, ...args) goes to the program; timers has setTimeout and
  // clearTimeout (the page's own, or a test's clock).
  function createFullScreen(send, timers) {
    let movieElement = null;
    let windowFullScreen = false;
    // A request on its way: reports of the other state were made before the
    // window answered it, and are held until the answer or the time is up.
    let held = null;

    // The element of the movie's player, or null.
    function setMovieElement(element) {
      movieElement = element;
    }

    function movie() {
      return movieElement;
    }

    function isFull() {
      return windowFullScreen;
    }

    function tellMovie() {
      if (movieElement) movieElement.dispatchEvent(new Event("fullscreenchange"));
    }

    function release() {
      if (!held) return;
      timers.clearTimeout(held.timer);
      held = null;
    }

    // The window's state, as the program (or the browser) says it is now.
    // The emulator takes a movie's request as granted at once; a report of
    // the old state that was on its way would turn the movie back and forth.
    function setWindowFullScreen(full) {
      windowFullScreen = !!full;
      if (held && windowFullScreen !== held.want) return;
      release();
      tellMovie();
    }

    function ask(enter) {
      release();
      // A request the window does not follow: the movie gets its state back.
      held = { want: !!enter, timer: timers.setTimeout(() => { held = null; tellMovie(); }, HOLD_MS) };
      send("fullScreenRequest", !!enter);
      return Promise.resolve();
    }

    // The full-screen members of the document and its elements, as
    // builtins.replaceFullScreen takes them.
    const members = {
      element: () => (windowFullScreen ? movieElement : null),
      exit: () => ask(false),
      request: (element) => (element === movieElement ? ask(true) : Promise.reject(new TypeError("Not the movie"))),
    };

    return { setMovieElement, movie, isFull, setWindowFullScreen, ask, members };
  }

  exports.createFullScreen = createFullScreen;
  // The page's own, asking the program through the page's bridge.
  if (typeof module !== "object") {
    Object.assign(exports, createFullScreen((...args) => self.Leafdeck.bridge.send(...args), {
      setTimeout: (then, ms) => setTimeout(then, ms),
      clearTimeout: (timer) => clearTimeout(timer),
    }));
  }
})(typeof module === "object" ? module.exports : ((self.Leafdeck = self.Leafdeck || {}).fullScreen = {}));
