// A web export's end of the bridge: the page answers as the player would.
// The movie's calls become "leafdeck-call" events of the window (detail:
// name, request) and fullscreen_error toggles the browser's full screen, as
// the player toggles its window; the window here is the browser's, so the
// whole page goes full screen and the movie learns of every change, Esc
// included. Log lines go to the console; a movie that fails gives way to
// the page view.
import * as bridge from "../shared/bridge.js";
import * as builtins from "../shared/builtins.js";
import * as externalCalls from "../moviehost/external-calls.js";
import { pageFullScreen as fullScreen } from "../shared/fullscreen.js";
import * as host from "../shared/host.js";

const native = builtins.native;

function browserFull() {
  return native.fullscreenElement.call(document) !== null;
}

function browserFullScreen(enter) {
  const full = browserFull();
  if (enter && !full) {
    return native.requestFullscreen.call(document.documentElement).catch((e) =>
      bridge.report("fullscreen", "the browser refused full screen: " + ((e && e.message) || e)));
  }
  if (!enter && full) return native.exitFullscreen.call(document).catch(() => {});
  return Promise.resolve();
}

// The number of the last request whose change the browser has made or
// refused: a change it reports before that is one asked for earlier.
let answered = null;

function followBrowserFullScreen() {
  document.addEventListener("fullscreenchange", () => fullScreen.setWindowFullScreen(browserFull(), answered));
}

function pageAnswers() {
  return {
    flashCall(request, name) {
      host.calls.push(name);
      window.dispatchEvent(new CustomEvent("leafdeck-call", { detail: { name: name, request: request } }));
      if (externalCalls.togglesFullScreen(name, request)) browserFullScreen(!fullScreen.isFull());
    },
    diagnostic(kind, text) { native.info("[Movie]: " + kind + ": " + text); },
    fullScreenRequest(enter, number) {
      browserFullScreen(enter).finally(() => {
        answered = number;
        fullScreen.setWindowFullScreen(browserFull(), number);
      });
    },
    contextMenu() {},
    movieEvent(kind, text) {
      if (kind === "error") host.showPages("The book's own view could not run here (" + text + "); showing its pages.");
    },
  };
}

export { followBrowserFullScreen, pageAnswers };
