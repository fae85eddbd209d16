// The pages' labels: a book made from a PDF names its pages as the PDF
// does ("iv", "A-3"), each page's "label" in the description (a string,
// or null for a page without one). Where the book has labels the page view
// shows a page's label wherever it shows its number, and a page the reader
// names (the page box, ?page=) is a label first: "5" is the page labelled
// "5" where the book has labels, else the fifth page. A page without a
// label (or a book without any) goes by its number. Pure (node tests it).
const MAX_LABEL = 64; // characters of a label kept; a longer one is cut

function cleanLabel(value) {
  if (typeof value !== "string") return "";
  return value.trim().slice(0, MAX_LABEL);
}

// The labels of book's pages. Gives:
//   any              whether any page has a label
//   of(i)            page i's (0-based) label, its number where it has none
//   span(pages)      the pages' labels joined as a range ("iv–v", "4–5")
//   find(text)       the page (0-based) that text names: a label (the first
//                    page that has it, exactly, else without regard to case),
//                    else a page number (beyond the book, its nearest page);
//                    null for neither
//   addressOf(i)     what ?page= says for page i so that find() leads back
//                    to it: its label, else its number; null where neither
//                    does (a repeated label, a number that is another
//                    page's label), and the address then names no page
function createLabels(book) {
  const pages = (book && Array.isArray(book.pages)) ? book.pages : [];
  const count = pages.length;
  const labels = pages.map((p) => cleanLabel(p && p.label));
  const exact = new Map(), folded = new Map();
  labels.forEach((label, i) => {
    if (!label) return;
    if (!exact.has(label)) exact.set(label, i);
    const lower = label.toLowerCase();
    if (!folded.has(lower)) folded.set(lower, i);
  });
  const any = exact.size > 0;
  const of = (i) => labels[i] || String(i + 1);

  function find(text) {
    const trimmed = String(text == null ? "" : text).trim();
    if (!count || !trimmed) return null;
    if (any) {
      if (exact.has(trimmed)) return exact.get(trimmed);
      const lower = trimmed.toLowerCase();
      if (folded.has(lower)) return folded.get(lower);
    }
    if (!/^[0-9]{1,9}$/.test(trimmed)) return null;
    return Math.max(0, Math.min(Number(trimmed), count) - 1);
  }

  function addressOf(i) {
    if (!any) return String(i + 1);
    if (labels[i] && find(labels[i]) === i) return labels[i];
    return find(String(i + 1)) === i ? String(i + 1) : null;
  }

  function span(inView) {
    if (!inView.length) return "";
    const first = of(inView[0]);
    return inView.length > 1 ? first + "\u2013" + of(inView[inView.length - 1]) : first;
  }

  return { any: any, count: count, of: of, find: find, addressOf: addressOf, span: span };
}

// What the page box's neighbour says of the pages in view: "–5 / 12"
// without labels (the box shows the first number); with them the labels'
// range after the box's label and where they stand in the book,
// "–v (4–5 of 250)".
function countText(labels, inView) {
  const last = inView.length > 1 ? "\u2013" + labels.of(inView[inView.length - 1]) : "";
  if (!labels.any) return last + " / " + labels.count;
  const numbers = (inView[0] + 1) + (inView.length > 1 ? "\u2013" + (inView[inView.length - 1] + 1) : "");
  return last + " (" + numbers + " of " + labels.count + ")";
}

// A language tag as a document's lang takes it ("en", "de-CH", "zh-Hant"),
// or "" for anything else.
function languageTag(value) {
  const tag = typeof value === "string" ? value.trim() : "";
  return /^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*$/.test(tag) && tag.length <= 35 ? tag : "";
}

export { MAX_LABEL, createLabels, countText, languageTag };
