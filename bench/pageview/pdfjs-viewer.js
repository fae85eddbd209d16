// pdf.js's viewer for the bench: its components as its own viewer joins
// them, the page fitted to the view, and the keys its viewer gives for
// turning (→, Page Down, Space next; ←, Page Up back). What the bench
// reads: window.bench (rendered pages with their times, find state).
"use strict";
pdfjsLib.GlobalWorkerOptions.workerSrc = "node_modules/pdfjs-dist/build/pdf.worker.min.js";
const container = document.getElementById("viewerContainer");
const eventBus = new pdfjsViewer.EventBus();
const linkService = new pdfjsViewer.PDFLinkService({ eventBus });
const findController = new pdfjsViewer.PDFFindController({ eventBus, linkService });
const viewer = new pdfjsViewer.PDFViewer({ container, eventBus, linkService, findController, textLayerMode: 1 });
linkService.setViewer(viewer);
const bench = { rendered: new Map(), found: null, matches: 0, viewer, eventBus };
window.bench = bench;
eventBus.on("pagesinit", () => { viewer.currentScaleValue = "page-fit"; });
eventBus.on("pagerendered", (e) => { if (!bench.rendered.has(e.pageNumber)) bench.rendered.set(e.pageNumber, performance.now()); });
eventBus.on("updatefindcontrolstate", (e) => { if (e.state === 0 && bench.found === null) bench.found = performance.now(); });
eventBus.on("updatefindmatchescount", (e) => { bench.matches = e.matchesCount.total; });
window.addEventListener("resize", () => { viewer.currentScaleValue = "page-fit"; });
window.addEventListener("keydown", (e) => {
  if (["ArrowRight", "PageDown", " "].includes(e.key)) { viewer.nextPage(); e.preventDefault(); }
  if (["ArrowLeft", "PageUp"].includes(e.key)) { viewer.previousPage(); e.preventDefault(); }
});
bench.search = (query) => eventBus.dispatch("find", { source: null, type: "", query, caseSensitive: false,
  entireWord: false, highlightAll: true, findPrevious: false, matchDiacritics: false });
const file = new URL(location.href).searchParams.get("file");
pdfjsLib.getDocument({ url: file }).promise.then((pdf) => {
  viewer.setDocument(pdf);
  linkService.setDocument(pdf, null);
});
