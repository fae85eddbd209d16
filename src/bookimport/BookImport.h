#pragma once
// A book's source folder made from a document: a PDF, or a folder of page
// pictures. What `leafdeck pack DOC.pdf OUT` packs (through the source
// folder, SourceWriter.h): every page as its picture at the book's page
// size, and from a PDF each page's text, words with their places, links
// and label, the outline as bookmarks and nested contents, the title,
// author and language.
#include <cstdint>
#include <string>
#include <vector>

#include "bookimport/PageRange.h"

namespace ldk {

struct TImportOptions {
  // The name messages give the document ("DOC.pdf: page 3: …").
  std::string DisplayName;
  // The book's page size: the first page's, Height pixels high (PDF and
  // pictures), or at Dpi (PDF only); with neither, DefaultPageHeight for a
  // PDF and the first picture's own size for pictures.
  int32_t Height = 0;
  double Dpi = 0;
  int32_t Quality = 85;
  // The book's title; when empty, the PDF's own, else the document's name.
  std::string Title;
  TPageRange Pages;
  bool RightToLeft = false;
  std::string Password;
  // The folder with the template's project.xml and book.xml.
  std::string Template;
  // PDF reading processes; 0 for one per core.
  int Workers = 0;
  // NAME=VALUE entries for the PDF readers' environment (tests).
  std::vector<std::string> ReaderEnvironment;
};

// A PDF page's picture is this high by default: on a 1920 x 1080 screen the
// page view's zoom shows a spread of portrait pages at most 960 pixels wide
// (fit width) and a page at most about 1030 high (fit page), so a page of
// 1600 pixels (US Letter 1237 x 1600, A4 1131 x 1600) stays sharp there and
// two zoom steps beyond, at about 150 dpi for those sizes.
inline constexpr int32_t DefaultPageHeight = 1600;

// What the import tells as it goes.
class IImportListener {
public:
  virtual ~IImportListener() = default;
  // done of total pages are in the source folder.
  virtual void Progress(int32_t done, int32_t total) = 0;
  // Something the book goes without, subject first ("DOC.pdf: page 3: …").
  virtual void Warning(const std::string& text) = 0;
  // The import waits for the PDF readers (at least once a second while it
  // does); what this raises stops the import, as Progress's does.
  virtual void Waiting() {}
};

struct TImported {
  int32_t Pages = 0;
  int32_t PageWidth = 0, PageHeight = 0;
  std::string Title;
};

// Whether folder is a source folder (it has project.xml or book.xml) rather
// than a folder of pictures.
bool IsSourceFolder(const std::string& folder);

// Writes the source folder of the PDF at path into out (an empty folder).
// Raises Exception("NAME: …") when the PDF cannot be read (docs/PDF.md),
// for a --pages range beyond it, and for a page size beyond a picture's
// bounds; a page that cannot be read is left blank, with a warning.
TImported ImportPdf(const std::string& path, const std::string& out, const TImportOptions& options,
                    IImportListener& listener);

// Writes the source folder of the pictures in folder (not its subfolders),
// in natural order of their names, into out. Raises for a folder without
// pictures or with more than a book's pages; a picture that cannot be read
// is a blank page, with a warning; other files are passed over, with one.
TImported ImportPictures(const std::string& folder, const std::string& out, const TImportOptions& options,
                         IImportListener& listener);

} // namespace ldk
