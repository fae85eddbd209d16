// The page view's rules, apart from its page (pageview.js): which links
// open, the form and size of the book in the view, which pages a spread
// shows, what a search finds on a page, and the book's pages numbered
// through all its chapters: the table of contents, the page in the address
// (?page=N) and the page to resume at. Pages are 0-based here unless named
// "number" (1-based, as the reader sees them).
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

  // A page number as the reader gives it ("7", " 7 "), 0-based; out of the
  // book it is the nearest page; null for what is no number.
  function pageFromNumber(text, pageCount) {
    const trimmed = String(text == null ? "" : text).trim();
    if (!pageCount || !/^[0-9]{1,9}$/.test(trimmed)) return null;
    return Math.max(0, Math.min(Number(trimmed), pageCount) - 1);
  }

  // The page an address names (?page=N), 0-based, or null.
  function pageFromAddress(href, pageCount) {
    let value;
    try {
      value = new URL(href).searchParams.get("page");
    } catch (e) {
      return null;
    }
    return value === null ? null : pageFromNumber(value, pageCount);
  }

  // The address with ?page=number, the rest of it as it was.
  function addressForPage(href, number) {
    const url = new URL(href);
    url.searchParams.set("page", String(number));
    return url.href;
  }

  // The chapter (0-based) that holds page, from the description's chapters;
  // 0 for a book without them.
  function chapterOf(page, chapters) {
    let found = 0;
    (chapters || []).forEach((c, i) => {
      if (c.pageCount > 0 && page + 1 >= c.firstPage) found = i;
    });
    return found;
  }

  // The table of contents: each chapter with pages (when there are several)
  // followed by its bookmarks in page order; { kind, title, number }.
  function tableOfContents(book) {
    const count = (book.pages || []).length;
    const marks = (book.bookmarks || [])
      .filter((m) => Number.isInteger(m.page) && m.page >= 1 && m.page <= count)
      .map((m, i) => ({ mark: m, i: i }))
      .sort((a, b) => a.mark.page - b.mark.page || a.i - b.i)
      .map((x) => x.mark);
    const chapters = (book.chapters || []).map((c, i) => ({ c: c, i: i })).filter((x) => x.c.pageCount > 0);
    const entries = [];
    const markEntry = (m) => ({ kind: "bookmark", title: m.title || "Page " + m.page, number: m.page, color: m.color });
    if (chapters.length < 2) return marks.map(markEntry);
    for (const { c, i } of chapters) {
      const last = c.firstPage + c.pageCount - 1;
      entries.push({ kind: "chapter", title: "Chapter " + (i + 1), number: c.firstPage, last: last });
      for (const m of marks) if (m.page >= c.firstPage && m.page <= last) entries.push(markEntry(m));
    }
    return entries;
  }

  // The name this reader's state of this book is kept by (reader-state.js):
  // its identity, else (a book described before it had one) its title and
  // page count.
  function resumeKey(book) {
    return book.identity || (book.title || "") + "|" + (book.pages || []).length;
  }

  // The page to open at, 0-based: the address's, else where the reader
  // stopped (a stored page number), else the book's start page.
  function openingPage(href, stored, book) {
    const count = (book.pages || []).length;
    const named = pageFromAddress(href, count);
    if (named !== null) return named;
    const resumed = pageFromNumber(stored, count);
    if (resumed !== null) return resumed;
    return Math.max(0, Math.min((book.startPage || 1) - 1, count - 1));
  }

  exports.pageFromNumber = pageFromNumber;
  exports.pageFromAddress = pageFromAddress;
  exports.addressForPage = addressForPage;
  exports.chapterOf = chapterOf;
  exports.tableOfContents = tableOfContents;
  exports.resumeKey = resumeKey;
  exports.openingPage = openingPage;
  exports.isWebAddress = isWebAddress;
  exports.fileUrl = fileUrl;
  exports.bookSize = bookSize;
  exports.pagesInView = pagesInView;
  exports.fold = fold;
  exports.findOnPage = findOnPage;
})(typeof module === "object" ? module.exports : ((self.Leafdeck = self.Leafdeck || {}).pageviewRules = {}));
