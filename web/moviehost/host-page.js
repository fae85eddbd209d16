// The player's host page (host.html): the book's movie, with the program
// at the other end of the web channel.
import * as bridge from "../shared/bridge.js";
import * as builtins from "../shared/builtins.js";
import * as channel from "../shared/channel.js";
import * as pageConfig from "../shared/page-config.js";
import * as emulatorLog from "../shared/emulator-log.js";
import * as externalCalls from "./external-calls.js";
import * as fetchGuard from "../shared/fetch-guard.js";
import { pageFullScreen as fullScreen } from "../shared/fullscreen.js";
import * as host from "../shared/host.js";
import * as keyLocation from "./key-location.js";
import * as links from "./links.js";
import * as movieStart from "./movie-start.js";
import * as savedData from "./saved-data.js";

const config = Object.assign(pageConfig.readPageConfig(document.documentElement.dataset, location.href),
                             { inPlayer: true });
bridge.setTiming(config.timing);
bridge.mark("page");
channel.connectChannel(config.serial);

// The movie's background until its first frame shows, instead of white.
if (config.background) document.documentElement.style.background = config.background;

// The movie's saved data: what the program kept is in the page before the
// movie loads, and it reads it when it asks for a shared object. A change
// is written before the movie hears back, so that a flush() whose data did
// not reach the disk answers false: it goes as a prompt, the one call of a
// page that waits for the program's answer, which the program takes and
// never shows (MovieHost.cpp). Where the engine lets no prompt through
// (while the page is left), the change goes over the channel unanswered.
// As the program's (MovieHost.cpp).
const SAVED_DATA_PROMPT = "leafdeck:saved-data";
const prompt = window.prompt.bind(window);
function change(key, value) {
  const answer = prompt(SAVED_DATA_PROMPT, JSON.stringify({ key, value }));
  if (answer === null) {
    if (value === null) bridge.send("removeData", key);
    else bridge.send("saveData", key, value);
    return true;
  }
  return answer === "saved";
}
const saved = savedData.createSavedData({
  save: (key, value) => change(key, value),
  remove: (key) => change(key, null),
});
builtins.replaceLocalStorage(saved.storage);
const connected = new Promise((resolve) => bridge.whenConnected((host) => {
  saved.fill(host.savedData);
  resolve();
}));

movieStart.setUp(config, { windowMenu: true, beforeLoad: () => connected });
builtins.replaceConsole(emulatorLog.createConsoleLog(bridge.report, bridge.mark));
builtins.replaceFunction((argList) =>
  externalCalls.interceptCall(argList, (request, name) => bridge.send("flashCall", request, name)));
builtins.replaceFetch(fetchGuard.createFetchGuard({
  movieFolder: config.movieFolder,
  ruffleFolder: config.ruffleFolder,
  lookUp: null, // the program looks names up itself
  held: movieStart.heldFont(),
  nativeFetch: builtins.native.fetch,
  report: bridge.report,
  mark: bridge.mark,
}));
builtins.replaceFullScreen(fullScreen.members);
builtins.replaceOpen(links.createOpen(builtins.native.open, bridge.report, config.movieFolder));
builtins.replaceKeyLocation(keyLocation.keyLocation);
host.publish(config);
host.reportPageErrors();

document.addEventListener("DOMContentLoaded", () => {
  if (config.pagesAsked) host.showPages(config.notice);
  else if (config.warm) movieStart.startAhead();
  else movieStart.play(pageConfig.movieOfHash(location.hash), config.background);
});
