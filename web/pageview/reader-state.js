// The reader's state of a book, for the page view: the page where the
// reader stopped, the view shown and the reader's own bookmarks, kept by the
// book's identity. In a browser the page's local storage keeps it (under
// "leafdeck:" + identity); in the player the page's profile is off the
// record, so the program keeps it (ReaderState.h), asked through the bridge.
// Both keep one JSON text per book, {page, view, bookmarks: [{page, note}]},
// bounded as the program bounds it: what does not fit is left out here, not
// refused there.
// As the program's bounds (ReaderState.h).
import * as bridge from "../shared/bridge.js";
const MAX_PAGE = 100000;
const MAX_BOOKMARKS = 500;
const MAX_NOTE = 200;
const MAX_VIEW = 32;
// How long the page view waits after a change before it is kept.
const SAVE_DELAY = 500;

const KEY_PREFIX = "leafdeck:";
// Where the browser kept the page alone before the bookmarks came.
const OLD_KEY_PREFIX = "leafdeck.pageview.place.";

function empty() {
  return { page: 0, view: "", bookmarks: [] };
}

function isPageNumber(n) {
  return Number.isInteger(n) && n >= 1 && n <= MAX_PAGE;
}

// A state from anything: what is not of its type or beyond a bound is
// left out; bookmarks one per page, in page order.
function normalize(value) {
  const state = empty();
  if (!value || typeof value !== "object") return state;
  if (isPageNumber(value.page)) state.page = value.page;
  if (typeof value.view === "string" && value.view.length <= MAX_VIEW) state.view = value.view;
  const seen = new Set();
  for (const mark of Array.isArray(value.bookmarks) ? value.bookmarks : []) {
    if (!mark || !isPageNumber(mark.page) || seen.has(mark.page)) continue;
    seen.add(mark.page);
    state.bookmarks.push({ page: mark.page, note: typeof mark.note === "string" ? mark.note.slice(0, MAX_NOTE) : "" });
  }
  state.bookmarks.sort((a, b) => a.page - b.page);
  state.bookmarks.splice(MAX_BOOKMARKS);
  return state;
}

function parse(text) {
  if (typeof text !== "string" || !text) return null;
  try {
    return normalize(JSON.parse(text));
  } catch (e) {
    return null;
  }
}

// ---- Where it is kept -------------------------------------------------------

// storage: window.localStorage or one that answers as it does; null when
// the page has none (a private window may refuse it).
function browserBackend(storage) {
  return {
    read(identity) {
      if (!storage) return Promise.resolve(null);
      try {
        const kept = parse(storage.getItem(KEY_PREFIX + identity));
        if (kept) return Promise.resolve(kept);
        const old = Number(storage.getItem(OLD_KEY_PREFIX + identity));
        return Promise.resolve(isPageNumber(old) ? normalize({ page: old }) : null);
      } catch (e) {
        return Promise.resolve(null);
      }
    },
    write(identity, state) {
      if (!storage) return;
      try {
        storage.setItem(KEY_PREFIX + identity, JSON.stringify(state));
        storage.removeItem(OLD_KEY_PREFIX + identity);
      } catch (e) {
        // A full or refused storage: nothing is kept.
      }
    },
  };
}

// bridge: the page's bridge (bridge.js); the program answers readerState
// with a JSON text (empty when it keeps nothing) and takes
// saveReaderState. It knows books by their identity only, so a book
// without one is kept nowhere. waitMs bounds the wait for an answer.
function playerBackend(bridge, waitMs) {
  const wait = waitMs === undefined ? 3000 : waitMs;
  const known = (identity) => /^[0-9a-f]{16}$/.test(identity);
  return {
    read(identity) {
      if (!known(identity)) return Promise.resolve(null);
      return new Promise((resolve) => {
        const timer = setTimeout(() => resolve(null), wait);
        bridge.whenConnected((end) => end.readerState(identity, (text) => {
          clearTimeout(timer);
          resolve(parse(text));
        }));
      });
    },
    write(identity, state) {
      if (known(identity)) bridge.send("saveReaderState", identity, JSON.stringify(state));
    },
  };
}

// load(identity) promises the kept state (an empty one when nothing is
// kept); save(identity, state) keeps it at once.
function createReaderState(backend) {
  return {
    load(identity) {
      return backend.read(String(identity || "")).then((kept) => kept || empty(), () => empty());
    },
    save(identity, state) {
      backend.write(String(identity || ""), normalize(state));
    },
  };
}

// The store for this page: the program's in the player, the browser's
// otherwise.
function forPage(host) {
  if (host && host.inPlayer) return createReaderState(playerBackend(bridge));
  let storage = null;
  try {
    storage = window.localStorage;
  } catch (e) {
    // Refused (storage turned off): nothing is kept.
  }
  return createReaderState(browserBackend(storage));
}

// ---- Keeping it as the reader goes --------------------------------------------

// changed() keeps what current() gives, delay ms after the last change;
// flush() keeps a pending change now (the page is left).
function createKeeper(store, identity, current, delay, timers) {
  const t = timers || { set: (fn, ms) => setTimeout(fn, ms), clear: (id) => clearTimeout(id) };
  let pending = null;
  function flush() {
    if (pending === null) return;
    t.clear(pending);
    pending = null;
    store.save(identity, current());
  }
  function changed() {
    if (pending !== null) t.clear(pending);
    pending = t.set(() => { pending = null; store.save(identity, current()); },
      delay === undefined ? SAVE_DELAY : delay);
  }
  return { changed, flush };
}

// ---- The reader's bookmarks ---------------------------------------------------

function hasBookmark(state, page) {
  return state.bookmarks.some((mark) => mark.page === page);
}

// The bookmarks with page's added or, when it had one, removed; beyond
// the bound nothing more is added.
function toggleBookmark(bookmarks, page, note) {
  if (bookmarks.some((mark) => mark.page === page)) return bookmarks.filter((mark) => mark.page !== page);
  if (bookmarks.length >= MAX_BOOKMARKS) return bookmarks;
  return normalize({ bookmarks: bookmarks.concat([{ page: page, note: note || "" }]) }).bookmarks;
}

export { MAX_BOOKMARKS, MAX_NOTE, MAX_VIEW, KEY_PREFIX, OLD_KEY_PREFIX, empty, normalize, browserBackend, playerBackend, createReaderState, forPage, createKeeper, hasBookmark, toggleBookmark };
