// The page view's search results: the hits of search as you type
// (pageview-search.js), each its page number and the words around it with
// the hit in a <mark>. The panel never covers the page a hit leads to: on a
// wide view it stands beside the book, which is laid out again narrower;
// on a narrow one it is a sheet from the bottom that folds away as soon as
// a hit is chosen (and comes back as the reader returns to the search box).
const WIDE = 720; // px of the view from which the panel stands beside the book

// What the results say of themselves: the count of places, and which
// pages could not be read, so that a failed read never reads as a word
// that is not there. label(i) is what page i (0-based) is called: its
// label where the book has labels, else its number.
function resultStatus(found, listed, unread, label) {
  const called = label || ((i) => String(i + 1));
  const places = !found.total ? "" : found.more ? "The first " + listed + " of " + found.total + " places."
    : found.total === 1 ? "1 place." : found.total + " places.";
  if (!unread.length) return places || "No page has it.";
  const named = unread.slice(0, 5).map(called).join(", ") + (unread.length > 5 ? ", \u2026" : "");
  const cannot = (unread.length === 1 ? "Page " + named + " could not be read"
    : unread.length + " pages could not be read (" + named + ")") + ": search again to try them once more.";
  return (places || "No page that could be read has it.") + " " + cannot;
}

// options: stage (the book's area), choose(hit), relayout() (after the
// book's area changed), label(i) (what page i is called, as resultStatus's).
function createResults(options) {
  const panel = document.createElement("aside");
  panel.id = "pv-results";
  panel.hidden = true;
  panel.setAttribute("aria-label", "Search results");
  const heading = document.createElement("h2");
  heading.id = "pv-results-title";
  const close = Object.assign(document.createElement("button"), { type: "button", className: "pv-close",
    title: "Close (Esc)", textContent: "\u2715" });
  close.setAttribute("aria-label", "Close the search results");
  const list = document.createElement("ol");
  list.id = "pv-hits";
  panel.append(close, heading, list);
  const status = document.createElement("p");
  status.className = "pv-results-status";
  status.setAttribute("role", "status");
  panel.append(status);
  close.addEventListener("click", () => hide());

  let hits = [];
  let beside = false;

  // The panel beside the book spans the book's area exactly.
  function fit() {
    if (panel.hidden || !beside) return;
    const stage = options.stage();
    panel.style.top = stage.offsetTop + "px";
    panel.style.height = stage.offsetHeight + "px";
  }

  function setBeside(on) {
    const root = document.getElementById("pageview");
    const was = root.classList.contains("pv-results-beside");
    beside = on;
    root.classList.toggle("pv-results-beside", on);
    panel.classList.toggle("pv-beside", on);
    panel.classList.toggle("pv-sheet", !on);
    if (!on) { panel.style.top = ""; panel.style.height = ""; }
    if (was !== on) options.relayout();
    fit();
  }

  function entry(hit, k) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "pv-hit";
    button.dataset.page = String(hit.page + 1);
    button.dataset.hit = String(k);
    const where = document.createElement("strong");
    where.textContent = "Page " + (options.label ? options.label(hit.page) : hit.page + 1);
    const words = document.createElement("span");
    words.className = "pv-context";
    const mark = document.createElement("mark");
    mark.textContent = hit.match;
    words.append(hit.before, mark, hit.after);
    button.append(where, " ", words);
    button.addEventListener("click", () => choose(k));
    const item = document.createElement("li");
    item.append(button);
    return item;
  }

  // The hits of query: { hits, total, more } as pageview-search finds them;
  // unread the pages (0-based) whose text could not be read.
  function show(query, found, unread) {
    hits = found.hits;
    heading.textContent = "\u201c" + query.trim() + "\u201d";
    list.replaceChildren(...hits.map(entry));
    status.textContent = resultStatus(found, hits.length, unread || [], options.label);
    panel.hidden = false;
    panel.classList.remove("pv-folded");
    setBeside(window.innerWidth >= WIDE);
  }

  // While a long book's texts are read: how far it has come.
  function reading(query, done, count) {
    heading.textContent = "\u201c" + query.trim() + "\u201d";
    status.textContent = "Reading the pages\u2026 " + done + " of " + count;
    if (panel.hidden) {
      hits = [];
      list.replaceChildren();
      panel.hidden = false;
      panel.classList.remove("pv-folded");
      setBeside(window.innerWidth >= WIDE);
    }
  }

  function choose(k) {
    const hit = hits[k];
    if (!hit) return false;
    for (const b of list.querySelectorAll(".pv-hit")) b.classList.toggle("pv-chosen", b.dataset.hit === String(k));
    // A sheet goes out of the way of the page it leads to.
    if (!beside) panel.classList.add("pv-folded");
    options.choose(hit);
    return true;
  }

  function hide() {
    if (panel.hidden) return;
    panel.hidden = true;
    setBeside(false);
  }

  function unfold() {
    if (!panel.hidden && hits.length) panel.classList.remove("pv-folded");
  }

  window.addEventListener("resize", () => {
    if (!panel.hidden) setBeside(window.innerWidth >= WIDE);
  });

  return {
    panel: panel, show: show, reading: reading, hide: hide, unfold: unfold, fit: fit,
    first: () => choose(0),
    isOpen: () => !panel.hidden,
  };
}

export { WIDE, resultStatus, createResults };
