// The page view's reader controls: the views (one page, two pages, a grid
// of all pages), the zoom over the pages in view, the keys' help, the live
// announcement of the page, printing and the download button, the phone
// toolbar's overflow menu, and the book's own ways (right-to-left order,
// stiff pages, its background). pageview.js owns the pages and their
// turning and calls in here; the rules are pageview-rules.js.
import * as rules from "./pageview-rules.js";
import { createVirtualList, gridShape } from "./pageview-virtual.js";

// The pageview.js parts the reader needs: state (to read: pageview.js
// alone writes it), el, $, fileUrl, goTo, pagesInView, layOut, shown,
// elementLayer (a page's elements, or null), keptView() and keepView(view)
// (the view kept with the reader's place), label(i) (what page i is called:
// its label, else its number).
function create(view) {
  const { state, el, $ } = view;
  const book = state.book;
  const count = book.pages.length;
  const rtl = !!book.rightToLeft;
  const order = rules.libraryOrder(count, rtl);
  const motion = window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  const reader = { view: "two", lastPageView: "two", helpFrom: null };

  // The one place the reader's choices are kept: the view, with the place
  // and the reader's bookmarks (reader-state.js). A value stores, none reads.
  function kept(name, value) {
    if (name !== "view") return null;
    if (value === undefined) return view.keptView();
    view.keepView(value);
    return null;
  }

  function reduced() { return !!(motion && motion.matches); }
  // The library reads its turn's length at each turn: a change counts at once.
  if (motion && motion.addEventListener) motion.addEventListener("change", () => {
    if (state.flip) state.flip.getSettings().flippingTime = reduced() ? 1 : 600;
  });

  // ---- The bar ----------------------------------------------------------------

  function button(id, label, text, onclick, extra) {
    return el("button", Object.assign({ id: id, type: "button", title: label, "aria-label": label, text: text,
      onclick: onclick }, extra || {}));
  }

  function icon(outline) {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("aria-hidden", "true");
    svg.setAttribute("class", "pv-icon");
    const path = document.createElementNS(ns, "path");
    path.setAttribute("d", outline);
    svg.append(path);
    return svg;
  }

  // Less used controls: on the bar when there is room, in the "⋯" menu on a phone.
  const minor = [];

  function buildBar() {
    // Symbols alone name nothing to a screen reader.
    for (const b of document.querySelectorAll("#pv-bar button, #pv-bar a"))
      if (!b.getAttribute("aria-label") && b.title) b.setAttribute("aria-label", b.title);
    $("pv-zoom").classList.add("pv-minor");
    $("pv-full").classList.add("pv-minor");
    $("pv-movie").classList.add("pv-minor");
    const views = el("span", { id: "pv-views", class: "pv-minor", role: "group", "aria-label": "View" },
      button("pv-view-one", "One page (1)", "\u25af", () => setView("one")),
      button("pv-view-two", "Two pages (2)", "\u25af\u25af", () => setView("two")),
      button("pv-view-grid", "All pages (3)", "\u25a6", () => setView("grid")));
    const bar = $("pv-bar");
    const extras = [views,
      button("pv-print-button", "Print (P)", "", () => print(), { class: "pv-minor" }),
      button("pv-help-button", "Keys (?)", "?", () => openHelp(), { class: "pv-minor" })];
    if (book.downloads) {
      extras.push(el("a", { id: "pv-download", class: "pv-minor", download: "", href: "#", hidden: "",
        title: "Download", "aria-label": "Download", text: "\u2913" }));
    }
    extras.push(button("pv-more", "More", "\u22ef", () => toggleMenu(), {
      "aria-haspopup": "menu", "aria-expanded": "false", "aria-controls": "pv-more-menu" }));
    $("pv-zoom").after(...extras);
    // No font at hand draws a printer; a drawing of one.
    $("pv-print-button").append(icon("M6 9V3h12v6M6 18H4v-7h16v7h-2M7 14h10v7H7z"));
    for (const item of [["pv-view-one", "One page"], ["pv-view-two", "Two pages"], ["pv-view-grid", "All pages"],
      ["pv-zoom", "Zoom"], ["pv-full", "Full screen"], ["pv-print-button", "Print"], ["pv-help-button", "Keys"],
      ["pv-download", "Download"], ["pv-movie", "The book's own view"]]) {
      if ($(item[0])) minor.push(item);
    }
    const menu = el("div", { id: "pv-more-menu", role: "menu", "aria-label": "More", hidden: "" });
    for (const [id, label] of minor) {
      menu.append(el("button", { type: "button", role: "menuitem", "data-for": id, text: label,
        onclick: () => { toggleMenu(false); $(id).click(); } }));
    }
    // Up and down move through the menu's items, as in any menu.
    menu.addEventListener("keydown", (e) => {
      if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
      e.preventDefault();
      const items = [...menu.querySelectorAll("button:not([hidden])")];
      const at = items.indexOf(document.activeElement);
      items[(at + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length].focus();
    });
    bar.after(menu);
    if (rtl) {
      $("pv-prev").textContent = "\u25b6";
      $("pv-next").textContent = "\u25c0";
      $("pv-prev").title = "Previous page (\u2192)";
      $("pv-next").title = "Next page (\u2190)";
      $("pv-prev").setAttribute("aria-label", $("pv-prev").title);
      $("pv-next").setAttribute("aria-label", $("pv-next").title);
    }
  }

  function toggleMenu(open) {
    const menu = $("pv-more-menu");
    const show = open === undefined ? menu.hidden : open;
    for (const item of menu.children) item.hidden = !!$(item.dataset.for).hidden;
    menu.hidden = !show;
    $("pv-more").setAttribute("aria-expanded", String(show));
    if (show) menu.querySelector("button:not([hidden])").focus();
  }

  // ---- Views ------------------------------------------------------------------

  // The grid holds the cells near its view only, made as it scrolls, and
  // none before it is first shown.
  let grid = null;
  function buildGrid() {
    const holder = el("nav", { id: "pv-grid", "aria-label": "All pages", hidden: "" });
    if (rtl) holder.setAttribute("dir", "rtl");
    $("pv-stage").after(holder);
  }

  function gridCell(i) {
    const page = book.pages[i];
    const picture = page.photoThumbnail || page.thumbnail || page.small || page.picture;
    const cell = el("button", { type: "button", class: "pv-cell", "data-page": String(i + 1),
      "aria-label": "Page " + view.label(i), onclick: () => { setView(reader.lastPageView); view.goTo(i); } });
    cell.append(picture ? el("img", { src: view.fileUrl(picture), alt: "", draggable: "false" })
      : el("span", { class: "pv-blank" }));
    cell.append(el("span", { class: "pv-number", text: view.label(i) }));
    if (view.pagesInView().includes(i)) cell.classList.add("pv-current");
    return cell;
  }

  function drawGrid() {
    const holder = $("pv-grid");
    if (!grid) {
      grid = createVirtualList({
        scroller: holder, count: count, over: 2, make: gridCell,
        shape: () => {
          const width = holder.clientWidth;
          if (!(width > 0)) return null;
          return Object.assign(gridShape(width, state.ratio, 120, 12, 12),
            { horizontal: false, rightToLeft: rtl, pad: 12, gap: 12 });
        },
      });
      window.addEventListener("resize", () => { if (!holder.hidden) grid.draw(); });
    }
    grid.show(state.page);
  }

  function setView(name) {
    reader.view = rules.viewFromStored(name);
    if (reader.view !== "grid") reader.lastPageView = reader.view;
    document.body.dataset.view = reader.view;
    $("pv-grid").hidden = reader.view !== "grid";
    $("pv-stage").hidden = reader.view === "grid";
    for (const v of ["one", "two", "grid"]) $("pv-view-" + v).setAttribute("aria-pressed", String(v === reader.view));
    kept("view", reader.view);
    if (reader.view === "grid") {
      // Opened in the grid: no pages laid out yet, but the place is known.
      if (!state.flip) view.shown(state.page);
      drawGrid();
      const current = grid.item(state.page);
      if (current) current.focus();
      return;
    }
    view.layOut();
  }

  // ---- Zoom -------------------------------------------------------------------

  const zoom = { pages: [], level: 1, x: 0, y: 0, pointers: new Map(), pinch: null };

  function buildZoom() {
    const z = $("pv-zoomer");
    z.setAttribute("role", "dialog");
    z.setAttribute("aria-label", "Zoom");
    z.replaceChildren(
      el("div", { id: "pv-zoombar" },
        button("pv-zoom-out", "Zoom out (\u2212)", "\u2212", () => zoomBy(1 / 1.25)),
        el("output", { id: "pv-zoom-level", "aria-live": "polite", "aria-label": "Zoom level", text: "100%" }),
        button("pv-zoom-in", "Zoom in (+)", "+", () => zoomBy(1.25)),
        // Named as they read, the key after (a name that is not the text
        // shown misleads those who speak the names).
        button("pv-zoom-fit", "Fit page (0)", "Fit page", () => fit("page")),
        button("pv-zoom-width", "Fit width (W)", "Fit width", () => fit("width")),
        button("pv-zoom-close", "Close the zoom (Esc)", "\u2715", () => unzoom())),
      el("div", { id: "pv-zoomview" }, el("div", { id: "pv-zoomsheet" })));
    const pane = $("pv-zoomview");
    pane.addEventListener("pointerdown", onPointerDown);
    pane.addEventListener("pointermove", onPointerMove);
    pane.addEventListener("pointerup", onPointerUp);
    pane.addEventListener("pointercancel", onPointerUp);
    pane.addEventListener("wheel", (e) => {
      e.preventDefault();
      zoomAt(rules.zoomStep(zoom.level, e.deltaY < 0 ? 1.1 : 1 / 1.1), pointIn(e));
    }, { passive: false });
    pane.addEventListener("dragstart", (e) => e.preventDefault());
  }

  function sheetSize() {
    const w = book.pageWidth > 0 ? book.pageWidth : Math.round(1000 * state.ratio);
    const h = book.pageHeight > 0 ? book.pageHeight : 1000;
    return { pageWidth: w, width: w * zoom.pages.length, height: h };
  }

  function paneSize() {
    const pane = $("pv-zoomview");
    return { width: pane.clientWidth, height: pane.clientHeight };
  }

  function place() {
    const sheet = sheetSize();
    const limited = rules.panLimits({ x: zoom.x, y: zoom.y }, paneSize(),
      { width: sheet.width * zoom.level, height: sheet.height * zoom.level });
    zoom.x = limited.x;
    zoom.y = limited.y;
    const s = $("pv-zoomsheet");
    s.style.width = sheet.width + "px";
    s.style.height = sheet.height + "px";
    s.style.transform = "translate(" + zoom.x + "px, " + zoom.y + "px) scale(" + zoom.level + ")";
    $("pv-zoom-level").textContent = Math.round(zoom.level * 100) + "%";
    const z = $("pv-zoomer");
    z.dataset.level = String(zoom.level);
    z.dataset.x = String(Math.round(zoom.x));
    z.dataset.y = String(Math.round(zoom.y));
  }

  function zoomAt(level, point) {
    const moved = rules.zoomAround({ x: zoom.x, y: zoom.y }, zoom.level, level, point);
    zoom.level = level;
    zoom.x = moved.x;
    zoom.y = moved.y;
    place();
  }

  function zoomBy(factor) {
    if ($("pv-zoomer").hidden) return;
    const pane = paneSize();
    zoomAt(rules.zoomStep(zoom.level, factor), { x: pane.width / 2, y: pane.height / 2 });
  }

  function fit(mode) {
    zoom.level = rules.zoomFit(mode, paneSize(), sheetSize());
    zoom.x = 0;
    zoom.y = 0;
    place();
  }

  function pointIn(e) {
    const r = $("pv-zoomview").getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  function onPointerDown(e) {
    if (e.button !== undefined && e.button > 0) return;
    $("pv-zoomview").setPointerCapture(e.pointerId);
    zoom.pointers.set(e.pointerId, pointIn(e));
    zoom.pinch = null;
    if (zoom.pointers.size === 2) {
      const [p, q] = [...zoom.pointers.values()];
      zoom.pinch = { distance: Math.hypot(p.x - q.x, p.y - q.y) };
    }
    e.preventDefault();
  }

  function onPointerMove(e) {
    const before = zoom.pointers.get(e.pointerId);
    if (!before) return;
    const now = pointIn(e);
    zoom.pointers.set(e.pointerId, now);
    if (zoom.pointers.size === 2) {
      // Two fingers: the zoom follows their distance, around their middle.
      const [a, b] = [...zoom.pointers.values()];
      const distance = Math.hypot(a.x - b.x, a.y - b.y);
      const middle = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
      if (zoom.pinch && zoom.pinch.distance > 0)
        zoomAt(rules.zoomStep(zoom.level, distance / zoom.pinch.distance), middle);
      zoom.pinch = { distance: distance };
      return;
    }
    zoom.x += now.x - before.x;
    zoom.y += now.y - before.y;
    place();
  }

  function onPointerUp(e) {
    zoom.pointers.delete(e.pointerId);
    zoom.pinch = null;
  }

  // Opens the zoom on the pages in view with page (0-based), at the
  // pointer's place when given (a Ctrl+wheel on the book).
  function openZoom(page, point) {
    const inView = view.pagesInView().includes(page) ? view.pagesInView() : [page];
    const withPicture = inView.filter((p) => book.pages[p].picture || book.pages[p].small);
    if (!withPicture.length) return;
    zoom.pages = rtl ? inView.slice().reverse() : inView;
    $("pv-zoomsheet").replaceChildren(...zoom.pages.map((p) => {
      const pic = book.pages[p].picture || book.pages[p].small;
      const holder = el("div", { class: "pv-zoompage", "data-page": String(p + 1) });
      holder.append(pic ? el("img", { src: view.fileUrl(pic), alt: "Page " + view.label(p), draggable: "false" })
        : el("div", { class: "pv-missing", text: String(p + 1) }));
      // The page's elements, at their places on the larger page.
      const layer = view.elementLayer ? view.elementLayer(p) : null;
      if (layer) holder.append(layer);
      return holder;
    }));
    reader.zoomFrom = document.activeElement;
    $("pv-zoomer").hidden = false;
    document.body.dataset.zoom = zoom.pages.map((p) => p + 1).join(",");
    fit("page");
    if (point) zoomAt(rules.zoomStep(zoom.level, 1.25), point);
    $("pv-zoom-close").focus();
  }

  function unzoom() {
    if ($("pv-zoomer").hidden) return false;
    $("pv-zoomer").hidden = true;
    for (const media of $("pv-zoomsheet").querySelectorAll("audio, video")) media.pause();
    delete document.body.dataset.zoom;
    zoom.pointers.clear();
    if (reader.zoomFrom && reader.zoomFrom.focus) reader.zoomFrom.focus();
    return true;
  }

  // ---- Help -------------------------------------------------------------------

  function buildHelp() {
    const rows = rules.keyTable(rtl).map(([keys, does]) =>
      el("tr", {}, el("th", { scope: "row" }, ...keys.flatMap((k, i) => (i ? [" ", el("kbd", { text: k })]
        : [el("kbd", { text: k })]))), el("td", { text: does })));
    const table = el("table", {}, el("tbody", {}, ...rows));
    const help = el("div", { id: "pv-help", role: "dialog", "aria-modal": "true", "aria-labelledby": "pv-help-title",
      hidden: "" },
      el("div", { id: "pv-help-box" },
        button("pv-help-close", "Close the help (Esc)", "\u2715", () => closeHelp(), { class: "pv-close" }),
        el("h2", { id: "pv-help-title", text: "Keys" }), table));
    help.addEventListener("click", (e) => { if (e.target === help) closeHelp(); });
    // The focus stays in the help while it is open.
    help.addEventListener("keydown", (e) => {
      if (e.key === "Tab") { e.preventDefault(); $("pv-help-close").focus(); }
    });
    $("pageview").append(help);
  }

  function openHelp() {
    if (!$("pv-help").hidden) return;
    reader.helpFrom = document.activeElement;
    $("pv-help").hidden = false;
    $("pv-help-close").focus();
  }

  function closeHelp() {
    if ($("pv-help").hidden) return false;
    $("pv-help").hidden = true;
    const back = reader.helpFrom;
    reader.helpFrom = null;
    if (back && back.focus && document.contains(back)) back.focus();
    return true;
  }

  // ---- Announcement, print, download --------------------------------------------

  function buildOthers() {
    $("pageview").append(el("div", { id: "pv-announce", class: "pv-offscreen", "aria-live": "polite",
      "aria-atomic": "true" }), el("div", { id: "pv-print", "aria-hidden": "true" }));
    document.documentElement.style.setProperty("--pv-ratio", String(state.ratio));
    const background = rules.backgroundStyle(book.background, view.fileUrl);
    if (background) $("pv-stage").style.background = background;
    document.body.dataset.direction = rtl ? "rtl" : "ltr";
    if (rtl) $("pv-strip").setAttribute("dir", "rtl");
    // The sheets are made as the print begins, every page one, and go after it.
    window.addEventListener("beforeprint", () => printSheets());
    window.addEventListener("afterprint", () => $("pv-print").replaceChildren());
    // A tap elsewhere closes the menu.
    document.addEventListener("pointerdown", (e) => {
      if (!e.target.closest("#pv-more, #pv-more-menu") && !$("pv-more-menu").hidden) toggleMenu(false);
    });
  }

  // Every page of the book a sheet, its large picture where it has one.
  function printSheets() {
    const printed = $("pv-print");
    if (printed.children.length) return printed;
    printed.replaceChildren(...book.pages.map((page, i) => {
      const name = page.picture || page.small;
      return name ? el("img", { class: "pv-print-page", src: view.fileUrl(name), alt: "", "data-page": String(i + 1) })
        : el("div", { class: "pv-print-page pv-print-blank", "data-page": String(i + 1) });
    }));
    return printed;
  }

  // The print button's print: once the sheets' pictures are there (or
  // cannot be), so that no sheet prints blank.
  function print() {
    const pictures = [...printSheets().querySelectorAll("img")];
    Promise.all(pictures.map((img) => (img.complete ? null : new Promise((resolve) => {
      img.addEventListener("load", resolve, { once: true });
      img.addEventListener("error", resolve, { once: true });
    })))).then(() => window.print());
  }

  function shown(inView) {
    const said = rules.announcement(inView, count, state.labels);
    const live = $("pv-announce");
    if (live.textContent !== said) live.textContent = said;
    const a = $("pv-download");
    if (a) {
      const file = rules.downloadFor(book, inView);
      a.hidden = !file;
      a.href = file ? view.fileUrl(file) : "#";
      if (file) a.setAttribute("download", file.split("/").pop());
    }
    if (grid) for (const c of grid.items()) c.classList.toggle("pv-current", inView.includes(Number(c.dataset.page) - 1));
  }

  // ---- What pageview.js asks ------------------------------------------------------

  buildBar();
  buildGrid();
  buildZoom();
  buildHelp();
  buildOthers();

  return {
    start() { setView(kept("view") || "two"); },
    bookSize: (w, h, ratio, n) => (reader.view === "grid" ? null : rules.bookSizeFor(reader.view, w, h, ratio, n)),
    flippingTime: () => (reduced() ? 1 : 600),
    toLibrary: (p) => order.toLibrary(p),
    // The book's page for a page the library reports, kept as read while it stays in view.
    fromLibrary: (j, landscape) => rules.keptPage(state.page, order.toBook(j), landscape, count),
    // The library's pages: the book's in its order, a right-to-left book's
    // backwards after a blank page where its count is odd.
    librarySize: order.size,
    libraryPage(j, pageElement) {
      if (order.pad && j === 0) return el("div", { class: "pv-page pv-pad", "aria-hidden": "true" });
      return pageElement(order.toBook(j));
    },
    // A step of the reading way: at once with reduced motion, else the
    // library's turn, which runs the other way in a right-to-left book.
    turn(step) {
      const to = rules.turnedPage(state.page, step, state.landscape, count);
      if (view.pagesInView().includes(to)) return;
      if (reduced()) { view.goTo(to); return; }
      if ((step > 0) !== rtl) { state.flip.flipNext("bottom"); return; }
      // The library's own backward turn in one page starts off the page,
      // where a turn by click (which it is, to the library) is refused.
      const settings = state.flip.getSettings();
      const byClick = settings.disableFlipByClick;
      settings.disableFlipByClick = false;
      try {
        state.flip.flipPrev("bottom");
      } finally {
        settings.disableFlipByClick = byClick;
      }
    },
    // The library reached the blank page of a right-to-left book: back to the last.
    padReached: (j) => order.pad && j === 0,
    sides: (inView) => rules.sides(inView, state.landscape, rtl),
    shown: shown,
    zoom: openZoom,
    zoomBy: zoomBy,
    fit: fit,
    unzoom: unzoom,
    zoomed: () => !$("pv-zoomer").hidden,
    helpOpen: () => !$("pv-help").hidden,
    escape: () => toggleMenuClosed() || closeHelp() || unzoom(),
    run(command) {
      const actions = { help: openHelp, print: print, viewOne: () => setView("one"),
        viewTwo: () => setView("two"), viewGrid: () => setView("grid"), zoomIn: () => zoomBy(1.25),
        zoomOut: () => zoomBy(1 / 1.25), fitPage: () => fit("page"), fitWidth: () => fit("width") };
      if (!actions[command]) return false;
      actions[command]();
      return true;
    },
    rightToLeft: rtl,
  };

  function toggleMenuClosed() {
    if ($("pv-more-menu").hidden) return false;
    toggleMenu(false);
    $("pv-more").focus();
    return true;
  }
}

export { create };
