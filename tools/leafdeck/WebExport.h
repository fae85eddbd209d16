#pragma once
// What `export --web` makes of the unpacked book for the web: the page
// view's description and texts also as scripts (a browser that opens the
// export from disk runs scripts but fetches no file), and, for a book
// without a movie, only the files the page view shows.
#include <filesystem>
#include <string>

namespace ldk::tool {

// Where the scripts go, relative to files/: pageview/book.js sets
// window.LeafdeckBook to the description, pageview/texts.js sets
// window.LeafdeckBookTexts to the pages' texts in page order (null for a
// page without one).
inline constexpr const char* BookScript = "pageview/book.js";
inline constexpr const char* TextsScript = "pageview/texts.js";

// Writes both scripts into files (the unpacked book's folder).
void WriteBookScripts(const std::filesystem::path& files);

// For a book without a movie, only the files of files/ that the page view
// reads stay (folders left empty go): the description and its scripts,
// each page's small picture, its large one where it is sharper than the
// small one by enough to matter (at least LargeWorthKeeping times as wide:
// the page view shows it on a dense screen, in the zoom and in print), its
// thumbnail (the page thumbnail only where there is no photo thumbnail),
// text and words, the elements' files, the downloads the book offers and
// the background picture. The description then names no large picture
// that went. Gives whether the book has a movie (then nothing goes).
inline constexpr double LargeWorthKeeping = 1.25;
bool KeepPageViewFilesOnly(const std::filesystem::path& files);

} // namespace ldk::tool
