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
//                  "label": "i" | null,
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
// A page's "words" is its words file (the words with their places, as a
// book made from a PDF keeps them), which the unpacking copies for every
// chapter's page under pageview/words/; "label" is the page's own number
// where the book gives one ("iv", "A-3").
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
class TDeflatedText;
class TLdkProject;
class TMBook;

// Where the unpacking writes the description, relative to files/.
inline constexpr const char* BookDescriptionFile = "pageview/book.json";

// Where the page view's own files of a later chapter's page go, relative to
// files/; number counts from 0 through the whole book. The small picture
// (800 x 800 at most) and the thumbnail (200 x 200 at most) are PNG where the
// page's small picture is, JPEG otherwise.
std::string PageViewSmall(int number, const std::string& mobilefile1);
std::string PageViewThumb(int number, const std::string& mobilefile1);
std::string PageViewText(int number);
// A page's words file, of every chapter's page.
std::string PageViewWords(int number);
// A later chapter's element files and page download, index counting from 0
// in the page's element list; the extension is the name's, lower-cased, and
// none unless it is 1 to 8 ASCII letters and digits.
std::string PageViewElement(int number, int index, const std::string& src);
std::string PageViewPreview(int number, int index, const std::string& preview);
std::string PageViewDownload(int number, const std::string& download);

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

// The description of a book whose models hold the names as the container
// gives them (before the unpacking rewrites them into paths), as JSON text;
// or that text written into sink, piece by piece.
std::string DescribeBook(const TLdkProject& project, const TMBook& book);
void DescribeBook(const TLdkProject& project, const TMBook& book, IJsonSink& sink);

// description without the pictures of the given pages (0-based), which the
// unpacking found it cannot decode.
std::string WithoutPictures(const std::string& description, const std::vector<int>& pages);

// The page view's files that could not be made, pages counted from 0
// through the whole book.
struct TPageViewGaps {
  std::vector<int> Pictures; // the small picture and the thumbnail
  std::vector<int> Texts;
  std::vector<int> Downloads;
  std::vector<int> Words;
  // Element files and previews, by their names in the description.
  std::vector<std::string> Files;
};

// description without the files of gaps; every element naming one of the
// element files loses it.
std::string WithoutPageViewFiles(const std::string& description, const TPageViewGaps& gaps);

// The description held deflated since before the steps, written to
// fileName as WithoutPageViewFiles(WithoutPictures(text, placeholders),
// gaps) would give it, a few kilobytes of it at a time.
void WriteDescriptionFile(TDeflatedText& description, const std::vector<int>& placeholders,
                          const TPageViewGaps& gaps, const std::string& fileName);

} // namespace ldk
