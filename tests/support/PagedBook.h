#pragma once
// A book container with a number of plain pages, each with a large page
// picture, for tests that need unpacking to take a while or to run whole.
#include <string>
#include <vector>

namespace ldk::test {

// Writes a book executable stand-in at path: pageCount pages of 565 x 800
// JPEG pictures, a title for the caption, nothing else. Returns path.
std::string WritePagedBook(const std::string& path, int pageCount, const std::string& title);

// The same book behind prefix (for example a real player executable), with
// startMovie as its start movie (book.swf) when it is not empty.
std::string WritePagedBookBehind(const std::string& path, const std::string& prefix, int pageCount,
                                 const std::string& title, const std::string& startMovie = {});

// What a paged book may carry beside its pages.
struct TPagedBookExtras {
  // The start movie's bytes (files/book.swf); none when empty.
  std::string StartMovie;
  // The search text of page i+1 at index i (res/pages/text_N.txt); pages
  // beyond the list have none.
  std::vector<std::string> PageTexts;
};

// A paged book with extras behind prefix, or behind the player stand-in.
std::string WritePagedBookBehind(const std::string& path, const std::string& prefix, int pageCount,
                                 const std::string& title, const TPagedBookExtras& extras);
std::string WritePagedBookWith(const std::string& path, int pageCount, const std::string& title,
                               const TPagedBookExtras& extras);

} // namespace ldk::test
