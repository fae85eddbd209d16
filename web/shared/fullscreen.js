// The movie's full screen is the window's. The emulator asks the page
// (requestFullscreen, exitFullscreen) and reads the answer back from
// document.fullscreenElement and a fullscreenchange event on its element.
// Here those ask the program, which toggles the window at most once per
// request and then tells the page the window's state, so the movie also
// learns when Esc or the menu changed it. In a web export the program's end
// is the page itself, which asks the browser (page-answers.js).
//
// The emulator takes a movie's request as granted at once. Each request
// goes out with a number, and each report of the window's state says the
// number of the last request the window had been asked when it was made: a
// report of the other state made before the window saw the request would
// turn the movie back and forth, and is held back until the window answers.
import { send } from "./bridge.js";

// send(method, ...args) goes to the program; firstNumber numbers the
// first request (each page's numbers differ from the page's before it,
// whose requests the window may still be answering).
function createFullScreen(send, firstNumber) {
  let movieElement = null;
  let windowFullScreen = false;
  let nextNumber = firstNumber;
  // The request on its way: { want, number }, until the window answers.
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

  // The window's state, as the program (or the browser) says it is now;
  // answered: the number of the last request it had been asked then. The
  // answer to a request the window did not follow gives the movie the
  // window's state back.
  function setWindowFullScreen(full, answered) {
    windowFullScreen = !!full;
    if (held && windowFullScreen !== held.want && answered !== held.number) return;
    held = null;
    tellMovie();
  }

  function ask(enter) {
    held = { want: !!enter, number: nextNumber++ };
    send("fullScreenRequest", !!enter, held.number);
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

// The page's own, asking the program through the page's bridge. Its
// numbers start where no other page's are likely to be.
const pageFullScreen = createFullScreen(send, Math.floor(Math.random() * 2 ** 40) + 1);

export { createFullScreen, pageFullScreen };
