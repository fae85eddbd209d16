#pragma once
// A book's source folder (what `leafdeck pack` packs: project.xml, book.xml,
// files/) written from pages made of a document: a PDF, or a folder of
// pictures. Both documents start from a template (the project's look, the
// book's settings) that ships with Leafdeck; the writer fills in the title,
// the page size, the pages with their files, links and labels, the
// bookmarks, the contents and the search index.
//
// Where the files go, under files/ (each page's own, numbered as the
// sample book numbers them):
//   res/pages/page_0000.jpg   the page's picture (mobilefile2), from 0
//   res/pages/text_0001.txt   its text (searchtxt), from 1
//   res/pages/words_0001.json its words file (words), from 1
//   res/other/search.xml      the search index (searchindex)
//   res/other/toc.xml         the contents (the project's toc)
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bookimport/SearchIndex.h"
#include "pdf/PdfModel.h"

namespace ldk {

// A link area of a page, in the book page's pixels: to a page of the book
// (from 1) or to an http, https or mailto address.
struct TSourceLink {
  TPdfBox Box;
  int64_t Page = 0;
  std::string Url;
};

struct TSourcePage {
  std::string Picture;   // the picture's bytes
  std::string Extension; // its extension: ".jpg", ".png"
  std::string Text;      // none when empty
  std::string Words;     // a words file; none when empty
  std::string Label;     // none when empty
  std::vector<TSourceLink> Links;
};

// An entry of the contents, with its entries; Page 0 leads nowhere.
struct TSourceEntry {
  std::string Title;
  int64_t Page = 0;
  std::vector<TSourceEntry> Children;
};

struct TSourceBook {
  std::string Title;
  std::string Author;
  std::string Language;
  bool RightToLeft = false;
  int32_t PageWidth = 0;
  int32_t PageHeight = 0;
};

// The most link areas a book made by the writer holds, pages and addresses
// together: far below what the book's XML may hold (docs/LIMITS.md), with
// room for every other element of 10000 pages.
inline constexpr size_t MaxSourceLinks = 100000;

class TSourceWriter {
public:
  // Reads templateFolder's project.xml and book.xml (raising
  // "Template "PATH": …" when either is missing or no XML); out is the
  // source folder to write, which exists and is empty.
  TSourceWriter(const std::string& templateFolder, const std::string& out);

  // The template's background colour (0xRRGGBB), which shows around a page
  // smaller than the book's.
  uint32_t BackgroundColour() const { return FBackground; }

  void SetBook(const TSourceBook& book);
  // Writes the page's files and adds it after the pages before. Links
  // beyond MaxSourceLinks are left out; LinksLeftOut counts them.
  void AddPage(const TSourcePage& page);
  size_t LinksLeftOut() const { return FLinksLeftOut; }
  int64_t Pages() const { return FPages; }
  // The first level of entries becomes the book's bookmarks (those that
  // lead to a page); all of them, nested, its contents.
  void SetContents(const std::vector<TSourceEntry>& entries);
  // Writes book.xml, project.xml, the search index and the contents.
  void Finish();

private:
  std::string FOut;
  pugi::xml_document FProject, FBook;
  pugi::xml_node FPagesNode;
  uint32_t FBackground = 0;
  std::string FTitle;
  int32_t FPageWidth = 0, FPageHeight = 0;
  int64_t FPages = 0;
  size_t FLinks = 0, FLinksLeftOut = 0;
  TSearchIndex FIndex;
  std::vector<TSourceEntry> FContents;

  void AddLinks(pugi::xml_node page, const TSourcePage& source);
};

// A text fit for an attribute: control characters (line breaks, tabs …)
// become spaces, blanks around it go.
std::string AttributeText(const std::string& text);

} // namespace ldk
