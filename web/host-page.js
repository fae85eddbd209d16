// The player's host page (host.html): the book's movie, with the program
// at the other end of the web channel.
(function () {
  "use strict";

  const L = self.Leafdeck;
  // As the program's (MovieHost.cpp).
  const SAVED_DATA_PROMPT = "leafdeck:saved-data";
  const config = Object.assign(L.config.readPageConfig(document.documentElement.dataset, location.href),
                               { inPlayer: true });
  L.bridge.setTiming(config.timing);
  L.bridge.mark("page");
  L.channel.connectChannel();

  // The movie's background until its first frame shows, instead of white.
  if (config.background) document.documentElement.style.background = config.background;

  // The movie's saved data: what the program kept is in the page before the
  // movie loads, and it reads it when it asks for a shared object. A change
  // is written before the movie hears back, so that a flush() whose data did
  // not reach the disk answers false: it goes as a prompt, the one call of a
  // page that waits for the program's answer, which the program takes and
  // never shows (MovieHost.cpp). Where the engine lets no prompt through
  // (while the page is left), the change goes over the channel unanswered.
  const prompt = window.prompt.bind(window);
  function change(key, value) {
    const answer = prompt(SAVED_DATA_PROMPT, JSON.stringify({ key, value }));
    if (answer === null) {
      if (value === null) L.bridge.send("removeData", key);
      else L.bridge.send("saveData", key, value);
      return true;
    }
    return answer === "saved";
  }
  const saved = L.savedData.createSavedData({
    save: (key, value) => change(key, value),
    remove: (key) => change(key, null),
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
