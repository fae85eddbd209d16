// The pages' texts as search reads them: a few requests at a time, each
// tried again after a pause when it fails, and a page whose text cannot be
// read is told apart from a page without words. A browser refuses requests
// by the hundred when a page asks for thousands at once (Chromium's
// net::ERR_INSUFFICIENT_RESOURCES), and a refused page taken for an empty
// one made a word on it "No page has it". Pure but for the loads it is
// given (node tests it).
const AT_ONCE = 6;              // requests under way at once, as a browser's own per-server limit
const PAUSES = [100, 400, 1600]; // ms before each further try of a failed read

// A read that failed. retry: whether a later try may succeed (a refused
// request, a server's 5xx), not for a file the server says is not there.
class TextReadError extends Error {
  constructor(message, retry) {
    super(message);
    this.retry = retry;
  }
}

// The text of a response, or a TextReadError. A 404 is final; any other
// failure may pass.
function responseText(response) {
  if (!response.ok) {
    throw new TextReadError("HTTP " + response.status, response.status !== 404 && response.status !== 410);
  }
  return response.arrayBuffer().then((bytes) => new TextDecoder("utf-8").decode(bytes));
}

// options:
//   count          the book's pages
//   load(i)        a promise of page i's text: "" for a page without one;
//                  it rejects when the text cannot be read (a TextReadError
//                  with retry false for a final refusal)
//   atOnce         loads under way at most (AT_ONCE)
//   pauses         ms before each further try (PAUSES)
//   wait(ms)       a promise resolved after ms (setTimeout by default)
// Gives read(i) (a promise of { text, ok }), readAll(progress) (a promise
// of { texts, unread }: the texts in page order, "" for those not read,
// and the 0-based pages that could not be read, in order; progress(done,
// count) after each page) and forget(), which drops what was read. A read
// that failed is tried again by the next read of that page.
function createTextReader(options) {
  const atOnce = Math.max(1, options.atOnce || AT_ONCE);
  const pauses = options.pauses || PAUSES;
  const wait = options.wait || ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
  const read = new Map(); // page -> promise of { text, ok }
  const queue = [];
  let running = 0;

  function next() {
    while (running < atOnce && queue.length) {
      const job = queue.shift();
      running++;
      attempt(job.page, 0).then(job.resolve, job.resolve).finally(() => { running--; next(); });
    }
  }

  function attempt(page, tries) {
    return Promise.resolve().then(() => options.load(page)).then(
      (text) => ({ text: typeof text === "string" ? text : "", ok: true }),
      (e) => {
        if ((e && e.retry === false) || tries >= pauses.length) return { text: "", ok: false };
        return wait(pauses[tries]).then(() => attempt(page, tries + 1));
      });
  }

  function readPage(page) {
    if (!read.has(page)) {
      const done = new Promise((resolve) => queue.push({ page: page, resolve: resolve }));
      // A failed read is not kept: the next search tries that page again.
      read.set(page, done.then((result) => {
        if (!result.ok) read.delete(page);
        return result;
      }));
      next();
    }
    return read.get(page);
  }

  function readAll(progress) {
    let done = 0;
    const all = [];
    for (let i = 0; i < options.count; i++) {
      all.push(readPage(i).then((result) => {
        done++;
        if (progress) progress(done, options.count);
        return result;
      }));
    }
    return Promise.all(all).then((results) => ({
      texts: results.map((r) => r.text),
      unread: results.map((r, i) => (r.ok ? -1 : i)).filter((i) => i >= 0),
    }));
  }

  return { read: readPage, readAll: readAll, forget: () => read.clear() };
}

export { AT_ONCE, PAUSES, TextReadError, responseText, createTextReader };
