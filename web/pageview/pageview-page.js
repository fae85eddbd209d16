// The player's page view (pageview.html): the book's pages without Flash,
// with the program at the other end of the web channel. The page view
// reads the book's files through the fetch guard and asks the program for
// full screen; there is no movie to call out or to go full screen.
import * as bridge from "../shared/bridge.js";
import * as builtins from "../shared/builtins.js";
import * as channel from "../shared/channel.js";
import * as pageConfig from "../shared/page-config.js";
import * as emulatorLog from "../shared/emulator-log.js";
import * as fetchGuard from "../shared/fetch-guard.js";
import * as host from "../shared/host.js";
import { pageView } from "./pageview.js";

const config = Object.assign(pageConfig.readPageConfig(document.documentElement.dataset, location.href),
                             { inPlayer: true });
bridge.setTiming(config.timing);
bridge.mark("page");
channel.connectChannel(config.serial);

builtins.replaceConsole(emulatorLog.createConsoleLog(bridge.report, bridge.mark));
builtins.replaceFetch(fetchGuard.createFetchGuard({
  movieFolder: config.movieFolder,
  ruffleFolder: config.ruffleFolder,
  lookUp: null, // the program looks names up itself
  held: null,
  nativeFetch: builtins.native.fetch,
  report: bridge.report,
  mark: bridge.mark,
}));
host.publish(config);
host.setPageView(pageView.start);
// The tests' handle on the page view.
window.LeafdeckPageView = pageView;
host.reportPageErrors();

document.addEventListener("DOMContentLoaded", () => host.showPages(config.notice));
