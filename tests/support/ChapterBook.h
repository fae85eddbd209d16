#pragma once
// A book of our own in two chapters, with bookmarks, search texts and a
// link across them, page elements of every kind on pages of both chapters,
// stiff covers, a background and downloads, for the page view's tests (the
// unpacking's description and later files, the browser's numbering, table
// of contents, addresses and elements). Its pages are flat pictures of
// distinct colours; the elements keep clear of each page's middle.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk::test {

struct TChapterBookPage {
  int Chapter = 0; // from 1
  std::string Text;
  // The page's small picture name as the book gives it: its extension picks
  // the form of the page view's pictures of a later chapter.
  std::string Mobilefile1;
  bool Stiff = false;
};

// The pages, in order: chapter 1 has four, chapter 2 three (the last with a
// PNG small picture); page numbers 1..7 through the book. The first and the
// last are stiff.
const std::vector<TChapterBookPage>& ChapterBookPages();

// The bookmarks as the book gives them: (title, page); the last one names a
// page beyond the book.
const std::vector<std::pair<std::string, int>>& ChapterBookMarks();

// The title, page size and the link: page 2 links to page 6.
inline constexpr const char* ChapterBookTitle = "Two Seasons";
inline constexpr int ChapterBookPageWidth = 300;
inline constexpr int ChapterBookPageHeight = 400;
// Its language as the book names it (lang), as a language tag would have it.
inline constexpr const char* ChapterBookLanguage = "en_GB";

// One element of a page as the book gives it, with the values the page
// view's description carries for it.
struct TChapterBookElement {
  int Page = 0;  // 1..7 through the book
  int Index = 0; // 1-based place in the page's element list
  // As the description names it; empty for an element of no known kind,
  // which the description leaves out.
  std::string Kind{};
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Rotation = 0;
  double ScaleX = 1, ScaleY = 1;
  // The link as the book gives it (linktype in the book's own case) and
  // what the description makes of it: LinkPage, Url or Email, or none.
  std::string LinkType{};
  int LinkPage = 0;
  std::string Url{}, Email{};
  // Files: src as the book gives it, whether the container carries its blob,
  // and for a video its preview picture's name.
  std::string Src{};
  bool HasFile = true;
  std::string Preview{};
  bool Loop = false;
  // Text.
  std::string Content{}, Font{}, Align{};
  int Size = 0;
  uint32_t Color = 0; // also an area's colour
  bool Bold = false, Italic = false, Underline = false;
  // Area.
  double Alpha = 0;
};

// Every page's elements, page by page, each page's in its list order.
const std::vector<TChapterBookElement>& ChapterBookElements();

// The bytes of an element's file and of a video's preview as the container
// carries them (PNG, GIF, JPEG pictures, a PCM WAVE sound, a stand-in for a
// video); empty for a file the container does not carry.
std::string ChapterBookElementBytes(const TChapterBookElement& element);
std::string ChapterBookPreviewBytes(const TChapterBookElement& element);

// The description's name of an element's file (the book's src in the first
// chapter, the page view's own copy in later ones), or "" where it is null.
std::string ChapterBookElementFile(const TChapterBookElement& element);
std::string ChapterBookPreviewFile(const TChapterBookElement& element);

// Downloads (the download button is on): the book's, and one page's.
inline constexpr const char* ChapterBookDownload = "two-seasons.pdf"; // res/downloads/
inline constexpr const char* ChapterBookDownloadBytes = "%PDF-1.4\n% Two Seasons, the whole book\n";
inline constexpr int ChapterBookDownloadPage = 6;
inline constexpr const char* ChapterBookPageDownload = "Chestnuts.PDF"; // as the book names it
inline constexpr const char* ChapterBookPageDownloadFile = "pageview/downloads/page0006.pdf";
inline constexpr const char* ChapterBookPageDownloadBytes = "%PDF-1.4\n% Chestnuts in October\n";

// The background: a gradient of two colours and a repeated picture, unpacked
// as res/other/background.jpg.
inline constexpr uint32_t ChapterBookBackgroundColor = 0x2e4a3b;
inline constexpr uint32_t ChapterBookBackgroundColor2 = 0x8aa17c;
inline constexpr const char* ChapterBookBackgroundPicture = "res/other/background.jpg";
std::string ChapterBookBackgroundBytes();

// "#rrggbb" of the low 24 bits.
std::string HexColour(uint32_t colour);

struct TChapterBookOptions {
  // Without them, the same container holds the first chapter only (every
  // blob still in its place).
  bool LaterChapters = true;
  // The book's pages run from right to left (its ltr is false).
  bool RightToLeft = false;
};

// Writes the book behind a stand-in for the player at path; returns path.
std::string WriteChapterBook(const std::string& path, const TChapterBookOptions& options = {});

} // namespace ldk::test
