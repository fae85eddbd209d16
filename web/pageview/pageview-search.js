// Search as you type over the page view's pages: every place a query stands
// in a page's text or in its text elements, without regard to case or
// accents, with a few words either side, in page order and at most a
// bounded number of them. Pure (node tests it); the results panel is
// pageview.js's.
const LIMIT = 200;       // hits listed at most: a panel of more is read by no one
const WORDS_AROUND = 5;  // words of context either side of a hit

// Folds text for matching and keeps, for every folded character, where it
// came from, so that a hit found in the folded text is cut from the
// original one. Lower case, accents dropped, runs of white space as one.
function foldWithMap(text) {
  let folded = "";
  const from = [];
  let space = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.codePointAt(i);
    const ch = String.fromCodePoint(code);
    const wide = ch.length;
    if (/\s/.test(ch)) {
      if (!space) { folded += " "; from.push(i); }
      space = true;
    } else {
      space = false;
      const bare = ch.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
      for (let k = 0; k < bare.length; k++) { folded += bare[k]; from.push(i); }
    }
    i += wide - 1;
  }
  from.push(text.length);
  return { folded: folded, from: from };
}

// The query as it is matched: folded, spaces as one, trimmed; "" for none.
function foldQuery(query) {
  return foldWithMap(String(query == null ? "" : query)).folded.trim();
}

// Up to n words before position at in text, and after position end.
function wordsBefore(text, at, n) {
  const part = text.slice(0, at);
  const words = part.split(/(\s+)/);
  let kept = "", count = 0;
  for (let k = words.length - 1; k >= 0; k--) {
    const w = words[k];
    if (/\S/.test(w)) {
      if (count === n) return { text: kept, cut: true };
      count++;
    }
    kept = w + kept;
  }
  return { text: kept, cut: false };
}

function wordsAfter(text, end, n) {
  const words = text.slice(end).split(/(\s+)/);
  let kept = "", count = 0;
  for (const w of words) {
    if (/\S/.test(w)) {
      if (count === n) return { text: kept, cut: true };
      count++;
    }
    kept += w;
  }
  return { text: kept, cut: false };
}

const tidy = (text) => text.replace(/\s+/g, " ");

// Every place of wanted (folded) in text: { at, end } in text's own positions.
function places(text, wanted) {
  const { folded, from } = foldWithMap(text);
  const found = [];
  for (let k = folded.indexOf(wanted); k >= 0; k = folded.indexOf(wanted, k + wanted.length)) {
    found.push({ at: from[k], end: from[k + wanted.length - 1] + 1 });
  }
  // A hit ends after the whole of its last character (an accented one folded to two).
  for (const p of found) {
    while (p.end < text.length && /[\u0300-\u036f]/.test(text[p.end])) p.end++;
  }
  return found;
}

// The hit with its words around: { before, match, after }, the ends cut
// off marked with "…".
function context(text, at, end, around) {
  const before = wordsBefore(text, at, around), after = wordsAfter(text, end, around);
  return {
    before: (before.cut ? "\u2026" : "") + tidy(before.text).replace(/^ /, ""),
    match: tidy(text.slice(at, end)),
    after: tidy(after.text).replace(/ $/, "") + (after.cut ? "\u2026" : ""),
  };
}

// The hits of query over the pages, in page order (within a page the
// page's text first, then its text elements in their order). sources[i]
// is page i's { text, elements: [{ index, content }] }. Gives { hits,
// total, more }: at most limit hits, total all of them, more when some
// were left out. Each hit: { page (0-based), source "text" | "element",
// element (its 1-based index in the page's list, for an element), at, end,
// nth (its place among the same source's hits), before, match, after }.
function findHits(sources, query, options) {
  const limit = (options && options.limit) || LIMIT;
  const around = (options && options.around) || WORDS_AROUND;
  const wanted = foldQuery(query);
  const hits = [];
  let total = 0;
  if (!wanted) return { hits: hits, total: 0, more: false };
  (sources || []).forEach((source, page) => {
    if (!source) return;
    const parts = [{ source: "text", element: null, text: source.text || "" }];
    for (const e of source.elements || []) parts.push({ source: "element", element: e.index, text: e.content || "" });
    for (const part of parts) {
      places(part.text, wanted).forEach((p, nth) => {
        total++;
        if (hits.length >= limit) return;
        hits.push(Object.assign({ page: page, source: part.source, element: part.element, at: p.at, end: p.end,
          nth: nth }, context(part.text, p.at, p.end, around)));
      });
    }
  });
  return { hits: hits, total: total, more: total > hits.length };
}

// What each page offers to search, from the book and the pages' texts.
function sourcesOf(book, texts) {
  return (book.pages || []).map((page, i) => ({
    text: (texts && texts[i]) || "",
    elements: ((page && page.elements) || [])
      .map((e, k) => ({ e: e, index: k + 1 }))
      .filter((x) => x.e && x.e.kind === "text" && typeof x.e.content === "string" && x.e.content)
      .map((x) => ({ index: x.index, content: x.e.content })),
  }));
}

// fn called once input has paused for wait ms; .now() calls it at once
// with the last arguments, .cancel() drops the pending call.
function debounce(fn, wait, timers) {
  const clock = timers || { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t) };
  let timer = null, last = [];
  const run = () => { timer = null; return fn(...last); };
  const debounced = (...args) => {
    last = args;
    if (timer !== null) clock.clear(timer);
    timer = clock.set(run, wait);
  };
  debounced.cancel = () => { if (timer !== null) clock.clear(timer); timer = null; };
  debounced.now = (...args) => {
    if (args.length) last = args;
    debounced.cancel();
    return run();
  };
  return debounced;
}

export { LIMIT, foldQuery, places, context, findHits, sourcesOf, debounce };
