// What the search results say of themselves: the places found, and the
// pages that could not be read, so that a failed read never reads as a
// word that is not there.

import test from "node:test";
import assert from "node:assert";
import { resultStatus } from "../../../web/pageview/pageview-results.js";

test("the results count the places and name the pages that could not be read", () => {
  const found = (total, listed) => ({ total: total, more: total > listed });
  const cases = [
    // total, listed, unread -> said
    [0, 0, [], "No page has it."],
    [1, 1, [], "1 place."],
    [12, 12, [], "12 places."],
    [450, 200, [], "The first 200 of 450 places."],
    [0, 0, [4], "No page that could be read has it. Page 5 could not be read: search again to try them once more."],
    [3, 3, [4, 1998], "3 places. 2 pages could not be read (5, 1999): search again to try them once more."],
    [0, 0, [0, 1, 2, 3, 4, 5, 6], "No page that could be read has it. 7 pages could not be read (1, 2, 3, 4, 5, \u2026): " +
      "search again to try them once more."],
  ];
  for (const [total, listed, unread, said] of cases) {
    assert.strictEqual(resultStatus(found(total, listed), listed, unread), said, [total, unread].join(" / "));
  }
});

test("the pages that could not be read are named by their labels where the book has them", () => {
  const labels = ["i", "ii", "1", "2"];
  assert.strictEqual(resultStatus({ total: 2, more: false }, 2, [1, 3], (i) => labels[i]),
    "2 places. 2 pages could not be read (ii, 2): search again to try them once more.");
  assert.strictEqual(resultStatus({ total: 0, more: false }, 0, [0], (i) => labels[i]),
    "No page that could be read has it. Page i could not be read: search again to try them once more.");
});
