// The page view's rules, apart from its page (pageview.js): which links
// open, the form and size of the book in the view, which pages a spread
// shows, the views, zoom, keys and reading way, and the book's pages
// numbered through all its chapters: the table of contents, the page in the address
// (?page=N) and the page to resume at. Pages are 0-based here unless named
// "number" (1-based, as the reader sees them).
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

// A page number as the reader gives it ("7", " 7 "), 0-based; out of the
// book it is the nearest page; null for what is no number.
function pageFromNumber(text, pageCount) {
  const trimmed = String(text == null ? "" : text).trim();
  if (!pageCount || !/^[0-9]{1,9}$/.test(trimmed)) return null;
  return Math.max(0, Math.min(Number(trimmed), pageCount) - 1);
}

// The page an address names (?page=N, or ?page=LABEL where labels, the
// book's pages' labels of pageview-labels.js, are given), 0-based, or null.
function pageFromAddress(href, pageCount, labels) {
  let value;
  try {
    value = new URL(href).searchParams.get("page");
  } catch (e) {
    return null;
  }
  if (value === null) return null;
  return labels ? labels.find(value) : pageFromNumber(value, pageCount);
}

// The address with ?page=value (a number or a label), the rest of it as it
// was; with value null, naming no page.
function addressForPage(href, value) {
  const url = new URL(href);
  if (value === null || value === undefined) url.searchParams.delete("page");
  else url.searchParams.set("page", String(value));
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

// The book's own contents as the description gives them (a tree of
// { title, page, items }), kept to entries of a title and a page of the
// book; [] for none.
function contentsTree(contents, pageCount) {
  if (!Array.isArray(contents)) return [];
  const out = [];
  for (const entry of contents) {
    if (!entry || typeof entry !== "object") continue;
    const items = contentsTree(entry.items, pageCount);
    if (typeof entry.title === "string" && entry.title && Number.isInteger(entry.page) && entry.page >= 1 &&
        entry.page <= pageCount) {
      out.push({ title: entry.title, page: entry.page, items: items });
    } else {
      out.push(...items);
    }
  }
  return out;
}

// The name this reader's state of this book is kept by (reader-state.js):
// its identity, else (a book described before it had one) its title and
// page count.
function resumeKey(book) {
  return book.identity || (book.title || "") + "|" + (book.pages || []).length;
}

// The page to open at, 0-based: the address's (a label first, where the
// book's labels are given), else where the reader stopped (a stored page
// number, never a label), else the book's start page.
function openingPage(href, stored, book, labels) {
  const count = (book.pages || []).length;
  const named = pageFromAddress(href, count, labels);
  if (named !== null) return named;
  const resumed = pageFromNumber(stored, count);
  if (resumed !== null) return resumed;
  return Math.max(0, Math.min((book.startPage || 1) - 1, count - 1));
}

// ---- The reader: views, right-to-left order, zoom, keys ---------------------

// The book's size for the chosen view: "two" is a spread when the view is
// wider than tall (one page otherwise), "one" always one page.
function bookSizeFor(view, width, height, ratio, pageCount) {
  if (view !== "one") return bookSize(width, height, ratio, pageCount);
  if (width < 10 || height < 10 || !pageCount) return null;
  let pw = Math.floor(width), ph = Math.floor(pw / ratio);
  if (ph > height) { ph = height; pw = Math.floor(ph * ratio); }
  return { landscape: false, across: 1, pageWidth: pw, pageHeight: ph };
}

// The page-flip library turns left to right only: a right-to-left book
// is given to it backwards, with a blank page first when the count is odd,
// so that its spreads (cover alone, then pairs) are the book's.
function libraryOrder(pageCount, rightToLeft) {
  if (!rightToLeft) return { size: pageCount, pad: false, toLibrary: (p) => p, toBook: (j) => j };
  const pad = pageCount % 2 === 1;
  const size = pageCount + (pad ? 1 : 0);
  return {
    size: size, pad: pad,
    toLibrary: (p) => size - 1 - p,
    toBook: (j) => Math.max(0, Math.min(size - 1 - j, pageCount - 1)),
  };
}

// Where each page in view stands in a spread: "left", "right", or "alone"
// in one-page view. The cover stands where the book opens (right for a
// left-to-right book, left for a right-to-left one), a last page alone
// opposite it.
function sides(inView, landscape, rightToLeft) {
  if (!landscape) return inView.map(() => "alone");
  const [first, second] = rightToLeft ? ["right", "left"] : ["left", "right"];
  if (inView.length === 2) return [first, second];
  return inView[0] === 0 ? [second] : [first];
}

// The page being read once the library reports another: the one read
// before while it is still in view (a spread keeps the right page that
// was read alone), else the first of those now in view.
function keptPage(before, reported, landscape, pageCount) {
  const inView = pagesInView(reported, landscape, pageCount);
  return before !== null && inView.includes(before) ? before : inView[0];
}

// The page a step of the reading way (1 next, -1 back) leads to: the
// first of the spread there, as the library reports a turn, so that a
// turn shown at once (skimming, reduced motion) keeps the same page read
// as one that curls.
function turnedPage(page, step, landscape, pageCount) {
  const inView = pagesInView(page, landscape, pageCount);
  const to = Math.max(0, Math.min(step > 0 ? inView[inView.length - 1] + 1 : inView[0] - 1, pageCount - 1));
  return pagesInView(to, landscape, pageCount)[0];
}

// What the live region says of the pages in view; with the book's labels
// (pageview-labels.js) the labels, and the numbers beside them.
function announcement(inView, pageCount, labels) {
  const numbers = (inView[0] + 1) + (inView.length > 1 ? "\u2013" + (inView[inView.length - 1] + 1) : "");
  const what = inView.length > 1 ? "Pages " : "Page ";
  if (labels && labels.any) return what + labels.span(inView) + " (" + numbers + " of " + pageCount + ")";
  return what + numbers + " of " + pageCount;
}

// The zoom's scale (1 = the book's own page size) that fits the sheet
// into the view: all of it ("page") or its width ("width").
function zoomFit(mode, view, sheet) {
  if (!(sheet.width > 0 && sheet.height > 0)) return 1;
  const across = view.width / sheet.width;
  return mode === "width" ? across : Math.min(across, view.height / sheet.height);
}

const zoomLimits = { least: 0.1, most: 8 };

// The next zoom level up or down, by a quarter, within the limits.
function zoomStep(level, factor) {
  return Math.max(zoomLimits.least, Math.min(zoomLimits.most, level * factor));
}

// The sheet's offset after a zoom from one level to another that keeps
// the point under the pointer (view coordinates) in place.
function zoomAround(offset, from, to, point) {
  return { x: point.x - (point.x - offset.x) * to / from, y: point.y - (point.y - offset.y) * to / from };
}

// The sheet's offset kept in the view: centred where it is smaller than
// the view, never leaving an empty margin where it is larger.
function panLimits(offset, view, shown) {
  const axis = (at, v, s) => (s <= v ? (v - s) / 2 : Math.max(v - s, Math.min(0, at)));
  return { x: axis(offset.x, view.width, shown.width), y: axis(offset.y, view.height, shown.height) };
}

// The keys, as the help lists them: [keys, what they do, command].
function keyTable(rightToLeft) {
  const forward = rightToLeft ? "\u2190" : "\u2192", back = rightToLeft ? "\u2192" : "\u2190";
  return [
    [[forward, "Page Down", "Space"], "Next page (or spread)", "next"],
    [[back, "Page Up"], "Previous page", "previous"],
    [["Home", "End"], "First, last page", "ends"],
    [["G"], "Edit the page number (Enter goes there)", "page"],
    [["T"], "Contents", "contents"],
    [["B"], "Bookmark this page, or remove its bookmark", "bookmark"],
    [["1", "2", "3"], "One page, two pages, all pages", "view"],
    [["Z"], "Zoom; + and \u2212 zoom further, 0 fits the page, W the width", "zoom"],
    [["F"], "Full screen", "fullScreen"],
    [["P"], "Print the book, a page a sheet", "print"],
    [["?"], "This help", "help"],
    [["Esc"], "Closes the zoom, the help, the contents and the search results", "escape"],
  ];
}

// The command a key gives: zoomed, only the zoom's own keys count; in a
// right-to-left book the arrows follow the pages' way.
function keyCommand(key, context) {
  const rtl = !!(context && context.rightToLeft);
  if (context && context.zoomed) {
    return { Escape: "escape", "+": "zoomIn", "=": "zoomIn", "-": "zoomOut", "0": "fitPage", w: "fitWidth",
      W: "fitWidth", f: "fullScreen", F: "fullScreen" }[key] || null;
  }
  const map = {
    ArrowRight: rtl ? "previous" : "next", ArrowLeft: rtl ? "next" : "previous",
    PageDown: "next", " ": "next", PageUp: "previous", Home: "first", End: "last",
    f: "fullScreen", F: "fullScreen", z: "zoom", Z: "zoom", t: "contents", T: "contents",
    g: "page", G: "page", p: "print", P: "print", "?": "help", Escape: "escape", b: "bookmark", B: "bookmark",
    "1": "viewOne", "2": "viewTwo", "3": "viewGrid", "+": "zoom",
  };
  return map[key] || null;
}

// The view chosen before, when it is one.
function viewFromStored(text) {
  return ["one", "two", "grid"].includes(text) ? text : "two";
}

// The file to download while these pages are in view: the first of them
// with one, else the book's; null when the book offers none.
function downloadFor(book, inView) {
  if (!book.downloads) return null;
  for (const p of inView) {
    const page = book.pages[p];
    if (page && page.download) return page.download;
  }
  return book.download || null;
}

// The CSS background of the book's description, "" for none.
function backgroundStyle(background, fileUrlOf) {
  if (!background || typeof background !== "object") return "";
  const colour = (c) => (typeof c === "string" && /^#[0-9a-fA-F]{6}$/.test(c) ? c : null);
  const layers = [];
  if (background.picture) {
    const url = fileUrlOf(background.picture).replace(/["\\]/g, "\\$&");
    layers.push('url("' + url + '") ' + (background.repeat ? "repeat" : "center / cover no-repeat"));
  }
  const one = colour(background.color), two = colour(background.color2);
  if (one && two) layers.push("linear-gradient(" + one + ", " + two + ")");
  else if (one) layers.push(one);
  return layers.join(", ");
}


// ---- The pages in the document --------------------------------------------

// The run of the library's pages (0-based, in its order, size of them) that
// one flip instance holds around page j: about span pages that start where
// a spread starts and end where one ends (in a spread view the cover stands
// alone, then pairs start at odd pages), so that the instance shows the
// book's spreads. { from, to }, to excluded.
function pageWindow(j, size, landscape, span) {
  if (!(size > 0)) return { from: 0, to: 0 };
  const length = Math.max(landscape ? 4 : 2, span);
  const spreadStart = (p) => (landscape && p > 0 && p % 2 === 0 ? p - 1 : p);
  let from = spreadStart(Math.max(0, Math.min(j, size - 1) - Math.floor(length / 2)));
  let to = Math.min(size, from + length);
  if (to === size) {
    from = Math.max(0, size - length);
    if (landscape && from > 0 && from % 2 === 0) from += 1;
  }
  // A spread view's window ends after a whole spread: an odd page past the cover.
  if (landscape && to < size && (to - (from === 0 ? 1 : from)) % 2 === 1) to -= 1;
  return { from: from, to: to };
}

// Whether page j stands within margin pages of an end of the window beyond
// which the book goes on: time to move the window.
function nearWindowEnd(j, window, size, margin) {
  return j < window.from || j >= window.to || (window.from > 0 && j - window.from < margin) ||
    (window.to < size && window.to - 1 - j < margin);
}

// Whether a picture of natural width is sharp where it is shown width CSS
// px wide on a screen of ratio device pixels per CSS px: 0.9 of the
// device pixels it covers at least.
function sharpEnough(natural, shown, ratio) {
  return !(shown > 0) || natural >= 0.9 * shown * (ratio > 0 ? ratio : 1);
}

export { contentsTree, pageWindow, nearWindowEnd, sharpEnough, pageFromNumber, pageFromAddress, addressForPage, chapterOf, tableOfContents, resumeKey, openingPage, isWebAddress, fileUrl, bookSize, pagesInView, bookSizeFor, libraryOrder, sides, keptPage, turnedPage, announcement, zoomFit, zoomStep, zoomLimits, zoomAround, panLimits, keyTable, keyCommand, viewFromStored, downloadFor, backgroundStyle };
