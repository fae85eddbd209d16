// The player's page view (pageview.html): the book's pages without Flash,
// with the program at the other end of the web channel. The page view
// reads the book's files through the fetch guard and asks the program for
// full screen; there is no movie to call out or to go full screen.
(function () {
  "use strict";

  const L = self.Leafdeck;
  const config = Object.assign(L.config.readPageConfig(document.documentElement.dataset, location.href),
                               { inPlayer: true });
  L.bridge.setTiming(config.timing);
  L.bridge.mark("page");
  L.channel.connectChannel(config.serial);

  L.builtins.replaceConsole(L.emulatorLog.createConsoleLog(L.bridge.report, L.bridge.mark));
  L.builtins.replaceFetch(L.fetchGuard.createFetchGuard({
    movieFolder: config.movieFolder,
    ruffleFolder: config.ruffleFolder,
    lookUp: null, // the program looks names up itself
    held: null,
    nativeFetch: L.builtins.native.fetch,
    report: L.bridge.report,
    mark: L.bridge.mark,
  }));
  L.host.publish(config);
  L.host.reportPageErrors();

  document.addEventListener("DOMContentLoaded", () => L.host.showPages(config.notice));
})();
