#pragma once
// The book as the page view reads it: a small JSON document made from the
// parsed project and book, so that the page view (HTML and JavaScript, in the
// player and in a web export) never reads the XML documents itself. It names
// every file by where the unpacking puts it, relative to files/:
//
//   { "format": 1, "title": "...", "identity": "3f0c9a1e5b7d2460",
//     "pageWidth": 1130, "pageHeight": 1600,
//     "startPage": 1, "rightToLeft": false, "movie": "book.swf" | null,
//     "pages": [ { "picture": "res/pages/p1.jpg", "small": "res/mobile/page0001_i1.jpg",
//                  "thumbnail": "res/thumbnails/thumb_0.png", "photoThumbnail": "res/pages/thumb_0001.jpg",
//                  "text": "res/search/p1.txt",
//                  "links": [ { "x": 0, "y": 0, "width": 10, "height": 10, "page": 5, "url": null } ] } ],
//     "chapters": [ { "firstPage": 1, "pageCount": 12 } ],
//     "bookmarks": [ { "title": "Cover", "page": 1, "color": "#cc9933" } ] }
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
// a page view file that could not be made.
#include <string>
#include <vector>

namespace ldk {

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

// The description of a book whose models hold the names as the container
// gives them (before the unpacking rewrites them into paths), as JSON text.
std::string DescribeBook(const TLdkProject& project, const TMBook& book);

// description without the pictures of the given pages (0-based), which the
// unpacking found it cannot decode.
std::string WithoutPictures(const std::string& description, const std::vector<int>& pages);

// description without the page view's pictures (small picture and
// thumbnail) of pictures, nor the texts of texts (pages counted from 0
// through the whole book), which could not be made.
std::string WithoutPageViewFiles(const std::string& description, const std::vector<int>& pictures,
                                 const std::vector<int>& texts);

} // namespace ldk
