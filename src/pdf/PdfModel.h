#pragma once
// What a PDF gives a book, as plain values: the document (its pages' shapes,
// title, author, language, outline, page labels) and each page (its words
// with their boxes, its text, its links, its picture). Nothing here knows
// the library that read it; the PDF worker fills these in and the worker
// protocol carries them.
//
// Places are in points (1/72 inch) on the upright page: the page as a
// reader sees it, its /Rotate applied, with the origin at its top-left
// corner, x to the right and y downwards.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk {

struct TPdfBox {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

struct TPdfWord {
  std::string Text; // UTF-8
  TPdfBox Box;
};

// A link area of a page: to a page of the document (TargetPage, 0-based)
// or to a web address (Url: only http, https and mailto are kept).
struct TPdfLink {
  TPdfBox Box;
  int32_t TargetPage = -1;
  std::string Url;
};

// A page drawn upright as a JPEG of Width x Height pixels.
struct TPdfPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Jpeg;
};

// The size of a page upright, in points, and the /Rotate that made it
// upright (0, 90, 180 or 270, clockwise).
struct TPdfPageShape {
  double Width = 0;
  double Height = 0;
  int32_t Rotation = 0;
};

struct TPdfPage {
  int32_t Index = 0; // 0-based
  TPdfPageShape Shape;
  std::string Text; // in reading order, lines ended by "\n"
  std::vector<TPdfWord> Words;
  std::vector<TPdfLink> Links;
  TPdfPicture Picture; // empty when no picture was asked for
  std::vector<std::string> Warnings;
};

// One entry of the outline (the PDF's bookmarks), with the entries nested
// under it. TargetPage is -1 for an entry that leads nowhere in the file.
struct TPdfOutlineItem {
  std::string Title;
  int32_t TargetPage = -1;
  std::vector<TPdfOutlineItem> Children;
};

struct TPdfDocument {
  std::string Title;
  std::string Author;
  std::string Language; // the catalog's /Lang, such as "en-GB"
  std::vector<TPdfPageShape> Pages;
  // One label per page ("i", "ii", "1", …) when the file labels its
  // pages, else empty.
  std::vector<std::string> PageLabels;
  std::vector<TPdfOutlineItem> Outline;
  std::vector<std::string> Warnings;
};

// What a page is drawn as: its picture's height in pixels, or (Height 0)
// its resolution, or (Width and Height) the largest picture that fits a box
// of Width x Height pixels, its proportions kept; and the JPEG quality. The
// picture is bounded: a side beyond MaxSide or an area beyond MaxPixels
// draws the page smaller, with a warning.
struct TPdfRender {
  bool Picture = true;
  bool Words = true;
  int32_t Width = 0;
  int32_t Height = 0;
  double Dpi = 150;
  int32_t Quality = 85;
  int32_t MaxSide = 12000;
  int64_t MaxPixels = 60'000'000;
};

// A page read, or why it could not be (Failure not empty; Page then holds
// only its index and shape).
struct TPdfPageResult {
  TPdfPage Page;
  std::string Failure;
  bool Failed() const { return !Failure.empty(); }
};

} // namespace ldk
