// The page elements' layout: boxes in the page's percentages, Flash's
// rotation and scale, text styles, area fills and what links do.

import test from "node:test";
import assert from "node:assert";
import * as elements from "../../../web/pageview/pageview-elements.js";
const { shownElements, elementBox, elementTransform, fontFamily, textStyle, areaFill, linkAction, linkTitle } = elements;

test("an element's box is its place and size as percentages of the book's page", () => {
  const cases = [
    [{ left: 0, top: 0, width: 800, height: 600 }, [800, 600], { left: 0, top: 0, width: 100, height: 100 }],
    [{ left: 200, top: 150, width: 400, height: 300 }, [800, 600], { left: 25, top: 25, width: 50, height: 50 }],
    [{ left: 100, top: 100, width: 100, height: 100 }, [300, 700], { left: 33.3333, top: 14.2857, width: 33.3333, height: 14.2857 }],
    // Partly off the page, as a book may place it: kept as it is, clipped by the page.
    [{ left: -80, top: 560, width: 160, height: 80 }, [800, 600], { left: -10, top: 93.3333, width: 20, height: 13.3333 }],
    // Missing numbers count as 0; a negative size as none.
    [{ width: -5 }, [800, 600], { left: 0, top: 0, width: 0, height: 0 }],
  ];
  for (const [element, [w, h], box] of cases) assert.deepStrictEqual(elementBox(element, w, h), box, JSON.stringify(element));
  assert.strictEqual(elementBox({ left: 1 }, 0, 600), null);
});

test("rotation and scale turn about the top-left corner, scaled first as Flash does", () => {
  const cases = [
    [{}, ""],
    [{ rotation: 0, scaleX: 1, scaleY: 1 }, ""],
    [{ rotation: 90 }, "rotate(90deg)"],
    [{ rotation: -45 }, "rotate(-45deg)"],
    [{ rotation: 360 }, ""],
    [{ scaleX: 2, scaleY: 0.5 }, "scale(2, 0.5)"],
    [{ scaleX: -1 }, "scale(-1, 1)"],
    // CSS applies the rightmost first: scale, then rotation.
    [{ rotation: 30, scaleX: 1.5, scaleY: 1.5 }, "rotate(30deg) scale(1.5, 1.5)"],
    [{ rotation: "x", scaleX: null }, ""],
  ];
  for (const [element, transform] of cases) assert.strictEqual(elementTransform(element), transform, JSON.stringify(element));
});

test("a text's style: its font with fallbacks of its kind, size in page units, colour, alignment, weight", () => {
  assert.deepStrictEqual(textStyle({ font: "Georgia", size: 24, color: "#FF8800", align: "center", bold: true,
    italic: true, underline: true }), {
    fontFamily: "\"Georgia\", \"Liberation Serif\", \"DejaVu Serif\", \"Times New Roman\", serif",
    fontSize: "calc(var(--pv-unit, 1px) * 24)",
    color: "#ff8800", textAlign: "center", fontWeight: "bold", fontStyle: "italic", textDecoration: "underline",
  });
  assert.deepStrictEqual(textStyle({}), {
    fontFamily: "\"Liberation Sans\", \"DejaVu Sans\", \"Arial\", \"Helvetica\", sans-serif",
    fontSize: "calc(var(--pv-unit, 1px) * 12)",
    color: "#000000", textAlign: "left", fontWeight: "normal", fontStyle: "normal", textDecoration: "none",
  });
  const cases = [
    ["Arial", "\"Arial\", \"Liberation Sans\", \"DejaVu Sans\", \"Helvetica\", sans-serif"],
    ["Times New Roman", "\"Times New Roman\", \"Liberation Serif\", \"DejaVu Serif\", serif"],
    ["Courier New", "\"Courier New\", \"Liberation Mono\", \"DejaVu Sans Mono\", monospace"],
    ["Comic Sans MS", "\"Comic Sans MS\", cursive, sans-serif"],
    ["  Tahoma ", "\"Tahoma\", \"Liberation Sans\", \"DejaVu Sans\", \"Arial\", \"Helvetica\", sans-serif"],
    ["Evil\"; } body {", "\"Evil; } body {\", \"Liberation Sans\", \"DejaVu Sans\", \"Arial\", \"Helvetica\", sans-serif"],
  ];
  for (const [font, family] of cases) assert.strictEqual(fontFamily(font), family, font);
  assert.strictEqual(textStyle({ align: "middle", color: "red", size: -3 }).textAlign, "left");
  assert.strictEqual(textStyle({ color: "red" }).color, "#000000");
  assert.strictEqual(textStyle({ size: -3 }).fontSize, "calc(var(--pv-unit, 1px) * 12)");
});

test("an area is its colour at its alpha", () => {
  assert.strictEqual(areaFill({ color: "#3366cc", alpha: 0.25 }), "rgba(51, 102, 204, 0.25)");
  assert.strictEqual(areaFill({ color: "#ffffff", alpha: 0 }), "rgba(255, 255, 255, 0)");
  assert.strictEqual(areaFill({ color: "#000000", alpha: 7 }), "rgba(0, 0, 0, 1)");
  assert.strictEqual(areaFill({}), "rgba(0, 0, 0, 1)");
});

test("links lead to a page of the book, a web address or a mail address, and nowhere else", () => {
  const cases = [
    [{ page: 1 }, { page: 0 }],
    [{ page: 12 }, { page: 11 }],
    [{ page: 13 }, null],
    [{ page: 0 }, null],
    [{ page: 2.5 }, null],
    [{ url: "https://example.org/a?b=1" }, { address: "https://example.org/a?b=1" }],
    [{ url: " HTTP://example.org " }, { address: "HTTP://example.org" }],
    [{ url: "javascript:alert(1)" }, null],
    [{ url: "mailto:a@b.org" }, null],
    [{ url: "file:///etc/passwd" }, null],
    [{ url: "https://" }, null],
    [{ email: "reader@example.org" }, { address: "mailto:reader@example.org" }],
    [{ email: "mailto:reader@example.org" }, { address: "mailto:reader@example.org" }],
    [{ email: "not an address" }, null],
    [{ email: "a@b?subject=x" }, null],
    [null, null],
    [{}, null],
  ];
  for (const [link, action] of cases) assert.deepStrictEqual(linkAction(link, 12), action, JSON.stringify(link));
  assert.strictEqual(linkTitle({ page: 4 }), "Page 5");
  assert.strictEqual(linkTitle({ address: "mailto:reader@example.org" }), "reader@example.org");
  assert.strictEqual(linkTitle(null), "");
});

test("elements without their file and kinds the view does not know are left out", () => {
  const page = { elements: [
    { kind: "image", file: "res/pages/a.png" }, { kind: "image", file: null }, { kind: "gif", file: "b.gif" },
    { kind: "video", file: null, preview: "p.jpg" }, { kind: "sound", file: "s.mp3" }, { kind: "text", content: "x" },
    { kind: "area", color: "#ff0000" }, { kind: "movie", file: "m.swf" }, null,
  ] };
  assert.deepStrictEqual(shownElements(page).map((e) => e.kind + ":" + (e.file || "")),
    ["image:res/pages/a.png", "gif:b.gif", "sound:s.mp3", "text:", "area:"]);
  assert.deepStrictEqual(shownElements({}), []);
  assert.deepStrictEqual(shownElements(undefined), []);
});
