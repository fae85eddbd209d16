// The movie's links (getURL, navigateToURL), which the emulator opens with
// window.open (builtins.js hands it here). Only web pages (http, https) and
// mail (mailto) go on, to the program, which opens them only in answer to
// a click or key of the reader (LinkRefusal in src/app/MovieRequests.cpp;
// in a web export the browser's pop-up rules do that). Anything else
// (javascript:, file:, the page's own scheme, unknown schemes) is refused
// and reported. The player and this page run tests/data/link-cases.json.
// "web", "mail" or "refused", by the scheme of href (an absolute address).
function linkKind(href) {
  const colon = String(href).indexOf(":");
  if (colon < 0) return "refused";
  const scheme = String(href).slice(0, colon).toLowerCase();
  if (scheme === "http" || scheme === "https") return "web";
  if (scheme === "mailto") return "mail";
  return "refused";
}

// The page's window.open: nativeOpen(href, target) for web and mail
// links, report(kind, text) for the others, which get null.
function createOpen(nativeOpen, report, base) {
  return function (url, target, features) {
    let href;
    try {
      href = new URL(String(url), base).href;
    } catch (e) {
      href = String(url);
    }
    if (linkKind(href) === "refused") {
      report("link", href + ": refused, not a web or mail link");
      return null;
    }
    return nativeOpen(href, target === undefined ? "_blank" : target, features);
  };
}

export { linkKind, createOpen };
