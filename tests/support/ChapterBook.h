#pragma once
// A book of our own in two chapters, with bookmarks, search texts and a
// link across them, for the page view's tests (the unpacking's description
// and later pictures, the browser's numbering, table of contents and
// addresses). Its pages are flat pictures of distinct colours.
#include <string>
#include <vector>

namespace ldk::test {

struct TChapterBookPage {
  int Chapter = 0; // from 1
  std::string Text;
  // The page's small picture name as the book gives it: its extension picks
  // the form of the page view's pictures of a later chapter.
  std::string Mobilefile1;
};

// The pages, in order: chapter 1 has four, chapter 2 three (the last with a
// PNG small picture); page numbers 1..7 through the book.
const std::vector<TChapterBookPage>& ChapterBookPages();

// The bookmarks as the book gives them: (title, page); the last one names a
// page beyond the book.
const std::vector<std::pair<std::string, int>>& ChapterBookMarks();

// The title, page size and the link: page 2 links to page 6.
inline constexpr const char* ChapterBookTitle = "Two Seasons";
inline constexpr int ChapterBookPageWidth = 300;
inline constexpr int ChapterBookPageHeight = 400;

// Writes the book behind a stand-in for the player at path; returns path.
// Without laterChapters, the same container holds the first chapter only
// (every blob still in its place).
std::string WriteChapterBook(const std::string& path, bool laterChapters = true);

} // namespace ldk::test
