// The strip's and the grid's rules: which items are made, the grid's
// shape, and the scroll that brings an item into view.

import test from "node:test";
import assert from "node:assert";
import { visibleRun, gridShape, offsetShowing } from "../../../web/pageview/pageview-virtual.js";

test("the items in view and a few either side, never beyond the list", () => {
  const cases = [
    // offset, view, pitch, count, over -> first, last
    [0, 300, 100, 2000, 0, 0, 2],
    [0, 300, 100, 2000, 2, 0, 4],
    [150, 300, 100, 2000, 0, 1, 4],      // half an item either end
    [150, 300, 100, 2000, 2, 0, 6],
    [199900, 300, 100, 2000, 2, 1997, 1999],
    [-50, 300, 100, 2000, 0, 0, 2],      // an overscroll reads as the start
    [0, 1000, 100, 3, 4, 0, 2],          // a short list whole
    [0, 300, 100, 0, 4, 0, -1],          // no items
    [0, 300, 0, 10, 4, 0, -1],           // no layout yet
    [500000, 300, 100, 10, 1, 9, 9],     // scrolled past a list that shrank
  ];
  for (const [offset, view, pitch, count, over, first, last] of cases) {
    assert.deepStrictEqual(visibleRun(offset, view, pitch, count, over), { first, last },
      [offset, view, pitch, count, over].join(", "));
  }
  // However long the book, the same few.
  const few = (count) => { const r = visibleRun(count * 50, 900, 100, count, 4); return r.last - r.first + 1; };
  assert.strictEqual(few(50), few(10000));
});

test("the grid fits as many columns as the width holds, each cell at the page's ratio", () => {
  const cases = [
    // width, ratio, least, gap, pad -> columns, cell width
    [1280, 0.7, 120, 12, 12, 9, 128],
    [420, 0.7, 120, 12, 12, 3, 124],
    [100, 0.7, 120, 12, 12, 1, 120], // narrower than one cell: one, at the least width
  ];
  for (const [width, ratio, least, gap, pad, columns, cellWidth] of cases) {
    const shape = gridShape(width, ratio, least, gap, pad);
    assert.strictEqual(shape.columns, columns, "width " + width);
    assert.ok(Math.abs(shape.cellWidth - cellWidth) < 1, "width " + width + ": " + shape.cellWidth);
    assert.ok(Math.abs(shape.cellHeight - shape.cellWidth / ratio) < 1e-9);
    assert.strictEqual(shape.pitch, shape.cellHeight + gap);
    assert.ok(shape.columns * shape.cellWidth + (shape.columns - 1) * gap <= Math.max(least, width - 2 * pad) + 1e-9);
  }
});

test("an item is brought into view by the least scroll", () => {
  const cases = [
    // offset, view, start, size -> offset
    [0, 300, 100, 50, 0],      // in view: no scroll
    [0, 300, 400, 50, 150],    // after the view: its end at the view's end
    [500, 300, 100, 50, 100],  // before: its start at the view's start
    [0, 30, 100, 50, 100],     // longer than the view: its start
  ];
  for (const [offset, view, start, size, want] of cases) {
    assert.strictEqual(offsetShowing(offset, view, start, size), want, [offset, view, start, size].join(", "));
  }
});
