// The rules the book's document follows: which addresses its links keep,
// which fonts its texts are drawn in, where a turned element's link lies.
#include "document/BookPdf.h"

#include <gtest/gtest.h>

using namespace ldk;

// Checks four pure functions, IsKeptAddress, FontFamilies, BoundsOf and QuotedTagValue, without
// writing a document. The first three run through tables of inputs and expected results, and a
// failing row names itself through its address, font or label. The tests share no state, so a new
// case is a new row in a table.
TEST(IsKeptAddress, WebAndMailOnly) {
  const struct {
    const char* Address;
    bool Kept;
  } cases[] = {
      {"https://example.org/spring", true}, {"HTTP://example.org", true},     {"mailto:spring@example.org", true},
      {"MailTo:a@b", true},                  {"https://", false},              {"ftp://example.org/file", false},
      {"javascript:alert(1)", false},        {"file:///etc/passwd", false},    {"page2.html", false},
      {"https://exa mple.org", false},       {"https://a.org/\nx", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeptAddress(c.Address), c.Kept) << c.Address;
}

TEST(FontFamilies, TheBooksFontThenOnesOfItsKind) {
  const struct {
    const char* Font;
    const char* Families;
  } cases[] = {
      {"Georgia", "Georgia, Liberation Serif, DejaVu Serif, Times New Roman, serif"},
      {"Times New Roman", "Times New Roman, Liberation Serif, DejaVu Serif, serif"},
      {"Microsoft Sans Serif", "Microsoft Sans Serif, Liberation Serif, DejaVu Serif, Times New Roman, serif"},
      {"Courier New", "Courier New, Liberation Mono, DejaVu Sans Mono, monospace"},
      {"Comic Sans MS", "Comic Sans MS, cursive, sans-serif"},
      {"Verdana", "Verdana, Liberation Sans, DejaVu Sans, Arial, Helvetica, sans-serif"},
      {"  Tahoma ", "Tahoma, Liberation Sans, DejaVu Sans, Arial, Helvetica, sans-serif"},
      {"Arial", "Arial, Liberation Sans, DejaVu Sans, Helvetica, sans-serif"},
      {"Odd, Name", "Odd  Name, Liberation Sans, DejaVu Sans, Arial, Helvetica, sans-serif"},
      {"", "Liberation Sans, DejaVu Sans, Arial, Helvetica, sans-serif"},
  };
  // The book's own font comes first and is not repeated among the fallbacks: Arial leaves the tail
  // when it is the font asked for. A comma inside a name would split it in the list, so it becomes
  // a space, which gives "Odd  Name" two spaces.
  for (const auto& c : cases) EXPECT_EQ(FontFamilies(c.Font), c.Families) << c.Font;
}

TEST(BoundsOf, ScaledThenTurnedAboutTheTopLeft) {
  const struct {
    const char* Name;
    TPlace Place;
    TPlace Bounds;
  } cases[] = {
      {"plain", {10, 20, 30, 40, 0, 1, 1}, {10, 20, 30, 40, 0, 1, 1}},
      {"scaled", {10, 20, 30, 40, 0, 2, 0.5}, {10, 20, 60, 20, 0, 1, 1}},
      {"quarter turn", {100, 100, 30, 10, 90, 1, 1}, {90, 100, 10, 30, 0, 1, 1}},
      {"half turn", {100, 100, 30, 10, 180, 1, 1}, {70, 90, 30, 10, 0, 1, 1}},
      {"turned back", {100, 100, 30, 10, -90, 1, 1}, {100, 70, 10, 30, 0, 1, 1}},
  };
  // Quarter turn, traced: about the corner (100, 100) the 30 by 10 box sends its right end down to
  // y 130 and its lower edge left to x 90, hence left 90, top 100, width 10, height 30. Positive
  // angles turn clockwise, as y grows downwards.
  for (const auto& c : cases) {
    const TPlace b = BoundsOf(c.Place);
    // Sine and cosine of a quarter turn are not exact in floating point, hence a tolerance in
    // place of equality.
    EXPECT_NEAR(b.Left, c.Bounds.Left, 1e-9) << c.Name;
    EXPECT_NEAR(b.Top, c.Bounds.Top, 1e-9) << c.Name;
    EXPECT_NEAR(b.Width, c.Bounds.Width, 1e-9) << c.Name;
    EXPECT_NEAR(b.Height, c.Bounds.Height, 1e-9) << c.Name;
  }
}

TEST(QuotedTagValue, QuotesAndBackslashesEscaped) {
  EXPECT_EQ(QuotedTagValue("p12"), "'p12'");
  // Unescaped, the given text is a'b\c and the result 'a\'b\\c'.
  EXPECT_EQ(QuotedTagValue("a'b\\c"), "'a\\'b\\\\c'");
}
