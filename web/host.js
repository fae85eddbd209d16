// The movie host's pages: the book's movie in the Ruffle Flash emulator,
// every ExternalInterface.call of the movie handed to the program as one
// request text, and the page view (pageview.js) in place of the movie. The
// movie may read files of its own folder only, and nothing it says is ever
// run as script.
//
// Each page loads the modules it needs, one concern each, and its own short
// start script that puts them together:
//   host.html      the player's movie      host-page.js
//   pageview.html  the player's page view  pageview-page.js
//   export.html    a web export's book     export-page.js
// In the player the program answers through a Qt web channel (channel.js)
// and serves the movie's folder under /movie/; in a web export (leafdeck
// export --web) the page answers as the player would (page-answers.js).
// Each module is a classic script (they run from the program's URL scheme
// and from file: alike) that adds its part to self.Leafdeck; a module of
// pure helpers also loads in node, for its tests (tests/web/unit). Only
// builtins.js replaces browser built-ins. The player's pages get their
// scripts bundled into one (WebPages.cmake).
//
// This module is what the page view and the tests see of the host
// (window.LeafdeckHost), the switch from the movie to the page view, and
// the page's own errors, which reach the program as the movie's.
(function (exports) {
  "use strict";

  // Every external call of the movie, by name, as the page's handler got it
  // (a web export's page keeps them).
  const calls = [];
  const beforePages = [];
  let pagesShown = false;

  // then() runs when the page view takes the movie's place.
  function whenPagesShown(then) {
    beforePages.push(then);
  }

  // The page view in place of the movie, once.
  function showPages(notice) {
    if (pagesShown) return;
    pagesShown = true;
    for (const then of beforePages) then();
    const stage = document.getElementById("stage");
    if (stage) stage.hidden = true;
    if (window.LeafdeckPageView) window.LeafdeckPageView.start({ notice: notice || "" });
  }

  // config: the page's configuration (page-config.js) and inPlayer.
  function publish(config) {
    const L = self.Leafdeck;
    window.LeafdeckHost = {
      inPlayer: config.inPlayer,
      inExport: config.inExport,
      movieFolder: config.movieFolder,
      calls: calls,
      send: L.bridge.send,
      report: L.bridge.report,
      showPages: showPages,
      fullScreen: () => L.fullScreen.isFull(),
      toggleFullScreen() { L.fullScreen.ask(!L.fullScreen.isFull()); },
    };
  }

  function reportPageErrors() {
    const send = self.Leafdeck.bridge.send;
    window.addEventListener("error", (e) => send("movieEvent", "error", String(e.message)));
    window.addEventListener("unhandledrejection", (e) =>
      send("movieEvent", "error", String((e.reason && e.reason.message) || e.reason)));
  }

  exports.calls = calls;
  exports.whenPagesShown = whenPagesShown;
  exports.showPages = showPages;
  exports.publish = publish;
  exports.reportPageErrors = reportPageErrors;
})((self.Leafdeck = self.Leafdeck || {}).host = {});
