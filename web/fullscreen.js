// The movie's full screen is the window's. The emulator asks the page
// (requestFullscreen, exitFullscreen) and reads the answer back from
// document.fullscreenElement and a fullscreenchange event on its element.
// Here those ask the program, which toggles the window at most once per
// request and then tells the page the window's state, so the movie also
// learns when Esc or the menu changed it. In a web export the program's end
// is the page itself, which asks the browser (page-answers.js).
(function (exports) {
  "use strict";

  let movieElement = null;
  let windowFullScreen = false;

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

  // The window's state, as the program (or the browser) says it is now.
  function setWindowFullScreen(full) {
    windowFullScreen = !!full;
    if (movieElement) movieElement.dispatchEvent(new Event("fullscreenchange"));
  }

  function ask(enter) {
    self.Leafdeck.bridge.send("fullScreenRequest", !!enter);
    return Promise.resolve();
  }

  // The full-screen members of the document and its elements, as
  // builtins.replaceFullScreen takes them.
  const members = {
    element: () => (windowFullScreen ? movieElement : null),
    exit: () => ask(false),
    request: (element) => (element === movieElement ? ask(true) : Promise.reject(new TypeError("Not the movie"))),
  };

  exports.setMovieElement = setMovieElement;
  exports.movie = movie;
  exports.isFull = isFull;
  exports.setWindowFullScreen = setWindowFullScreen;
  exports.ask = ask;
  exports.members = members;
})((self.Leafdeck = self.Leafdeck || {}).fullScreen = {});
