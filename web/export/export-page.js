// The page of a web export (export.html, published as index.html): the
// book's movie, or with ?view=pages its page view, in any browser. The page
// answers as the player would (page-answers.js). Its root element says where
// the movie's folder is, which files it holds and which movie starts
// (data-movie-folder, data-file-list, data-movie).
import * as bridge from "../shared/bridge.js";
import * as builtins from "../shared/builtins.js";
import * as pageConfig from "../shared/page-config.js";
import * as emulatorLog from "../shared/emulator-log.js";
import * as externalCalls from "../moviehost/external-calls.js";
import * as fetchGuard from "../shared/fetch-guard.js";
import { pageFullScreen as fullScreen } from "../shared/fullscreen.js";
import * as host from "../shared/host.js";
import { pageView } from "../pageview/pageview.js";
import * as keyLocation from "../moviehost/key-location.js";
import * as links from "../moviehost/links.js";
import * as movieStart from "../moviehost/movie-start.js";
import * as nameLookup from "./name-lookup.js";
import * as pageAnswers from "./page-answers.js";

const config = Object.assign(pageConfig.readPageConfig(document.documentElement.dataset, location.href),
                             { inPlayer: false });
bridge.setTiming(config.timing);
bridge.mark("page");

if (config.background) document.documentElement.style.background = config.background;

// The folder's files, once the list has come.
let folderIndex = null;
function loadFolderFiles() {
  return builtins.native.fetch(new URL(config.fileList, location.href).href)
    .then((r) => { if (!r.ok) throw new Error("no list of the book's files"); return r.json(); })
    .then((names) => { folderIndex = nameLookup.indexNames(Array.isArray(names) ? names.map(String) : []); });
}

movieStart.setUp(config, { soundOnInput: true, beforeLoad: loadFolderFiles });
builtins.replaceConsole(emulatorLog.createConsoleLog(bridge.report, bridge.mark));
builtins.replaceFunction((argList) =>
  externalCalls.interceptCall(argList, (request, name) => bridge.send("flashCall", request, name)));
builtins.replaceFetch(fetchGuard.createFetchGuard({
  movieFolder: config.movieFolder,
  ruffleFolder: config.ruffleFolder,
  lookUp: (encodedPath) => nameLookup.lookUpName(encodedPath, folderIndex),
  held: movieStart.heldFont(),
  nativeFetch: builtins.native.fetch,
  report: bridge.report,
  mark: bridge.mark,
}));
builtins.replaceFullScreen(fullScreen.members);
builtins.replaceOpen(links.createOpen(builtins.native.open, bridge.report, config.movieFolder));
builtins.replaceKeyLocation(keyLocation.keyLocation);
pageAnswers.followBrowserFullScreen();
bridge.connect(pageAnswers.pageAnswers());
host.publish(config);
host.setPageView(pageView.start);
// The tests' handle on the page view.
window.LeafdeckPageView = pageView;
host.reportPageErrors();

// Opened from disk, the browser reads none of the movie's files: the pages
// show, and one line says how to see the movie.
const NEEDS_SERVER = "The book's own view needs a web server: in this folder run python3 -m http.server " +
  "and open http://localhost:8000/";

document.addEventListener("DOMContentLoaded", () => {
  // The link to the pages keeps the page the address names.
  const toPages = document.getElementById("to-pages");
  const named = new URL(location.href).searchParams.get("page");
  if (toPages && named !== null) toPages.href = "?view=pages&page=" + encodeURIComponent(named);
  if (config.pagesAsked) host.showPages(config.notice);
  else if (config.fromDisk && config.movie) host.showPages(NEEDS_SERVER);
  else if (!config.movie) host.showPages("This book has no movie of its own; showing its pages.");
  else movieStart.play(config.movie, config.background);
});
