// The movie host's pages: the book's movie in the Ruffle Flash emulator,
// every ExternalInterface.call of the movie handed to the program as one
// request text, and the page view in place of the movie. The movie may read
// files of its own folder only, and nothing it says is ever run as script.
//
// Each page has one entry module that puts the modules it needs together,
// one concern each; the build joins each entry and what it imports into the
// one script its page loads (bundle.mjs, WebPages.cmake):
//   host.html      the player's movie      moviehost/host-page.js
//   pageview.html  the player's page view  pageview/pageview-page.js
//   export.html    a web export's book     export/export-page.js
// In the player the program answers through a Qt web channel (channel.js)
// and serves the movie's folder under /movie/; in a web export (leafdeck
// export --web) the page answers as the player would (page-answers.js).
// Modules reach each other only through their imports; a module of pure
// helpers also loads in node, for its tests (tests/web/unit). Only
// builtins.js replaces browser built-ins.
//
// This module is what the page view and the tests see of the host (the
// page's host, and window.LeafdeckHost for the tests), the switch from the
// movie to the page view, and the page's own errors, which reach the
// program as the movie's.
import { send, report } from "./bridge.js";
import { pageFullScreen as fullScreen } from "./fullscreen.js";

// Every external call of the movie, by name, as the page's handler got it
// (a web export's page keeps them).
const calls = [];
const beforePages = [];
let pagesShown = false;
let startPageView = null;
let published = null;

// then() runs when the page view takes the movie's place.
function whenPagesShown(then) {
  beforePages.push(then);
}

// start({ notice }) shows the page's page view, on a page that has one.
function setPageView(start) {
  startPageView = start;
}

// The page view in place of the movie, once.
function showPages(notice) {
  if (pagesShown) return;
  pagesShown = true;
  for (const then of beforePages) then();
  const stage = document.getElementById("stage");
  if (stage) stage.hidden = true;
  if (startPageView) startPageView({ notice: notice || "" });
}

// config: the page's configuration (page-config.js) and inPlayer.
function publish(config) {
  published = {
    inPlayer: config.inPlayer,
    inExport: config.inExport,
    movieFolder: config.movieFolder,
    calls: calls,
    send: send,
    report: report,
    showPages: showPages,
    fullScreen: () => fullScreen.isFull(),
    toggleFullScreen() { fullScreen.ask(!fullScreen.isFull()); },
  };
  window.LeafdeckHost = published;
}

// What publish() gave, or null before it.
function pageHost() {
  return published;
}

function reportPageErrors() {
  window.addEventListener("error", (e) => send("movieEvent", "error", String(e.message)));
  window.addEventListener("unhandledrejection", (e) =>
    send("movieEvent", "error", String((e.reason && e.reason.message) || e.reason)));
}

export { calls, whenPagesShown, setPageView, showPages, publish, pageHost, reportPageErrors };
