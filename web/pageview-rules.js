// The page view's rules, apart from its page (pageview.js): which links
// open, the form and size of the book in the view, which pages a spread
// shows, and what a search finds on a page.
(function (exports) {
  "use strict";

  // Web and mail addresses only; every other link of a page goes nowhere.
  function isWebAddress(text) {
    try {
      return ["http:", "https:", "mailto:"].includes(new URL(text).protocol);
    } catch (e) {
      return false;
    }
  }

  // The address of a file of the book's folder (folder ends in "/"), each
  // of its names encoded; "" for no file.
  function fileUrl(name, folder) {
    return name ? new URL(name.split("/").map(encodeURIComponent).join("/"), folder).href : "";
  }

  // Two pages side by side when the view is wider than tall, one otherwise,
  // as large as the view holds at the pages' ratio (width / height); null
  // when the view is too small or the book has no page.
  function bookSize(width, height, ratio, pageCount) {
    if (width < 10 || height < 10 || !pageCount) return null;
    const landscape = width > height;
    const across = landscape ? 2 : 1;
    let pw = Math.floor(width / across), ph = Math.floor(pw / ratio);
    if (ph > height) { ph = height; pw = Math.floor(ph * ratio); }
    return { landscape: landscape, across: across, pageWidth: pw, pageHeight: ph };
  }

  // The pages in view when page (0-based) is the current one. With the
  // cover alone, spreads are 1-2, 3-4, ... (0-based).
  function pagesInView(page, landscape, pageCount) {
    if (!landscape) return [page];
    if (page === 0) return [0];
    const left = page % 2 === 1 ? page : page - 1;
    return [left, left + 1].filter((p) => p < pageCount);
  }

  // Lower case without accents, so "Eiche" finds "eiche" and "ginkgo" "Ginkgó".
  function fold(text) {
    return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
  }

  // How often a page's text holds wanted (folded), with an excerpt around
  // the first place; null when it does not.
  function findOnPage(text, wanted) {
    const folded = fold(text);
    const at = folded.indexOf(wanted);
    if (at < 0) return null;
    let count = 0;
    for (let k = at; k >= 0; k = folded.indexOf(wanted, k + wanted.length)) count++;
    const from = Math.max(0, at - 30);
    const excerpt = (from > 0 ? "\u2026" : "") + text.slice(from, at + wanted.length + 40).replace(/\s+/g, " ");
    return { count: count, excerpt: excerpt };
  }

  exports.isWebAddress = isWebAddress;
  exports.fileUrl = fileUrl;
  exports.bookSize = bookSize;
  exports.pagesInView = pagesInView;
  exports.fold = fold;
  exports.findOnPage = findOnPage;
})(typeof module === "object" ? module.exports : ((self.Leafdeck = self.Leafdeck || {}).pageviewRules = {}));
