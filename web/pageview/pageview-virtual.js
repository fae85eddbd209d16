// Long lists of the page view (the thumbnail strip, the grid of all pages)
// with only the items near the view in the document: the list is as long
// as all its items would be, and each item stands at its own place, made
// as it scrolls into view and dropped once it is well out of it, so that a
// book of thousands of pages keeps as few elements and requests as one of
// fifty. The rules come first and are pure (node tests them).

// The items of a list in view, with over more either side: { first, last }
// (last < first for none). Items are rows of pitch px along the scroll
// axis; offset and view are the scroller's position and length there.
function visibleRun(offset, view, pitch, count, over) {
  if (!(count > 0) || !(pitch > 0) || !(view >= 0)) return { first: 0, last: -1 };
  const at = Math.max(0, offset);
  const first = Math.max(0, Math.floor(at / pitch) - over);
  const last = Math.min(count - 1, Math.ceil((at + view) / pitch) - 1 + over);
  return { first: Math.min(first, count - 1), last: last };
}

// The grid's shape for a width: as many columns of at least least px as
// fit with gap between them and pad around, each cell at the page's ratio.
function gridShape(width, ratio, least, gap, pad) {
  const inner = Math.max(least, width - 2 * pad);
  const columns = Math.max(1, Math.floor((inner + gap) / (least + gap)));
  const cellWidth = (inner - (columns - 1) * gap) / columns;
  const cellHeight = cellWidth / (ratio > 0 ? ratio : 0.7);
  return { columns: columns, cellWidth: cellWidth, cellHeight: cellHeight, pitch: cellHeight + gap };
}

// The scroll offset that brings item (its start at start, length size)
// into a view of length view scrolled to offset, moving as little as can be.
function offsetShowing(offset, view, start, size) {
  if (start < offset || size > view) return start;
  if (start + size > offset + view) return Math.max(0, start + size - view);
  return offset;
}

// A list in the document. options:
//   scroller        the element that scrolls (its children are the list's)
//   count           the items
//   shape()         { horizontal, rightToLeft, columns, cellWidth, cellHeight, pitch, pad, gap }
//   make(i)         the element of item i (made once while it is kept)
//   over            items (rows) made beyond the view either side
// Gives draw() (after a scroll, a resize or a change of shape), show(i)
// (scrolls item i into view), item(i) (its element, when made) and items()
// (the made ones).
function createVirtualList(options) {
  const scroller = options.scroller;
  const over = options.over === undefined ? 4 : options.over;
  const spacer = document.createElement("div");
  spacer.className = "pv-virtual-length";
  spacer.setAttribute("aria-hidden", "true");
  scroller.replaceChildren(spacer);
  const made = new Map();
  let shape = null;

  function axis() {
    return shape.horizontal
      ? { offset: Math.abs(scroller.scrollLeft), view: scroller.clientWidth }
      : { offset: scroller.scrollTop, view: scroller.clientHeight };
  }

  function place(node, i) {
    const row = Math.floor(i / shape.columns), column = i % shape.columns;
    const along = shape.pad + row * shape.pitch;
    const across = shape.pad + column * (shape.cellWidth + shape.gap);
    node.style.position = "absolute";
    node.style.width = shape.cellWidth + "px";
    node.style.height = shape.cellHeight + "px";
    const side = shape.rightToLeft ? "right" : "left";
    node.style[shape.rightToLeft ? "left" : "right"] = "";
    if (shape.horizontal) {
      node.style[side] = along + "px";
      node.style.top = shape.pad + "px";
    } else {
      node.style[side] = across + "px";
      node.style.top = along + "px";
    }
  }

  function draw() {
    shape = options.shape();
    if (!shape) return;
    const rows = Math.ceil(options.count / shape.columns);
    const length = 2 * shape.pad + Math.max(0, rows * shape.pitch - shape.gap);
    spacer.style.position = "absolute";
    spacer.style.top = "0";
    spacer.style[shape.rightToLeft ? "right" : "left"] = "0";
    spacer.style.width = shape.horizontal ? length + "px" : "1px";
    spacer.style.height = shape.horizontal ? "1px" : length + "px";
    const { offset, view } = axis();
    const run = visibleRun(offset - shape.pad, view, shape.pitch, rows, over);
    const first = run.first * shape.columns, last = Math.min(options.count - 1, (run.last + 1) * shape.columns - 1);
    for (const [i, node] of made) {
      if (i < first || i > last) { node.remove(); made.delete(i); }
    }
    for (let i = first; i <= last; i++) {
      let node = made.get(i);
      if (!node) {
        node = options.make(i);
        made.set(i, node);
        scroller.append(node);
      }
      place(node, i);
    }
  }

  function show(i) {
    if (!shape) draw();
    if (!shape || !(i >= 0 && i < options.count)) return;
    const start = shape.pad + Math.floor(i / shape.columns) * shape.pitch;
    const size = shape.horizontal ? shape.cellWidth : shape.cellHeight;
    const { offset, view } = axis();
    const to = offsetShowing(offset, view, start, size);
    if (to !== offset) {
      if (shape.horizontal) scroller.scrollLeft = shape.rightToLeft ? -to : to;
      else scroller.scrollTop = to;
    }
    draw();
  }

  scroller.addEventListener("scroll", () => draw(), { passive: true });
  return { draw: draw, show: show, item: (i) => made.get(i) || null, items: () => [...made.values()] };
}

export { visibleRun, gridShape, offsetShowing, createVirtualList };
