#pragma once
// A small PDF writer for test fixtures (and the bench's long document):
// pages of text in the standard fonts and in DejaVu Sans embedded as a
// composite font, filled rectangles, photographs, links, an outline, page labels, the
// document's title, author and language. Plain PDF syntax by hand, which
// only a fixture may do.
#include <map>
#include <string>
#include <vector>

namespace ldk::test {

// Text placed with its baseline's start at (X, Y) of user space (points,
// y upwards). Font: "Helvetica", "Times-Roman", "Courier" (Latin-1 text)
// or "DejaVuSans" (any character the font has). Text is UTF-8.
struct TPdfText {
  double X = 72;
  double Y = 720;
  double Size = 12;
  std::string Font = "Helvetica";
  std::string Text;
  // Spaces not drawn: the words are moved apart by this many thousandths
  // of the size instead (a TJ array), as many PDF writers do. 0 draws them.
  double WordGap = 0;
  // The text turned by this many degrees anticlockwise about (X, Y).
  double Angle = 0;
};

struct TPdfFill {
  double X = 0, Y = 0, Width = 0, Height = 0; // user space
  double Grey = 0;                              // 0 black … 1 white
};

// A photograph: PixelsWide x PixelsHigh pixels of Rgb (3 bytes a pixel,
// rows from the top) drawn over X, Y, Width, Height of user space. Empty
// Rgb draws grain made from Seed.
struct TPdfImage {
  double X = 0, Y = 0, Width = 0, Height = 0;
  int PixelsWide = 64, PixelsHigh = 48;
  std::string Rgb;
  unsigned Seed = 1;
};

// A link area (user space) to a page (0-based), a named destination, or
// a URI; Goto makes the page link an action (/A /GoTo) instead of /Dest.
struct TPdfFixtureLink {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int Page = -1;
  std::string Named;
  std::string Uri;
  bool Goto = false;
};

struct TPdfFixturePage {
  double Width = 612;
  double Height = 792;
  int Rotate = 0;
  std::vector<TPdfText> Texts;
  std::vector<TPdfFill> Fills;
  std::vector<TPdfImage> Images; // drawn after the fills, before the text
  std::vector<TPdfFixtureLink> Links;
  // The page's object is written as null: the page tree still counts the
  // page, but no reader can draw it (a damaged file's page).
  bool Damaged = false;
};

struct TPdfFixtureOutline {
  std::string Title; // UTF-8
  int Page = -1;
  std::string Named; // a named destination instead of Page
  std::vector<TPdfFixtureOutline> Children;
};

struct TPdfFixtureLabel {
  int FirstPage = 0;
  char Style = 'D'; // 0 for none
  std::string Prefix;
  int Start = 1;
};

struct TPdfFixture {
  std::vector<TPdfFixturePage> Pages;
  std::vector<TPdfFixtureOutline> Outline;
  std::vector<TPdfFixtureLabel> Labels;
  std::map<std::string, int> NamedDestinations; // name → page
  std::string Title, Author, Language;          // UTF-8

  std::string Build() const;
};

// A page's text as Courier draws it: each character 0.6 of the size wide.
inline double CourierWidth(const std::string& text, double size) { return 0.6 * size * double(text.size()); }

} // namespace ldk::test
