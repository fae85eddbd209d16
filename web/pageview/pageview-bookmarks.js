// The reader's own bookmarks in the page view: the bar's button that sets
// or removes one on the page being read (key B), and the contents' section
// "Your bookmarks", each a followed link to its page with a button that
// removes it. They are kept with the reader's place (reader-state.js).
const BUTTON_ID = "pv-mark";
const LIST_ID = "pv-own-list";

// The bar's button; toggle() sets or removes the bookmark of the page read.
function button(el, toggle) {
  return el("button", { id: BUTTON_ID, title: "Bookmark this page (B)", "aria-label": "Bookmark this page",
    "aria-pressed": "false", text: "\u2606", onclick: toggle });
}

// The button shows whether the page being read has a bookmark.
function showButton(marked) {
  const b = document.getElementById(BUTTON_ID);
  if (!b) return;
  const label = marked ? "Remove bookmark" : "Bookmark this page";
  b.setAttribute("aria-label", label);
  b.title = label + " (B)";
  b.setAttribute("aria-pressed", String(marked));
  b.textContent = marked ? "\u2605" : "\u2606";
  b.classList.toggle("pv-marked", marked);
}

// The section in the contents (toc, the contents' element), made once and
// drawn again for every change. marks: [{page, note}]; addressFor(n) the
// address of page n; follow(n) turns to it; remove(n) removes its mark;
// label(n) is what the page is called (its label, else its number).
function showList(el, toc, marks, addressFor, follow, remove, label) {
  const called = label || String;
  let list = document.getElementById(LIST_ID);
  if (!list) {
    list = el("ol", { id: LIST_ID });
    toc.append(el("section", { id: "pv-own", "aria-labelledby": "pv-own-title" },
      el("h3", { id: "pv-own-title", text: "Your bookmarks" }), list));
  }
  list.replaceChildren();
  for (const mark of marks) {
    const a = el("a", { href: addressFor(mark.page), "data-page": String(mark.page), class: "pv-toc-own" },
      mark.note || "Page " + called(mark.page), el("small", { text: " " + called(mark.page) }));
    a.addEventListener("click", (e) => {
      if (e.ctrlKey || e.metaKey || e.shiftKey || e.button !== 0) return;
      e.preventDefault();
      follow(mark.page);
    });
    const x = el("button", { class: "pv-own-remove", "data-page": String(mark.page), text: "\u2715",
      title: "Remove bookmark", "aria-label": "Remove the bookmark of page " + called(mark.page),
      onclick: () => remove(mark.page) });
    list.append(el("li", {}, a, " ", x));
  }
  if (!marks.length) list.append(el("li", { class: "pv-own-none", text: "None yet: B marks the page you read." }));
}

export { button, showButton, showList };
