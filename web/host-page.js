// The player's host page (host.html): the book's movie, with the program
// at the other end of the web channel.
(function () {
  "use strict";

  const L = self.Leafdeck;
  const config = Object.assign(L.config.readPageConfig(document.documentElement.dataset, location.href),
                               { inPlayer: true });
  L.bridge.setTiming(config.timing);
  L.bridge.mark("page");
  L.channel.connectChannel(config.serial);

  // The movie's background until its first frame shows, instead of white.
  if (config.background) document.documentElement.style.background = config.background;

  // The movie's saved data: what the program kept is in the page before the
  // movie loads, and it reads it when it asks for a shared object.
  const saved = L.savedData.createSavedData({
    save: (key, value) => L.bridge.send("saveData", key, value),
    remove: (key) => L.bridge.send("removeData", key),
  });
  L.builtins.replaceLocalStorage(saved.storage);
  const connected = new Promise((resolve) => L.bridge.whenConnected((host) => {
    saved.fill(host.savedData);
    resolve();
  }));

  L.movieStart.setUp(config, { windowMenu: true, beforeLoad: () => connected });
  L.builtins.replaceConsole(L.emulatorLog.createConsoleLog(L.bridge.report, L.bridge.mark));
  L.builtins.replaceFunction((argList) =>
    L.externalCalls.interceptCall(argList, (request, name) => L.bridge.send("flashCall", request, name)));
  L.builtins.replaceFetch(L.fetchGuard.createFetchGuard({
    movieFolder: config.movieFolder,
    ruffleFolder: config.ruffleFolder,
    lookUp: null, // the program looks names up itself
    held: L.movieStart.heldFont(),
    nativeFetch: L.builtins.native.fetch,
    report: L.bridge.report,
    mark: L.bridge.mark,
  }));
  L.builtins.replaceFullScreen(L.fullScreen.members);
  L.builtins.replaceOpen(L.links.createOpen(L.builtins.native.open, L.bridge.report, config.movieFolder));
  L.builtins.replaceKeyLocation(L.keyLocation.keyLocation);
  L.host.publish(config);
  L.host.reportPageErrors();

  document.addEventListener("DOMContentLoaded", () => {
    if (config.pagesAsked) L.host.showPages(config.notice);
    else if (config.warm) L.movieStart.startAhead();
    else L.movieStart.play(L.config.movieOfHash(location.hash), config.background);
  });
})();
