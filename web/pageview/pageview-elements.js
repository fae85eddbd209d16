// The page elements on the page view's pages: pictures, GIFs, texts, areas,
// videos and sounds placed in the book's page coordinates (pageWidth ×
// pageHeight), and the links they carry. The layout rules come first and are
// pure (node tests them); the layer a page gets in the document follows.
// Every place and size is a percentage of the page, and text sizes follow the
// page's shown width (--pv-unit, set as the layer is resized), so the layer
// scales with its page at every size and under any transform.
import * as rules from "./pageview-rules.js";
import * as wordRules from "./pageview-words.js";

const KINDS = ["image", "gif", "text", "area", "video", "sound"];
const WITH_FILE = ["image", "gif", "video", "sound"];

function number(value, fallback) {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

// The elements of a page that can be shown: known kinds, and a file for
// those that need one.
function shownElements(page) {
  return ((page && page.elements) || []).filter((e) => e && KINDS.includes(e.kind) &&
    (!WITH_FILE.includes(e.kind) || (typeof e.file === "string" && e.file !== "")));
}

// The element's box as percentages of the page; null without a page size.
function elementBox(element, pageWidth, pageHeight) {
  if (!(pageWidth > 0 && pageHeight > 0)) return null;
  const pct = (v, of) => Math.round(number(v, 0) / of * 100 * 10000) / 10000;
  return {
    left: pct(element.left, pageWidth), top: pct(element.top, pageHeight),
    width: pct(Math.max(0, number(element.width, 0)), pageWidth),
    height: pct(Math.max(0, number(element.height, 0)), pageHeight),
  };
}

// Rotation and scale as Flash applies them: scaled first, then turned,
// both about the element's top-left corner (its registration point). ""
// when it is neither.
function elementTransform(element) {
  const rotation = number(element.rotation, 0) % 360;
  const sx = number(element.scaleX, 1), sy = number(element.scaleY, 1);
  const parts = [];
  if (rotation) parts.push("rotate(" + rotation + "deg)");
  if (sx !== 1 || sy !== 1) parts.push("scale(" + sx + ", " + sy + ")");
  return parts.join(" ");
}

// Families the book's texts name, with what a Linux desktop has in their place.
const FALLBACKS = [
  [/times|georgia|garamond|palatino|book antiqua|cambria|serif$/i,
    ["Liberation Serif", "DejaVu Serif", "Times New Roman", "serif"]],
  [/courier|consolas|mono|lucida console/i, ["Liberation Mono", "DejaVu Sans Mono", "Courier New", "monospace"]],
  [/comic|script|brush/i, ["cursive", "sans-serif"]],
];
const SANS = ["Liberation Sans", "DejaVu Sans", "Arial", "Helvetica", "sans-serif"];

function quoteFamily(name) {
  return /^[a-z-]+$/.test(name) && ["serif", "sans-serif", "monospace", "cursive"].includes(name)
    ? name : "\"" + name.replace(/["\\]/g, "") + "\"";
}

// A CSS font-family: the book's font first, then ones of its kind.
function fontFamily(font) {
  const named = typeof font === "string" ? font.trim() : "";
  const found = FALLBACKS.find(([pattern]) => named && pattern.test(named));
  const rest = found ? found[1] : SANS;
  return [named, ...rest].filter((f, i, all) => f && all.indexOf(f) === i).map(quoteFamily).join(", ");
}

function colour(text, fallback) {
  return typeof text === "string" && /^#[0-9a-f]{6}$/i.test(text) ? text.toLowerCase() : fallback;
}

// A text element's style; size is in page units (times --pv-unit, the
// shown page's width over the book's page width).
function textStyle(element) {
  const size = number(element.size, 12) > 0 ? number(element.size, 12) : 12;
  return {
    fontFamily: fontFamily(element.font),
    fontSize: "calc(var(--pv-unit, 1px) * " + size + ")",
    color: colour(element.color, "#000000"),
    textAlign: ["left", "center", "right", "justify"].includes(element.align) ? element.align : "left",
    fontWeight: element.bold ? "bold" : "normal",
    fontStyle: element.italic ? "italic" : "normal",
    textDecoration: element.underline ? "underline" : "none",
  };
}

// An area's fill: its colour at its alpha.
function areaFill(element) {
  const c = colour(element.color, "#000000");
  const alpha = Math.max(0, Math.min(1, number(element.alpha, 1)));
  return "rgba(" + parseInt(c.slice(1, 3), 16) + ", " + parseInt(c.slice(3, 5), 16) + ", " +
    parseInt(c.slice(5, 7), 16) + ", " + alpha + ")";
}

// What a link does: { page } (0-based) within the book, { address } for a
// web or mail address the page view may open; null for anything else.
function linkAction(link, pageCount) {
  if (!link || typeof link !== "object") return null;
  if (Number.isInteger(link.page)) {
    return link.page >= 1 && link.page <= pageCount ? { page: link.page - 1 } : null;
  }
  if (typeof link.url === "string") {
    const url = link.url.trim();
    return /^https?:/i.test(url) && rules.isWebAddress(url) ? { address: url } : null;
  }
  if (typeof link.email === "string") {
    const mail = link.email.trim().replace(/^mailto:/i, "");
    if (!/^[^\s@/?#]+@[^\s@/?#]+$/.test(mail)) return null;
    const address = "mailto:" + mail;
    return rules.isWebAddress(address) ? { address: address } : null;
  }
  return null;
}

// What a link says of itself, for its title and accessible name.
function linkTitle(action) {
  if (!action) return "";
  if (action.page !== undefined) return "Page " + (action.page + 1);
  return action.address.replace(/^mailto:/, "");
}

// ---- The layer in the document ------------------------------------------------

const warned = new Set();

// An element file that does not load goes, with one console line a file.
function dropOnError(node, holder, name) {
  node.addEventListener("error", () => {
    holder.remove();
    if (warned.has(name)) return;
    warned.add(name);
    console.warn("Page view: element file cannot be loaded: " + name);
  }, { once: true });
}

// The library turns the page on a mouse down or touch on it: an element
// that acts on clicks keeps them.
function keepPointer(node) {
  for (const type of ["mousedown", "touchstart", "pointerdown"]) {
    node.addEventListener(type, (e) => e.stopPropagation());
  }
}

// Named by its label, not by its glyph.
function mediaButton(label, text) {
  const button = Object.assign(document.createElement("button"), { type: "button", className: "pv-el-play",
    title: label, textContent: text });
  button.setAttribute("aria-label", label);
  return button;
}

// A video: its preview with a play button; a click plays it where it
// stands, with controls, or says that it cannot be played here.
function videoElement(element, holder, options) {
  const url = options.fileUrl(element.file);
  const button = mediaButton("Play the video", "\u25b6");
  if (element.preview) {
    const img = Object.assign(document.createElement("img"), { alt: "", draggable: false, loading: "lazy",
      src: options.fileUrl(element.preview) });
    img.className = "pv-el-preview";
    img.addEventListener("error", () => img.remove(), { once: true });
    holder.append(img);
  }
  holder.append(button);
  keepPointer(holder);
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    const video = Object.assign(document.createElement("video"), { controls: true, loop: !!element.loop,
      src: url, preload: "auto" });
    video.className = "pv-el-media";
    video.addEventListener("error", () => {
      const said = Object.assign(document.createElement("p"), { className: "pv-el-cannot",
        textContent: "This video cannot be played here." });
      holder.replaceChildren(said);
      if (!warned.has(element.file)) {
        warned.add(element.file);
        console.warn("Page view: video cannot be played: " + element.file);
      }
    }, { once: true });
    holder.replaceChildren(video);
    const playing = video.play();
    if (playing && playing.catch) playing.catch(() => {});
  });
}

// A sound: a small speaker button at its place that plays and pauses it.
function soundElement(element, holder, options) {
  const name = element.file;
  const audio = Object.assign(document.createElement("audio"), { loop: !!element.loop, preload: "none",
    src: options.fileUrl(name) });
  audio.className = "pv-el-media";
  const button = mediaButton("Play the sound", "\u266a");
  button.setAttribute("aria-pressed", "false");
  dropOnError(audio, holder, name);
  const mark = () => button.setAttribute("aria-pressed", String(!audio.paused));
  audio.addEventListener("play", mark);
  audio.addEventListener("pause", mark);
  audio.addEventListener("ended", mark);
  keepPointer(holder);
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    if (audio.paused) {
      const playing = audio.play();
      if (playing && playing.catch) playing.catch(() => {});
    } else {
      audio.pause();
    }
  });
  holder.append(audio, button);
}

function place(node, element, book) {
  const box = elementBox(element, book.pageWidth, book.pageHeight);
  node.style.left = box.left + "%";
  node.style.top = box.top + "%";
  node.style.width = box.width + "%";
  node.style.height = box.height + "%";
  const transform = elementTransform(element);
  if (transform) node.style.transform = transform;
}

// The element layer of one page (index 0-based) of the book; null when the
// book has no page size or the page no element to show. options: fileUrl
// (name → address), act (a link's action, from a click).
function createLayer(book, index, options) {
  const page = book.pages[index];
  const elements = shownElements(page);
  if (!elements.length || !(book.pageWidth > 0 && book.pageHeight > 0)) return null;
  const layer = document.createElement("div");
  layer.className = "pv-elements";
  layer.dataset.page = String(index + 1);
  elements.forEach((element) => {
    const action = linkAction(element.link, book.pages.length);
    const holder = document.createElement(action ? "a" : "div");
    holder.className = "pv-el pv-el-" + element.kind;
    holder.dataset.kind = element.kind;
    holder.dataset.index = String((page.elements || []).indexOf(element) + 1);
    place(holder, element, book);
    if (element.kind === "image" || element.kind === "gif") {
      const img = Object.assign(document.createElement("img"), { alt: "", draggable: false, loading: "lazy",
        src: options.fileUrl(element.file) });
      dropOnError(img, holder, element.file);
      holder.append(img);
    } else if (element.kind === "text") {
      Object.assign(holder.style, textStyle(element));
      holder.textContent = typeof element.content === "string" ? element.content : "";
      // Selectable as the page's own words are.
      if (!action) keepPointer(holder);
    } else if (element.kind === "area") {
      holder.style.background = areaFill(element);
    } else if (element.kind === "video") {
      videoElement(element, holder, options);
    } else if (element.kind === "sound") {
      soundElement(element, holder, options);
    }
    if (action) {
      holder.href = action.address || "#";
      holder.title = linkTitle(action);
      holder.setAttribute("aria-label", element.kind === "text" && holder.textContent
        ? holder.textContent : linkTitle(action));
      holder.classList.add("pv-el-link");
      holder.draggable = false;
      keepPointer(holder);
      holder.addEventListener("click", (e) => {
        if (e.ctrlKey || e.metaKey || e.shiftKey || e.button !== 0) return;
        e.preventDefault();
        e.stopPropagation();
        options.act(action);
      });
    }
    layer.append(holder);
  });
  // Text sizes follow the page's shown width.
  const unit = () => {
    if (layer.offsetWidth) layer.style.setProperty("--pv-unit", (layer.offsetWidth / book.pageWidth) + "px");
  };
  if (typeof ResizeObserver === "function") new ResizeObserver(unit).observe(layer);
  requestAnimationFrame(unit);
  return layer;
}

// Every video and sound outside the pages in view (1-based numbers) stops.
function stopMedia(root, numbers) {
  for (const media of root.querySelectorAll(".pv-elements audio, .pv-elements video")) {
    const layer = media.closest(".pv-elements");
    if (!numbers.includes(Number(layer.dataset.page)) && !media.paused) media.pause();
  }
}

// ---- The text layer ------------------------------------------------------------

// The page's words over its picture: transparent, but there to select and
// copy and for screen readers. Without the words' places on the page they
// stand in its middle. A press near a corner of the book is the library's,
// which folds the page from there (within a fifth of a page's diagonal).
function createTextLayer(index) {
  const layer = document.createElement("div");
  layer.className = "pv-text";
  layer.dataset.page = String(index + 1);
  layer.hidden = true;
  const keep = (e) => {
    const point = e.touches && e.touches[0] ? e.touches[0] : e;
    const page = (layer.parentElement || layer).getBoundingClientRect();
    const book = (layer.closest(".stf__parent") || layer.parentElement || layer).getBoundingClientRect();
    const reach = Math.hypot(page.width, page.height) / 5;
    const corners = [[book.left, book.top], [book.right, book.top], [book.left, book.bottom], [book.right, book.bottom]];
    if (!corners.some(([x, y]) => Math.hypot(point.clientX - x, point.clientY - y) < reach)) e.stopPropagation();
  };
  for (const type of ["mousedown", "touchstart", "pointerdown"]) layer.addEventListener(type, keep);
  return layer;
}

function fillText(layer, text) {
  if (layer.dataset.filled === "1") return;
  layer.textContent = text || "";
  layer.hidden = !text;
  layer.dataset.filled = "1";
}

// The page's words each at its place (words as pageview-words.js reads
// them, text the page's text): a transparent word over each word of the
// picture, as tall as it and stretched to its width, with a space between
// words and a line break between lines, so that a selection follows the
// lines and a copy reads as the text. The layer then covers the page.
function fillWords(layer, words, text) {
  if (layer.dataset.filled === "1") return;
  const spans = wordRules.wordSpans(words, text || "");
  layer.replaceChildren();
  layer.classList.add("pv-placed");
  const made = [];
  words.forEach((word, i) => {
    if (i > 0) layer.append(wordRules.startsLine(words[i - 1], word) ? document.createElement("br") : " ");
    const span = document.createElement("span");
    span.className = "pv-word";
    span.textContent = word.text;
    span.style.left = word.x * 100 + "%";
    span.style.top = word.y * 100 + "%";
    span.style.width = word.w * 100 + "%";
    span.style.height = word.h * 100 + "%";
    span.style.fontSize = "calc(var(--pv-page-height, 800px) * " + word.h + ")";
    layer.append(span);
    made.push(span);
  });
  layer.pvSpans = spans;
  layer.pvWords = made;
  layer.hidden = !words.length;
  layer.dataset.filled = "1";
  const fit = () => {
    const height = layer.clientHeight;
    if (!height) return;
    layer.style.setProperty("--pv-page-height", height + "px");
    // Each word as wide as its place: read every width, then write.
    const widths = made.map((span) => [span, span.scrollWidth, span.clientWidth]);
    for (const [span, natural, wanted] of widths) {
      span.style.transform = natural > 0 && wanted > 0 ? "scaleX(" + wanted / natural + ")" : "";
    }
  };
  if (typeof ResizeObserver === "function") new ResizeObserver(fit).observe(layer);
  requestAnimationFrame(fit);
}

function emptyText(layer) {
  if (layer.dataset.filled !== "1") return;
  layer.textContent = "";
  layer.hidden = true;
  layer.classList.remove("pv-placed");
  layer.pvSpans = null;
  layer.pvWords = null;
  delete layer.dataset.filled;
}

// The hit [at, end) of the page's text marked in its text layer: on the
// words themselves where they have their places, else in the text. Gives
// the range to select, or null when the hit is not there.
function markHit(layer, at, end) {
  if (!layer.pvWords) {
    const mark = markText(layer, at, end);
    if (!mark) return null;
    const range = document.createRange();
    range.selectNodeContents(mark);
    return range;
  }
  for (const w of layer.querySelectorAll(".pv-word.pv-found")) w.classList.remove("pv-found");
  const covered = wordRules.wordsOfHit(layer.pvSpans, at, end);
  if (!covered.length) return null;
  for (const c of covered) layer.pvWords[c.word].classList.add("pv-found");
  const first = covered[0], last = covered[covered.length - 1];
  const range = document.createRange();
  range.setStart(layer.pvWords[first.word].firstChild, first.from);
  range.setEnd(layer.pvWords[last.word].firstChild, last.to);
  return range;
}

// node's text (one text node, as built) with [at, end) in a <mark>; the
// marks of an earlier hit go. Gives the mark, or null when out of range.
function markText(node, at, end) {
  const text = node.textContent;
  node.textContent = text;
  if (!(at >= 0 && end > at && end <= text.length) || !node.firstChild) return null;
  const range = document.createRange();
  range.setStart(node.firstChild, at);
  range.setEnd(node.firstChild, end);
  const mark = document.createElement("mark");
  mark.className = "pv-found";
  range.surroundContents(mark);
  return mark;
}

function unmarkAll(root) {
  for (const w of root.querySelectorAll(".pv-word.pv-found")) w.classList.remove("pv-found");
  for (const mark of root.querySelectorAll("mark.pv-found")) {
    const parent = mark.parentNode;
    mark.replaceWith(...mark.childNodes);
    parent.normalize();
  }
}

export { createTextLayer, fillText, fillWords, markHit, emptyText, markText, unmarkAll, shownElements, elementBox, elementTransform, fontFamily, textStyle, areaFill, linkAction, linkTitle, createLayer, stopMedia };
