#pragma once
// The book as the page view reads it: a small JSON document made from the
// parsed project and book, so that the page view (HTML and JavaScript, in the
// player and in a web export) never reads the XML documents itself. It names
// every file by where the unpacking puts it, relative to files/:
//
//   { "format": 1, "title": "...", "pageWidth": 1130, "pageHeight": 1600,
//     "startPage": 1, "rightToLeft": false, "movie": "book.swf" | null,
//     "pages": [ { "picture": "res/pages/p1.jpg", "small": "res/mobile/page0001_i1.jpg",
//                  "thumbnail": "res/thumbnails/thumb_0.png", "photoThumbnail": "res/pages/thumb_0001.jpg",
//                  "text": "res/search/p1.txt",
//                  "links": [ { "x": 0, "y": 0, "width": 10, "height": 10, "page": 5, "url": null } ] } ],
//     "bookmarks": [ { "title": "Cover", "page": 1, "color": "#cc9933" } ] }
//
// A file the container does not carry is null; so is a name the unpacking
// would refuse (the unpacking then fails on it anyway), and the picture of a
// page whose picture cannot be decoded (its placeholders stand for it).
// Page numbers count from 1.
#include <string>
#include <vector>

namespace ldk {

class TLdkProject;
class TMBook;

// Where the unpacking writes the description, relative to files/.
inline constexpr const char* BookDescriptionFile = "pageview/book.json";

// The description of a book whose models hold the names as the container
// gives them (before the unpacking rewrites them into paths), as JSON text.
std::string DescribeBook(const TLdkProject& project, const TMBook& book);

// description without the pictures of the given pages (0-based), which the
// unpacking found it cannot decode.
std::string WithoutPictures(const std::string& description, const std::vector<int>& pages);

} // namespace ldk
