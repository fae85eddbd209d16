// The page view: a book's pages shown and turned without Flash, from the
// book's description (pageview/book.json in the book's folder, written by the
// unpacking) and the files it names, nothing else. Two pages side by side
// when the view is wider than tall, one otherwise; turned with the page-flip
// library by keys, corner clicks and drags, and the wheel; with every
// chapter's pages numbered through the book, a table of contents (chapters
// and bookmarks), an editable page number, thumbnails, search over the pages'
// texts, a zoom on the large picture, the pages' links and full screen (F).
// Only the pages near the view are in the document: the flip instance
// holds a dozen of the library's pages and takes the next ones as the
// reader nears an end of them, and the strip and the grid hold the items
// near their view (pageview-virtual.js), so that a book of thousands of
// pages opens as one of fifty. A turn asked for during a curl, or sooner
// than a curl takes, shows at once. The pages in view are shown from the
// large picture where the small one is not sharp on the screen.
// The address names the page (?page=N): it follows the page as it turns,
// and a followed link (contents, a page's link, a search hit, a typed page
// number) adds to the history, so that Back returns. The reader's place is
// kept with the reader's own bookmarks (pageview-bookmarks.js), by the
// book's identity (reader-state.js: the program in the player, localStorage
// in a browser), and the view opens there.
//
// It runs in the player (pageview.html, with host.js answering through the
// program) and in a web export (index.html?view=pages). host.js gives it the
// book's folder and the window's full screen (its pageHost()). Its
// rules (links, sizes, spreads, search) are pageview-rules.js; the views,
// zoom, help, print and download, and the book's reading way are
// pageview-reader.js.
// The pages' elements and text layer are pageview-elements.js, search as
// you type pageview-search.js and its results panel pageview-results.js.
import { pageHost } from "../shared/host.js";
import * as own from "./pageview-bookmarks.js";
import * as elements from "./pageview-elements.js";
import * as pageLabels from "./pageview-labels.js";
import { create as createReader } from "./pageview-reader.js";
import { createResults } from "./pageview-results.js";
import * as rules from "./pageview-rules.js";
import * as finder from "./pageview-search.js";
import * as texts from "./pageview-texts.js";
import { createVirtualList } from "./pageview-virtual.js";
import * as wordsFile from "./pageview-words.js";
import * as readerState from "./reader-state.js";

// Library pages one flip instance holds (the pages near the view, so that
// the document holds as few pages for a book of thousands as for one of
// ten), and how near an end of them the page may come before they move.
const WINDOW = 12;
const MARGIN = 3;

const state = {
  book: null,      // the description
  labels: null,    // the pages' labels (pageview-labels.js): shown for their numbers where the book has them
  folder: "",      // URL of the book's folder, with "/"
  flip: null,      // the page-flip instance
  landscape: null, // the form the flip instance was made for
  ratio: 1,        // page width / height
  page: 0,         // current page, 0-based
  window: null,    // the library's pages the flip instance holds, { from, to }
  made: new Map(), // the page elements made, by page (0-based), kept while near the view
  texts: null,     // reads the pages' texts (pageview-texts.js)
  words: new Map(),// each page's words with their places, as read (a promise of them or null)
  fromScripts: false, // the book is read from its scripts (an export opened as a file)
  scripts: null,   // the book's texts as the script of an export opened as a file gives them
  strip: null,     // the thumbnail strip (a list of the thumbnails near its view)
  results: null,   // the search results panel
  found: null,     // the search hit last chosen, marked on its page
  placeKey: "",    // where the reader's place is kept
  kept: null,      // the reader's state as reader-state.js keeps it
  keeper: null,    // keeps it after a change
};
let reader = null; // the reader's controls (pageview-reader.js)

// The state as the reader's controls see it: this module alone writes it.
const stateToRead = new Proxy(state, {
  set() { throw new TypeError("the page view's state is written by pageview.js alone"); },
  deleteProperty() { throw new TypeError("the page view's state is written by pageview.js alone"); },
});

// The view the reader chose, as kept with the place, or null.
function keptView() {
  return state.kept && typeof state.kept.view === "string" ? state.kept.view : null;
}

// Keeps the view the reader chose with the place.
function keepView(view) {
  if (!state.kept || state.kept.view === view) return;
  state.kept.view = view;
  if (state.keeper) state.keeper.changed();
}

const $ = (id) => document.getElementById(id);

function el(tag, props, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (k === "class") e.className = v;
    else if (k === "text") e.textContent = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

function fileUrl(name) {
  return rules.fileUrl(name, state.folder);
}

// ---- The view's parts ------------------------------------------------------

function build(root) {
  root.replaceChildren(
    el("header", { id: "pv-bar" },
      el("button", { id: "pv-prev", title: "Previous page (\u2190)", text: "\u25c0", onclick: () => turn(-1) }),
      el("form", { id: "pv-where", onsubmit: (e) => { e.preventDefault(); goToNumber($("pv-page").value); } },
        el("input", { id: "pv-page", type: "text", inputmode: "numeric", autocomplete: "off", size: "4",
          title: "Go to page (G)", "aria-label": "Page number",
          // Left without Enter: the number shown is the page's again.
          onblur: () => { if (state.book) $("pv-page").value = state.labels.of(pagesInView()[0]); } }),
        el("span", { id: "pv-count", text: "" })),
      el("button", { id: "pv-next", title: "Next page (\u2192)", text: "\u25b6", onclick: () => turn(1) }),
      el("span", { id: "pv-title", text: "" }),
      el("form", { id: "pv-search", onsubmit: (e) => { e.preventDefault(); search($("pv-query").value, true); } },
        el("input", { id: "pv-query", type: "search", placeholder: "Search", "aria-label": "Search the pages" })),
      el("button", { id: "pv-contents", title: "Contents (T)", "aria-controls": "pv-toc", "aria-expanded": "false",
        text: "\u2630", onclick: () => toggleContents() }),
      own.button(el, () => toggleOwnBookmark()),
      el("button", { id: "pv-zoom", title: "Zoom (Z)", text: "\u2295", onclick: () => zoom(state.page) }),
      el("button", { id: "pv-full", title: "Full screen (F)", text: "\u2922", onclick: fullScreen }),
      el("a", { id: "pv-movie", href: "?", title: "The book's own view", text: "Book's own view", hidden: "" })),
    el("div", { id: "pv-notice", role: "status", hidden: "" }),
    el("nav", { id: "pv-toc", "aria-label": "Contents", hidden: "" },
      el("h2", { text: "Contents" }), el("ol", { id: "pv-toc-list" })),
    el("main", { id: "pv-stage" }, el("div", { id: "pv-book" })),
    el("nav", { id: "pv-strip", "aria-label": "Pages" }),
    el("div", { id: "pv-zoomer", hidden: "", onclick: (e) => { if (e.target.id === "pv-zoomer") unzoom(); } },
      el("img", { id: "pv-zoomed", alt: "" })));
}

function notice(text) {
  const n = $("pv-notice");
  if (!text) return;
  n.textContent = text;
  n.hidden = false;
  setTimeout(() => { n.hidden = true; }, 8000);
}

// ---- Pages -----------------------------------------------------------------

function pageElement(index) {
  if (state.made.has(index)) return state.made.get(index);
  const page = state.book.pages[index];
  const div = el("div", { class: "pv-page", "data-page": String(index + 1) });
  state.made.set(index, div);
  if (page.stiff) div.dataset.density = "hard";
  if (page.small || page.picture) {
    const img = el("img", { src: fileUrl(page.small || page.picture), alt: "Page " + label(index),
      draggable: "false" });
    img.addEventListener("load", () => sharpen(index));
    div.append(img);
  } else {
    div.append(el("div", { class: "pv-missing", text: label(index) }));
  }
  div.append(elements.createTextLayer(index));
  const layer = elements.createLayer(state.book, index, { fileUrl: fileUrl, act: act });
  if (layer) div.append(layer);
  div.addEventListener("dblclick", () => zoom(index));
  return div;
}

// The large picture in place of the small one where the small one is not
// sharp at the page's size on this screen; for the pages in view only.
function sharpen(index) {
  const div = state.made.get(index);
  const page = state.book.pages[index];
  const img = div && div.querySelector("img");
  if (!img || !page.picture || !page.small || !img.complete || !img.naturalWidth) return;
  if (!pagesInView().includes(index) || img.dataset.large) return;
  if (rules.sharpEnough(img.naturalWidth, div.clientWidth, window.devicePixelRatio || 1)) return;
  img.dataset.large = "1";
  // Swapped once the large one is there, so the page never shows blank.
  const large = new Image();
  large.onload = () => { if (state.made.get(index) === div) img.src = large.src; };
  large.src = fileUrl(page.picture);
}

// The pages far from the view leave the document.
function dropFarPages() {
  const keep = state.window;
  for (const [index, div] of state.made) {
    const j = reader.toLibrary(index);
    if (j >= keep.from && j < keep.to) continue;
    elements.stopMedia(div, []);
    state.made.delete(index);
  }
}

// Web and mail addresses only; in the player the program decides what
// opens (it hears of the new window and never loads it itself).
function openAddress(url) {
  if (!rules.isWebAddress(url)) return;
  window.open(url, "_blank", "noopener");
}

// What a page element's link does.
function act(action) {
  if (action.page !== undefined) follow(action.page);
  else openAddress(action.address);
}

// The pages' links lie in a layer of their own over the pages in view,
// not inside the library's pages, whose 3-D placement takes the clicks
// in ways of its own; the layer hides while a page turns.
function drawLinks() {
  const layer = $("pv-links");
  if (!layer) return;
  layer.replaceChildren();
  const w = state.book.pageWidth, h = state.book.pageHeight;
  const holder = $("pv-book");
  if (!(w > 0 && h > 0) || !holder) return;
  const box = holder.getBoundingClientRect();
  const stage = $("pv-stage").getBoundingClientRect();
  const inView = pagesInView();
  const pw = state.landscape ? box.width / 2 : box.width;
  inView.forEach((index, k) => {
    // In a spread the cover stands on the right, a last page alone on the left.
    const right = reader.sides(inView)[k] === "right";
    const left = box.left - stage.left + (right ? pw : 0);
    for (const link of state.book.pages[index].links || []) {
      const a = el("a", { class: "pv-link", "data-page": String(index + 1),
        href: link.url && rules.isWebAddress(link.url) ? link.url : "#",
        title: link.page ? "Page " + label(link.page - 1) : link.url || "" });
      a.style.left = (left + pw * link.x / w) + "px";
      a.style.top = (box.top - stage.top + box.height * link.y / h) + "px";
      a.style.width = (pw * link.width / w) + "px";
      a.style.height = (box.height * link.height / h) + "px";
      a.addEventListener("click", (e) => {
        e.preventDefault();
        if (link.page) follow(link.page - 1);
        else if (link.url) openAddress(link.url);
      });
      layer.append(a);
    }
  });
}

// The page-flip instance for the view's current form and size.
function layOut() {
  const stage = $("pv-stage");
  const size = reader.bookSize(stage.clientWidth, stage.clientHeight, state.ratio, state.book.pages.length);
  if (!size) return;
  const landscape = size.landscape, pw = size.pageWidth, ph = size.pageHeight;
  if (state.flip && state.landscape === landscape && state.size === pw + "x" + ph) return;
  state.landscape = landscape;
  state.size = pw + "x" + ph;
  state.across = size.across;
  makeFlip(reader.toLibrary(state.page));
}

// A flip instance holding the library's pages around library page j, at
// the size layOut chose, showing j.
function makeFlip(j) {
  const [pw, ph] = state.size.split("x").map(Number);
  const landscape = state.landscape;
  if (state.flip) retire(state.flip);
  state.flip = null;
  const win = rules.pageWindow(j, reader.librarySize, landscape, WINDOW);
  state.window = win;
  const holder = el("div", { id: "pv-book" });
  $("pv-stage").replaceChildren(holder, el("div", { id: "pv-links" }));
  // The holder is as wide as the pages shown, so that the library's own
  // choice of form (one page when it is narrower than two) is ours.
  holder.style.width = (pw * state.across) + "px";
  holder.style.height = ph + "px";
  const flip = new St.PageFlip(holder, {
    width: pw, height: ph, size: "fixed", autoSize: false,
    // The cover stands alone only where the window starts with it.
    usePortrait: !landscape, showCover: landscape && win.from === 0,
    drawShadow: true, maxShadowOpacity: 0.4, flippingTime: reader.flippingTime(),
    mobileScrollSupport: false, disableFlipByClick: true, clickEventForward: true,
    startPage: Math.max(0, Math.min(j, win.to - 1) - win.from),
  });
  flip.loadFromHTML(windowPages(win));
  flip.on("flip", (e) => {
    // A page shown by goTo is shown there, once.
    if (going) return;
    const k = state.window.from + e.data;
    if (reader.padReached(k)) goTo(state.book.pages.length - 1);
    else shown(reader.fromLibrary(k, landscape));
  });
  flip.on("changeState", (e) => {
    $("pv-links").hidden = e.data !== "read";
    if (e.data !== "read") return;
    drawLinks();
    // Near an end of its pages the instance takes the pages around the
    // page, once the library is done with its turn.
    setTimeout(() => {
      if (state.flip === flip && flip.getState() === "read") keepNear();
    }, 0);
  });
  quieten(flip);
  state.flip = flip;
  dropFarPages();
  shown(reader.fromLibrary(win.from + flip.getCurrentPageIndex(), landscape));
}

// The library draws every page on every frame, even while nothing moves
// (each frame sets every page's style again: a style and layout pass a
// frame, which keys and clicks wait behind). It draws while something
// moves (a turn, a fold under the pointer, a drag), and for a few frames
// after each change of what it shows, its own (an animation ended outside
// a frame, the pages or the fold changed) or ours (redraw()).
let toDraw = 0;
function redraw() { toDraw = 3; }
const RENDER_CHANGES = ["finishAnimation", "setLeftPage", "setRightPage", "setBottomPage", "setFlippingPage",
  "clearShadow", "setShadowData", "update", "reload"];
function quieten(flip) {
  const render = flip.getRender();
  for (const name of RENDER_CHANGES) {
    const change = render[name];
    if (typeof change !== "function") continue;
    render[name] = function (...args) {
      redraw();
      return change.apply(this, args);
    };
  }
  const draw = render.render.bind(render);
  render.render = (timer) => {
    if (render.animation !== null || flip.getState() !== "read" || toDraw > 0) {
      if (toDraw > 0) toDraw--;
      draw(timer);
    } else {
      // An animation starts from the render's time.
      render.timer = timer;
    }
  };
  redraw();
}

function windowPages(win) {
  const items = [];
  for (let k = win.from; k < win.to; k++) items.push(reader.libraryPage(k, pageElement));
  return items;
}

// The same instance given the library's pages around library page j, showing j.
function moveWindow(j) {
  const win = rules.pageWindow(j, reader.librarySize, state.landscape, WINDOW);
  state.window = win;
  // The library reads whether the cover stands alone as it takes new pages.
  state.flip.getSettings().showCover = state.landscape && win.from === 0;
  state.flip.updateFromHtml(windowPages(win));
  state.flip.turnToPage(j - win.from);
  redraw();
  dropFarPages();
}

// A destroyed instance's drawing loop runs on every frame as long as the
// page lives: it is given nothing more to draw. (The instance is made anew
// only when the view changes its form or size.)
function retire(flip) {
  const render = flip.getRender();
  flip.destroy();
  render.render = () => {};
  render.update = () => {};
}

// The flip instance takes the pages around the page when it has come near
// an end of those it holds.
function keepNear() {
  const j = reader.toLibrary(state.page);
  if (rules.nearWindowEnd(j, state.window, reader.librarySize, MARGIN)) {
    moveWindow(j);
    shown(state.page);
  }
}

// The pages now in view, 0-based.
function pagesInView() {
  return rules.pagesInView(state.page, state.landscape, state.book.pages.length);
}

function shown(index) {
  state.page = Math.max(0, Math.min(index, state.book.pages.length - 1));
  const inView = pagesInView();
  const count = state.book.pages.length;
  const input = $("pv-page");
  if (document.activeElement !== input) input.value = state.labels.of(inView[0]);
  $("pv-count").textContent = pageLabels.countText(state.labels, inView);
  placeInAddress();
  rememberPlace();
  document.body.dataset.page = String(inView[0] + 1);
  document.body.dataset.pages = inView.map((p) => p + 1).join(",");
  document.body.dataset.form = state.landscape ? "spread" : "single";
  reader.shown(inView);
  if (state.strip) {
    for (const t of state.strip.items()) t.classList.toggle("pv-current", inView.includes(Number(t.dataset.page) - 1));
  }
  elements.stopMedia($("pv-book"), inView.map((p) => p + 1));
  textsSoon();
  settle();
}

// The text layers of the pages near the view are filled at once, but while
// the reader skims (pages shown in quick succession) once the skimming
// pauses, so that pages passed over read no text.
const SKIMMING = 200; // ms between pages shown that count as skimming
let lastShown = -Infinity, textsTimer = 0;
function textsSoon() {
  const now = performance.now();
  const skimming = now - lastShown < SKIMMING;
  lastShown = now;
  clearTimeout(textsTimer);
  if (skimming) textsTimer = setTimeout(nearTexts, SKIMMING);
  else nearTexts();
}

// What reads the layout waits for the next frame, once however many pages
// were shown before it, and while the reader skims until the skimming
// pauses, so that skimming costs no layout, no thumbnails and no large
// pictures a page.
let settling = 0, settleTimer = 0;
function settle() {
  if (settling) return;
  if (performance.now() - lastSettled < SKIMMING) {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settleNow, SKIMMING);
    lastSettled = performance.now();
    return;
  }
  settleNow();
}
let lastSettled = -Infinity;
function settleNow() {
  if (settling) return;
  clearTimeout(settleTimer);
  lastSettled = performance.now();
  settling = requestAnimationFrame(() => {
    settling = 0;
    const inView = pagesInView();
    drawLinks();
    if (state.strip) state.strip.show(inView[0]);
    for (const p of inView) sharpen(p);
  });
}

// A turn the reading way. One asked for while a page is still turning, or
// sooner after the last one than a page takes to turn, ends that turn at
// once and shows its own page at once, as does a held key, so that the
// reader skims as fast as the keys go.
let lastTurn = -Infinity; // when the last turn was asked for (ms)

function turn(step, held) {
  if (!state.flip) return;
  const now = performance.now();
  // Turns asked for faster than a page curls are shown at once.
  const hurried = now - lastTurn < reader.flippingTime();
  lastTurn = now;
  const turning = state.flip.getState() === "flipping";
  redraw();
  if (turning) state.flip.getRender().finishAnimation();
  if (turning || held || hurried) {
    const to = rules.turnedPage(state.page, step, state.landscape, state.book.pages.length);
    if (!pagesInView().includes(to)) goTo(to);
    return;
  }
  reader.turn(step);
  // The curl's first frame is drawn with the key, not a frame later.
  const render = state.flip.getRender();
  if (render.animation) render.render(performance.now());
}

// A page's label where the book has labels, else its number (0-based index).
function label(index) {
  return state.labels.of(index);
}

// The address of a page: ?page= its label where the book has labels.
function pageAddress(index) {
  return rules.addressForPage(location.href, state.labels.addressOf(index));
}

// The address and the reader's place follow the page.
function placeInAddress() {
  try {
    if (new URL(location.href).searchParams.get("page") !== state.labels.addressOf(state.page))
      history.replaceState(history.state, "", pageAddress(state.page));
  } catch (e) {
    // An address the page may not change (a host's own scheme): the place is kept all the same.
  }
}

function rememberPlace() {
  if (!state.kept) return;
  // The page being read, which the views keep as read: opened at it, the
  // book shows the same spread with the same page read.
  state.kept.page = state.page + 1;
  state.keeper.changed();
  own.showButton(readerState.hasBookmark(state.kept, pagesInView()[0] + 1));
}

// The reader's own bookmark of the page being read, set or removed.
function toggleOwnBookmark(page) {
  if (!state.kept) return;
  const number = page || pagesInView()[0] + 1;
  state.kept.bookmarks = readerState.toggleBookmark(state.kept.bookmarks, number);
  state.keeper.changed();
  own.showButton(readerState.hasBookmark(state.kept, pagesInView()[0] + 1));
  showOwnBookmarks();
}

function showOwnBookmarks() {
  own.showList(el, $("pv-toc"), state.kept.bookmarks, (n) => pageAddress(n - 1),
    (n) => follow(n - 1), (n) => toggleOwnBookmark(n), (n) => label(n - 1));
}

// A followed link: the page it leads to gets an entry in the history of its
// own, so that Back returns to the page the link was on.
function follow(index) {
  if (!state.flip) return;
  index = Math.max(0, Math.min(index, state.book.pages.length - 1));
  if (index === state.page) { goTo(index); return; }
  try {
    history.pushState(null, "", pageAddress(index));
  } catch (e) {
    // As in placeInAddress.
  }
  goTo(index);
}

function goToNumber(text) {
  const index = state.labels.find(text);
  $("pv-page").blur();
  if (index === null) { shown(state.page); return; }
  follow(index);
}

let going = false; // goTo is showing its page (the library's flip event is then not ours to follow)

function goTo(index) {
  if (!state.flip) return;
  index = Math.max(0, Math.min(index, state.book.pages.length - 1));
  // The library keeps the page under the last fold (a corner the mouse
  // passed over) and would draw it over the new spread.
  const render = state.flip.getRender();
  render.finishAnimation();
  render.setBottomPage(null);
  render.setFlippingPage(null);
  const j = reader.toLibrary(index);
  state.page = index;
  going = true;
  try {
    if (rules.nearWindowEnd(j, state.window, reader.librarySize, MARGIN)) moveWindow(j);
    else state.flip.turnToPage(j - state.window.from);
  } finally {
    going = false;
  }
  redraw();
  shown(index);
  $("pv-links").hidden = false;
}

// ---- Thumbnails, bookmarks, search -------------------------------------------

// The strip holds the thumbnails near its view only, made as it scrolls.
function buildStrip() {
  const strip = $("pv-strip");
  const rtl = !!state.book.rightToLeft;
  state.strip = createVirtualList({
    scroller: strip,
    count: state.book.pages.length,
    over: 6,
    shape: () => {
      const height = strip.clientHeight - 14;
      if (!(height > 0)) return null;
      const width = Math.round(height * state.ratio);
      return { horizontal: true, rightToLeft: rtl, columns: 1, cellWidth: width, cellHeight: height,
        pitch: width + 6, pad: 6, gap: 6 };
    },
    make: (i) => {
      const page = state.book.pages[i];
      // The picture in small: the page thumbnail of a page whose first element is
      // a picture shows only that element's place.
      const picture = page.photoThumbnail || page.thumbnail || page.small;
      const b = el("button", { class: "pv-thumb", "data-page": String(i + 1), title: "Page " + label(i),
        onclick: () => goTo(i) });
      if (picture) b.append(el("img", { src: fileUrl(picture), alt: "", draggable: "false" }));
      b.append(el("span", { text: label(i) }));
      if (pagesInView().includes(i)) b.classList.add("pv-current");
      return b;
    },
  });
}

// The table of contents: links to the chapters' first pages and the
// bookmarks' pages, each an address of its own (?page=N).
function buildContents() {
  const list = $("pv-toc-list");
  const own = rules.contentsTree(state.book.contents, state.book.pages.length);
  if (own.length) {
    list.append(...own.map(contentsItem));
    showOwnBookmarks();
    return;
  }
  for (const entry of rules.tableOfContents(state.book)) {
    const a = el("a", { href: pageAddress(entry.number - 1), "data-page": String(entry.number),
      class: "pv-toc-" + entry.kind });
    if (entry.kind === "bookmark") {
      const swatch = el("span", { class: "pv-swatch" });
      swatch.style.background = entry.color || "transparent";
      a.append(swatch);
    }
    a.append(entry.title, el("small", { text: entry.kind === "chapter"
      ? " " + label(entry.number - 1) + "\u2013" + label(entry.last - 1) : " " + label(entry.number - 1) }));
    a.addEventListener("click", (e) => {
      if (e.ctrlKey || e.metaKey || e.shiftKey || e.button !== 0) return;
      e.preventDefault();
      follow(entry.number - 1);
    });
    list.append(el("li", {}, a));
  }
  if (!list.children.length) list.append(el("li", { text: "This book has no bookmarks." }));
  showOwnBookmarks();
}

// An entry of the book's own contents, with the entries under it.
function contentsItem(entry) {
  const a = el("a", { href: pageAddress(entry.page - 1), "data-page": String(entry.page),
    class: "pv-toc-entry" }, entry.title, el("small", { text: " " + label(entry.page - 1) }));
  a.addEventListener("click", (e) => {
    if (e.ctrlKey || e.metaKey || e.shiftKey || e.button !== 0) return;
    e.preventDefault();
    follow(entry.page - 1);
  });
  const item = el("li", {}, a);
  if (entry.items.length) item.append(el("ol", {}, ...entry.items.map(contentsItem)));
  return item;
}

function toggleContents(open) {
  const toc = $("pv-toc");
  const show = open === undefined ? toc.hidden : open;
  toc.hidden = !show;
  $("pv-contents").setAttribute("aria-expanded", String(show));
  if (show && state.results) state.results.hide();
}

// The book's texts from the script an export opened as a file carries
// (pageview/texts.js sets LeafdeckBookTexts, the texts in page order),
// where no file can be fetched.
function scriptTexts() {
  if (!state.scripts) {
    state.scripts = loadScript(new URL("pageview/texts.js", state.folder).href)
      .then(() => (Array.isArray(window.LeafdeckBookTexts) ? window.LeafdeckBookTexts : null));
  }
  return state.scripts;
}

function loadText(i) {
  const page = state.book.pages[i];
  if (!page || !page.text) return Promise.resolve("");
  if (state.fromScripts) {
    return scriptTexts().then((all) => {
      if (!all) throw new texts.TextReadError("no texts.js", false);
      return typeof all[i] === "string" ? all[i] : "";
    });
  }
  return fetch(fileUrl(page.text)).then(texts.responseText);
}

// Every page's text for a search: a web export carries them all in one
// script (one request, not one a page: a search of 2,000 pages waits for
// no 2,000 round trips), else, and for a page the script lacks, they are
// read page by page. The pages' text layers read their own pages alone,
// so that opening never waits for the whole book's texts.
function allTexts(progress) {
  const host = pageHost();
  const bundled = state.fromScripts || (host && host.inExport)
    ? scriptTexts().catch(() => null) : Promise.resolve(null);
  return bundled.then((all) => {
    if (!all) return state.texts.readAll(progress);
    const pages = state.book.pages;
    const has = (i) => !!(pages[i] && pages[i].text);
    const texts = pages.map((p, i) => (has(i) && typeof all[i] === "string" ? all[i] : ""));
    const missing = [];
    pages.forEach((p, i) => { if (has(i) && typeof all[i] !== "string") missing.push(i); });
    return Promise.all(missing.map((i) => state.texts.read(i))).then((results) => {
      const unread = [];
      results.forEach((r, k) => {
        texts[missing[k]] = r.text;
        if (!r.ok) unread.push(missing[k]);
      });
      return { texts: texts, unread: unread };
    });
  });
}

function pageText(i) {
  return state.texts.read(i).then((r) => r.text);
}

// A page's words with their places, or null where it has none (or they
// cannot be read: the page's text then stands as it would without them).
function pageWords(i) {
  const page = state.book.pages[i];
  if (!page || !page.words || state.fromScripts) return Promise.resolve(null);
  if (!state.words.has(i)) {
    state.words.set(i, fetch(fileUrl(page.words)).then((r) => (r.ok ? r.json() : null))
      .then(wordsFile.readWords).catch(() => null));
  }
  return state.words.get(i);
}

// The text layer holds the words of the pages in view and the spreads
// beside them; pages further away give theirs up, so that a long book
// keeps a light document.
function nearTexts() {
  const holder = $("pv-book");
  if (!holder) return;
  const inView = pagesInView();
  const from = inView[0] - 2, to = inView[inView.length - 1] + 2;
  for (const layer of holder.querySelectorAll(".pv-text")) {
    const i = Number(layer.dataset.page) - 1;
    if (i < from - 4 || i > to + 4) {
      elements.emptyText(layer);
    } else if (i >= from && i <= to && layer.dataset.filled !== "1") {
      Promise.all([pageText(i), pageWords(i)]).then(([text, words]) => {
        if (words) elements.fillWords(layer, words.words, text);
        else elements.fillText(layer, text);
        if (state.found && state.found.page === i) showFound();
      });
    }
  }
  for (const w of state.words.keys()) if (w < from - 4 || w > to + 4) state.words.delete(w);
}

// The hit last chosen: selected in its page's text layer (the words have
// no places on the picture), marked where it stands in a text element.
function showFound() {
  const hit = state.found, holder = $("pv-book");
  if (!hit || !holder) return;
  elements.unmarkAll(holder);
  const page = holder.querySelector(".pv-page[data-page='" + (hit.page + 1) + "']");
  if (!page) return;
  if (hit.source === "element") {
    const text = page.querySelector(".pv-el-text[data-index='" + hit.element + "']");
    if (text) elements.markText(text, hit.at, hit.end);
    return;
  }
  const layer = page.querySelector(".pv-text");
  const range = layer && layer.dataset.filled === "1" ? elements.markHit(layer, hit.at, hit.end) : null;
  if (!range) return;
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

let searched = 0; // the latest search, so that an earlier one that ends later says nothing

function runSearch(query) {
  const number = ++searched;
  if (!finder.foldQuery(query)) { state.results.hide(); return Promise.resolve(); }
  const count = state.book.pages.length;
  // A long book says how far the reading has come.
  const progress = (done) => {
    if (number === searched && done < count && done % 100 === 0) state.results.reading(query, done, count);
  };
  return allTexts(progress).then((read) => {
    if (number !== searched) return;
    state.results.show(query, finder.findHits(finder.sourcesOf(state.book, read.texts), query), read.unread);
  });
}

const typed = finder.debounce(runSearch, 200);

// Searches at once; with go, goes to the first hit.
function search(query, go) {
  typed.cancel();
  if (!state.book) return Promise.resolve();
  return runSearch(String(query == null ? "" : query)).then(() => { if (go) state.results.first(); });
}

function chooseHit(hit) {
  state.found = hit;
  follow(hit.page);
  showFound();
}

function startSearch(root) {
  state.results = createResults({
    stage: () => $("pv-stage"),
    choose: chooseHit,
    relayout: () => { if (state.book && state.flip) { layOut(); state.strip.draw(); } },
    label: (i) => (state.labels ? label(i) : String(i + 1)),
  });
  root.append(state.results.panel);
  const query = $("pv-query");
  query.addEventListener("input", () => { if (state.book) typed(query.value); });
  query.addEventListener("focus", () => state.results.unfold());
  query.addEventListener("click", () => state.results.unfold());
  query.addEventListener("keydown", (e) => { if (e.key === "Escape") state.results.hide(); });
}

// ---- Zoom ------------------------------------------------------------------

function zoom(index) { reader.zoom(index); }

function unzoom() { reader.unzoom(); }

// ---- Keys, wheel, full screen -------------------------------------------------

function fullScreen() {
  if (pageHost()) pageHost().toggleFullScreen();
  else if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

function onKey(e) {
  if (e.target && (e.target.tagName === "INPUT" || e.target.tagName === "TEXTAREA")) {
    if (e.key === "Escape") e.target.blur();
    return;
  }
  if (e.altKey || e.ctrlKey || e.metaKey) return;
  const command = rules.keyCommand(e.key, { rightToLeft: reader.rightToLeft, zoomed: reader.zoomed() });
  if (!command || (reader.helpOpen() && command !== "escape")) return;
  const actions = {
    next: () => turn(1, e.repeat), previous: () => turn(-1, e.repeat),
    first: () => goTo(0), last: () => goTo(state.book.pages.length - 1),
    fullScreen: fullScreen, zoom: () => zoom(state.page), contents: () => toggleContents(),
    page: () => { $("pv-page").focus(); $("pv-page").select(); },
    bookmark: () => toggleOwnBookmark(),
    // One thing at a time: the innermost open part closes, and only with
    // nothing open does Esc leave full screen.
    escape: () => {
      if (reader.escape()) return;
      if (!$("pv-toc").hidden) { toggleContents(false); return; }
      if (state.results.isOpen()) { state.results.hide(); return; }
      if (!pageHost() && document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else if (pageHost() && pageHost().fullScreen() && !pageHost().inPlayer) pageHost().toggleFullScreen();
    },
  };
  e.preventDefault();
  if (actions[command]) actions[command]();
  else reader.run(command);
}

let lastWheel = 0;
function onWheel(e) {
  if (reader.zoomed()) return;
  if (e.ctrlKey) {
    // As a browser's own Ctrl+wheel would, but on the pages only.
    e.preventDefault();
    if (e.deltaY < 0) {
      const page = e.target.closest && e.target.closest(".pv-page");
      const r = $("pv-zoomer").getBoundingClientRect();
      reader.zoom(page ? Number(page.dataset.page) - 1 : state.page, { x: e.clientX - r.left, y: e.clientY - r.top });
    }
    return;
  }
  if (e.target.closest && e.target.closest("#pv-strip, #pv-toc, #pv-results")) return;
  e.preventDefault();
  const now = Date.now();
  if (now - lastWheel < 400 || Math.abs(e.deltaY) + Math.abs(e.deltaX) < 4) return;
  lastWheel = now;
  turn((e.deltaY || e.deltaX) > 0 ? 1 : -1);
}

// ---- Start -----------------------------------------------------------------

function measureRatio() {
  if (state.book.pageWidth > 0 && state.book.pageHeight > 0) {
    return Promise.resolve(state.book.pageWidth / state.book.pageHeight);
  }
  // No page size: the first picture's own proportions.
  const first = state.book.pages.find((p) => p.small || p.picture);
  if (!first) return Promise.resolve(0.7);
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth / Math.max(1, img.naturalHeight));
    img.onerror = () => resolve(0.7);
    img.src = fileUrl(first.small || first.picture);
  });
}

// The book's author and language: the author as the document's, the
// language on what shows the book's own words (its pages, title, contents
// and search results), while the controls around them keep the page's own.
function describe(book) {
  if (typeof book.author === "string" && book.author.trim()) {
    const meta = document.querySelector('meta[name="author"]') || document.head.appendChild(el("meta", { name: "author" }));
    meta.setAttribute("content", book.author.trim());
    $("pv-title").title = (book.title ? book.title + ", " : "") + "by " + book.author.trim();
  }
  // Labels are words as well as numbers.
  if (state.labels.any) {
    $("pv-page").setAttribute("inputmode", "text");
    $("pv-page").title = "Go to page, by its label or number (G)";
  }
  const lang = pageLabels.languageTag(book.language);
  if (!lang) return;
  for (const id of ["pv-stage", "pv-title", "pv-toc-list", "pv-hits", "pv-zoomer"]) {
    if ($(id)) $(id).setAttribute("lang", lang);
  }
}

// A classic script of the book's folder, loaded once.
function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.onload = () => resolve();
    script.onerror = () => reject(new Error("Failed to load " + src));
    document.head.append(script);
  });
}

// The book's description: book.json, or where no file can be fetched (an
// export opened from disk) the script beside it, pageview/book.js, which
// sets LeafdeckBook to the same description.
function readDescription(address) {
  return fetch(address)
    .then((r) => { if (!r.ok) throw new Error("HTTP " + r.status); return r.json(); })
    .catch((e) => {
      if (location.protocol !== "file:") throw e;
      return loadScript(address.replace(/\.json$/, ".js")).then(() => {
        if (!window.LeafdeckBook) throw e;
        state.fromScripts = true;
        return window.LeafdeckBook;
      }, () => { throw e; });
    });
}

function start(options) {
  const root = $("pageview");
  if (!root || root.dataset.started) return;
  root.dataset.started = "1";
  root.hidden = false;
  document.documentElement.classList.add("pv-on");
  build(root);
  startSearch(root);
  notice(options && options.notice);
  const host = pageHost();
  const folder = root.dataset.folder || (host ? host.movieFolder : "./");
  state.folder = new URL(folder, location.href).href;
  const description = new URL(root.dataset.book || "pageview/book.json", state.folder).href;
  readDescription(description)
    .then((book) => {
      if (!book || !Array.isArray(book.pages)) throw new Error("not a book description");
      book.bookmarks = Array.isArray(book.bookmarks) ? book.bookmarks : [];
      book.chapters = Array.isArray(book.chapters) ? book.chapters : [];
      state.book = book;
      state.labels = pageLabels.createLabels(book);
      describe(book);
      state.texts = texts.createTextReader({ count: book.pages.length, load: loadText });
      state.placeKey = rules.resumeKey(book);
      document.title = book.title || document.title;
      $("pv-title").textContent = book.title || "";
      if (host && host.inExport && book.movie) $("pv-movie").hidden = false;
      const store = readerState.forPage(host);
      return store.load(state.placeKey).then((kept) => {
        state.kept = kept;
        state.keeper = readerState.createKeeper(store, state.placeKey, () => state.kept);
        // Left, the page keeps what is pending at once.
        window.addEventListener("pagehide", () => state.keeper.flush());
        document.addEventListener("visibilitychange", () => {
          if (document.visibilityState === "hidden") state.keeper.flush();
        });
        state.page = rules.openingPage(location.href, kept.page ? String(kept.page) : null, book, state.labels);
        buildContents();
        return measureRatio();
      });
    })
    .then((ratio) => {
      state.ratio = ratio > 0 ? ratio : 0.7;
      reader = createReader({ state: stateToRead, el: el, $: $, fileUrl: fileUrl, goTo: goTo, keptView, keepView, label,
        pagesInView: pagesInView, layOut: layOut, shown: shown,
        elementLayer: (index) => elements.createLayer(state.book, index, { fileUrl: fileUrl, act: act }) });
      buildStrip();
      reader.start();
      layOut();
      state.strip.draw();
      let pending = 0;
      window.addEventListener("resize", () => {
        clearTimeout(pending);
        pending = setTimeout(() => { layOut(); state.strip.draw(); }, 150);
      });
      window.addEventListener("keydown", onKey);
      // In full screen a browser leaves it on Esc before the page hears the
      // key; locked, Esc comes to the page (held down it still leaves), so
      // that it closes what is open first. The player's window decides itself.
      if (!(host && host.inPlayer) && navigator.keyboard && navigator.keyboard.lock) {
        document.addEventListener("fullscreenchange", () => {
          if (document.fullscreenElement) navigator.keyboard.lock(["Escape"]).catch(() => {});
          else navigator.keyboard.unlock();
        });
      }
      window.addEventListener("popstate", () => {
        const index = rules.pageFromAddress(location.href, state.book.pages.length, state.labels);
        if (index !== null) goTo(index);
      });
      $("pv-stage").addEventListener("wheel", onWheel, { passive: false });
      document.body.dataset.ready = "1";
    })
    .catch((e) => {
      const text = "The book's pages cannot be shown: " + ((e && e.message) || e);
      $("pv-stage").replaceChildren(el("p", { class: "pv-error", text: text }));
      if (host) host.report("pageview", text);
    });
}

// The page view as its page starts it; goTo counts pages from 1.
const pageView = Object.freeze({ start: start, goTo: (n) => goTo(n - 1), search: search });

export { pageView };
