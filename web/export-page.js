// The page of a web export (export.html, published as index.html): the
// book's movie, or with ?view=pages its page view, in any browser. The page
// answers as the player would (page-answers.js). Its root element says where
// the movie's folder is, which files it holds and which movie starts
// (data-movie-folder, data-file-list, data-movie).
(function () {
  "use strict";

  const L = self.Leafdeck;
  const config = Object.assign(L.config.readPageConfig(document.documentElement.dataset, location.href),
                               { inPlayer: false });
  L.bridge.setTiming(config.timing);
  L.bridge.mark("page");

  if (config.background) document.documentElement.style.background = config.background;

  // The folder's files, once the list has come.
  let folderIndex = null;
  function loadFolderFiles() {
    return L.builtins.native.fetch(new URL(config.fileList, location.href).href)
      .then((r) => { if (!r.ok) throw new Error("no list of the book's files"); return r.json(); })
      .then((names) => { folderIndex = L.nameLookup.indexNames(Array.isArray(names) ? names.map(String) : []); });
  }

  L.movieStart.setUp(config, { soundOnInput: true, beforeLoad: loadFolderFiles });
  L.builtins.replaceConsole(L.emulatorLog.createConsoleLog(L.bridge.report, L.bridge.mark));
  L.builtins.replaceFunction((argList) =>
    L.externalCalls.interceptCall(argList, (request, name) => L.bridge.send("flashCall", request, name)));
  L.builtins.replaceFetch(L.fetchGuard.createFetchGuard({
    movieFolder: config.movieFolder,
    ruffleFolder: config.ruffleFolder,
    lookUp: (encodedPath) => L.nameLookup.lookUpName(encodedPath, folderIndex),
    held: L.movieStart.heldFont(),
    nativeFetch: L.builtins.native.fetch,
    report: L.bridge.report,
    mark: L.bridge.mark,
  }));
  L.builtins.replaceFullScreen(L.fullScreen.members);
  L.builtins.replaceOpen(L.links.createOpen(L.builtins.native.open, L.bridge.report, config.movieFolder));
  L.builtins.replaceKeyLocation(L.keyLocation.keyLocation);
  L.pageAnswers.followBrowserFullScreen();
  L.bridge.connect(L.pageAnswers.pageAnswers());
  L.host.publish(config);
  L.host.reportPageErrors();

  document.addEventListener("DOMContentLoaded", () => {
    if (config.pagesAsked) L.host.showPages(config.notice);
    else if (!config.movie) L.host.showPages("This book has no movie of its own; showing its pages.");
    else L.movieStart.play(config.movie, config.background);
  });
})();
