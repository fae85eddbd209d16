#pragma once
// The book as the page view reads it: a small JSON document made from the
// parsed project and book, so that the page view (HTML and JavaScript, in the
// player and in a web export) never reads the XML documents itself. It names
// every file by where the unpacking puts it, relative to files/:
//
//   { "format": 1, "title": "...", "author": "..." | null, "language": "en-GB" | null,
//     "identity": "3f0c9a1e5b7d2460",
//     "pageWidth": 1130, "pageHeight": 1600,
//     "startPage": 1, "rightToLeft": false, "movie": "book.swf" | null,
//     "pages": [ { "picture": "res/pages/p1.jpg", "small": "res/mobile/page0001_i1.jpg",
//                  "thumbnail": "res/thumbnails/thumb_0.png", "photoThumbnail": "res/pages/thumb_0001.jpg",
//                  "text": "res/search/p1.txt", "words": "pageview/words/page0001.json" | null,
//                  "label": "iv" | null,
//                  "links": [ { "x": 0, "y": 0, "width": 10, "height": 10, "page": 5, "url": null } ] } ],
//     "chapters": [ { "firstPage": 1, "pageCount": 12 } ],
//     "bookmarks": [ { "title": "Cover", "page": 1, "color": "#cc9933" } ],
//     "background": { "color": "#rrggbb", "color2": "#rrggbb" | null, "picture": "res/other/background.jpg",
//                     "repeat": false },
//     "download": "res/downloads/book.pdf" | null, "downloads": true }
//
// Each page also has "stiff", "download" (its download file, only where the
// book offers downloads) and "elements": its elements in list order, those
// of no known kind left out, each with "kind" (image, gif, text, area,
// video, sound), its place in page coordinates, "rotation", "scaleX",
// "scaleY", "link" (null, {"page"}, {"url"} of http: or https:, {"email"}),
// and by kind "file", "preview", "loop", the text's "content", "font",
// "size", "color", "align", "bold", "italic", "underline", or the area's
// "color" and "alpha". A first chapter's element names the file the
// unpacking writes for it; a later chapter's its page view copy.
//
// Where the book has a contents file, "contents" comes last: its entries,
// nested ({"title", "page", "items"}), added by AddContents below.
//
// A page's "words" is its words file (its words with their places,
// docs/PDF.md), which the unpacking copies under pageview/words/ for every
// chapter's page; "label" is the page's own number where the book gives one
// ("iv", "A-3"). Both, and the book's "author", are Leafdeck's own settings
// ("language" is the book's lang).
//
// "pages" holds every chapter's pages in order, and page numbers (links,
// bookmarks, the start page, a chapter's first page) count from 1 through
// the whole book. The first chapter's pages name the files the unpacking
// writes for the book's own movie; later chapters' pages name the page
// view's own pictures and texts under pageview/ (no large picture, no page
// thumbnail). The identity is the same for the same book on every run: it
// keys what the page view remembers of a book.
//
// A file the container does not carry is null; so is a name the unpacking
// would refuse (the unpacking then fails on it anyway), the picture of a
// page whose picture cannot be decoded (its placeholders stand for it), and
// a page view file that could not be made. An element that carries no file
// of its own names the one another element of the book carries under the
// same name, or null.
#include "unpack/JsonWriter.h"

#include <map>
#include <string>
#include <vector>

namespace ldk {

class TBasicVisualPageElement;
class TLandings;
class TLdkProject;
class TMBook;

// Where the unpacking writes the description, relative to files/.
inline constexpr const char* BookDescriptionFile = "pageview/book.json";

// The kind the description gives the element, or none for an element of no
// known kind, which it leaves out.
const char* DescribedKind(const TBasicVisualPageElement& element);

// The files a book's elements may share: an element that carries no file of
// its own but names one that another element (or page) of the book carries
// shows that one. Made from models that hold the names as the container
// gives them.
class TBookFiles {
public:
  explicit TBookFiles(const TMBook& book);
  // Where the file the book names src is in the unpacked book, relative to
  // files/, or "" when no element or page of the book carries it.
  std::string Find(const std::string& src) const;

private:
  std::map<std::string, std::string> FByName;
};

// The description of a book, as JSON text: without landings, every file
// named where the unpacking puts it (as a book the unpacking has not
// opened would give it); with the landings of an unpacking, only the files
// it wrote. The identity is that of the first, whatever was written.
std::string DescribeBook(const TLdkProject& project, const TMBook& book, const TLandings* landings = nullptr);

// The description of a book that the unpacking has written the files of
// landings for, written to fileName a few kilobytes at a time.
void WriteDescriptionFile(const TLdkProject& project, const TMBook& book, const TLandings& landings,
                          const std::string& fileName);

// The book's own table of contents from its contents file (the project's
// toc, res/other/NAME), an XML document of nested <item title="..."
// page="N"> under its root, as the JSON array the description's
// "contents" holds: [{"title", "page", "items": [...]}], pages counted from
// 1 through the book's pageCount. An item without a title or a page of the
// book is left out, its items taking its place; at most MaxContentsEntries
// entries, MaxContentsDepth levels deep (deeper ones stand at the last
// level). "" for a document that does not parse or gives no entry.
inline constexpr int MaxContentsEntries = 10000;
inline constexpr int MaxContentsDepth = 8;
std::string ContentsOf(const std::string& xml, int pageCount);

// Adds "contents" (a JSON array, from ContentsOf) to the description file
// written by WriteDescriptionFile; nothing for "".
void AddContents(const std::string& fileName, const std::string& contents);

} // namespace ldk
