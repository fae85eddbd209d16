#pragma once
// A book as one PDF document, from its unpacked files and the page view's
// description of it (what `leafdeck export --web` serves): every page of
// every chapter in the book's order, its large picture filling the page at
// full resolution, its elements where the page view draws them, its words
// hidden under the picture for search and copy, its links, and the book's
// contents as the outline, its pages' labels. Pages are written as they
// come.
#include "document/PdfWriter.h"
#include "document/TextLayer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ldk {

// Who hears of the export's course.
class IBookPdfListener {
public:
  virtual ~IBookPdfListener() = default;
  // Something of the book that the document leaves out or shows otherwise.
  virtual void Warning(const std::string& text) = 0;
  // done of total pages written.
  virtual void Progress(int done, int total) = 0;
};

struct TBookPdfInput {
  // The unpacked book's files/ folder and its description's JSON text.
  std::string Files;
  std::string Description;
  // The book's contents file ("" for none): its outline; without one the
  // bookmarks are.
  std::string ContentsFile;
  // Title, subject and the like; an empty title is the description's.
  TPdfMetadata Metadata;
  // The large picture of a page (from 0) whose own picture the unpacking
  // does not write (a later chapter's); none when the book carries none.
  std::function<std::optional<std::string>(int page)> LargePicture;
  // A page's words with their boxes where they are known; none (or no
  // words) flows the page's text over it.
  std::function<std::optional<std::vector<TTextRun>>(int page)> Words;
};

// The resolution a picture is taken at when its file says none (as most
// viewers and converters take it).
inline constexpr double DefaultDpi = 96;

// Writes the book to path; returns its page count. Raises for a description
// that is not the page view's, and when the document cannot be written.
int WriteBookPdf(const TBookPdfInput& input, const std::string& path, IBookPdfListener& listener);

// The families a text element's font is drawn in: the book's font first,
// then ones of its kind that a Linux desktop has, as the page view lists
// them.
std::string FontFamilies(const std::string& font);

// A link address the document keeps: http, https and mailto only.
bool IsKeptAddress(const std::string& address);

} // namespace ldk
