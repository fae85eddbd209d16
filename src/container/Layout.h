#pragma once
// Where each resource of a container lands in the work folder, written once
// for both sides: the unpacking writes every file here, and `leafdeck pack`
// looks for every file here in its source folder (laid out like a work
// folder). Paths are relative to files/ and use "/"; the folders and the
// classic fixed file paths come from uPathGetter, the file names from here.
// Which resource lands where: ResourceTable.h.
//
// Names from a container pass through SafeRelativeName on the way, so
// nothing built here leaves the folder.
#include <array>
#include <cstdint>
#include <string>

namespace ldk {

// The info.ini keys of the navigation buttons; a group record's type is
// the index of its key.
inline constexpr std::array<const char*, 19> NavBtnKeys = {
    "firstpage", "lastpage", "previous", "next",    "play",   "stop",      "thumbnail",
    "fullscreen", "exitfullscreen", "music", "mute", "download", "print",  "toc",
    "zoomin",    "zoomout",  "share",    "bookmarks", "search"};
// The navigation bar's records: type 0 is its top file, type 1 its bottom
// file, each named by the setting of that name.
inline constexpr std::array<const char*, 2> NavBarKeys = {"topfile", "bottomfile"};

// i as decimal text, padded with "0" to at least four digits.
std::string PageNumber(int64_t i);

namespace layout {

// Project resources.
std::string Background(const std::string& filename);   // res/other/background + extension
std::string NavBtnInfo();                                // res/navbtn/info.ini
std::string NavBtnFile(const std::string& name, const std::string& what);
std::string NavBarInfo();                                // res/navbar/info.ini
std::string NavBarFile(const std::string& name, const std::string& what);
std::string Preloader();                                 // book.swf, the start movie
std::string Logo(const std::string& filename);           // res/other/logo + lower-cased extension
std::string Toc(const std::string& filename);            // res/other/ + file name
// Book resources.
std::string SearchIndex(const std::string& searchindex); // res/other/ + file name
std::string BookDownload(const std::string& download);   // res/downloads/ + file name
std::string LanguagesFolder();                           // res/languages/
std::string LanguagePack();                              // res/languages/langs.zip, while it is extracted
std::string BackgroundSound();                           // res/sounds/bg.mp3 (first chapter)
// Page files of the first chapter, page at index (0-based); which setting
// names each is the page file table's (PageFileTable.h). A derived picture
// keeps the extension of the name it is given.
std::string PageDownload(int64_t index, const std::string& download); // res/downloads/page_N0 + extension
std::string SmallPicture(int64_t index, const std::string& extensionOf); // res/mobile/pageN1_i1 + extension
std::string PhotoThumb(int64_t index, const std::string& extensionOf);   // res/pages/thumb_N1 + extension
std::string PageThumb(int64_t index);                    // res/thumbnails/thumb_i.png
// Names the book XML gives relative to files/ (a page's search text and
// large picture, its elements' files and previews), made safe.
std::string Named(const std::string& name, const std::string& what);
// The page view's own files of a later chapter's page, number counting from
// 0 through the whole book. The small picture (800 x 800 at most) and the
// thumbnail (200 x 200 at most) are PNG where the name given is, JPEG
// otherwise. Element files and page downloads keep the name's extension,
// lower-cased, unless it is other than 1 to 8 ASCII letters and digits;
// index counts from 0 in the page's element list.
std::string PageViewSmall(int number, const std::string& extensionOf);   // pageview/pages/pageN1 + .png/.jpg
std::string PageViewThumb(int number, const std::string& extensionOf);   // pageview/thumbs/pageN1 + .png/.jpg
std::string PageViewText(int number);                                     // pageview/texts/pageN1.txt
// A page's words file, of every chapter's page (the page view alone reads it).
std::string PageViewWords(int number);                                    // pageview/words/pageN1.json
std::string PageViewElement(int number, int index, const std::string& name);  // pageview/elements/pageN1-K + ext
std::string PageViewPreview(int number, int index, const std::string& name);  // ...pageN1-K-preview + ext
std::string PageViewDownload(int number, const std::string& name);            // pageview/downloads/pageN1 + ext
// The engine files, unpacked last.
std::string Framework();                                 // framework.swf
std::string Mag();                                       // res/other/mag.swf
std::string Toolbar();                                   // res/other/toolbar.swf
std::string InputImage();                                // res/other/input.png
std::string VideoSkin();                                 // res/other/videoskin.swf
std::string ThumbMovie();                                // res/other/thumb.swf

} // namespace layout

} // namespace ldk
