// The page's text flowed into runs over the page: lines kept in reading
// order, whole words, the runs inside the page.
#include "document/TextLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ldk;

namespace {

// Checks FlowText in two respects: how a text is split into lines, and where the resulting runs
// lie on the page. The splitting cases compare texts alone through Texts, so they do not depend on
// the layout. The layout cases then look at order, margins and height for pages of different
// shapes, down to pages without a size.
std::vector<std::string> Texts(const std::vector<TTextRun>& runs) {
  std::vector<std::string> texts;
  for (const TTextRun& run : runs) texts.push_back(run.Text);
  return texts;
}

// Takes a string and not a char, because the letters repeated here are two bytes long in UTF-8.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

} // namespace

TEST(FlowText, LinesKeepWordsWholeAndParagraphsApart) {
  const std::string sixty(60, 'x');
  // A line holds at most 60 characters. 55 letters, a space and 8 more would make 64, so the
  // second word moves on. 30 two-byte letters, a space and 29 more are 60 characters though 90
  // bytes, and stay together.
  const struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"one line", "Blossom on the pear tree", {"Blossom on the pear tree"}},
      {"white space becomes one space", "  Rain \t in\fApril  ", {"Rain in April"}},
      {"line breaks of every kind", "one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
      {"empty paragraphs leave no run", "one\n\n\ntwo", {"one", "two"}},
      {"a word that does not fit goes on", std::string(55, 'a') + " bbbbbbbb", {std::string(55, 'a'), "bbbbbbbb"}},
      {"a line of exactly sixty", sixty, {sixty}},
      {"a word longer than a line is cut", sixty + "yz", {sixty, "yz"}},
      // Characters, not bytes: 30 two-byte letters, a space and 29 more fit one line.
      {"UTF-8 counted in characters", Repeat("\xc3\xa4", 30) + " " + Repeat("o", 29),
       {Repeat("\xc3\xa4", 30) + " " + Repeat("o", 29)}},
      {"and cut between characters", Repeat("\xc3\xa4", 61), {Repeat("\xc3\xa4", 60), "\xc3\xa4"}},
      {"invalid UTF-8 replaced", "caf\xe9 ok", {"caf\xef\xbf\xbd ok"}},
      {"nothing", " \n\t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(FlowText(c.Text, 300, 400)), c.Lines) << c.Name;
}

TEST(FlowText, RunsStandInOrderInsideThePage) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line" + std::to_string(i) + "\n";
  // At the usual height of a fortieth of the width, 500 lines need 3750 units on the first page,
  // which has 400, so they must shrink. The narrow page needs 625 of its 4000 and has room to
  // spare.
  for (const auto& [width, height] : {std::pair{300.0, 400.0}, std::pair{1600.0, 200.0}, std::pair{50.0, 4000.0}}) {
    const std::vector<TTextRun> runs = FlowText(text, width, height);
    ASSERT_EQ(runs.size(), 500u);
    // Below 0, so a first run at the very top still counts as lower than the one before.
    double top = -1;
    for (const TTextRun& run : runs) {
      EXPECT_GT(run.Top, top) << width << " x " << height;
      top = run.Top;
      EXPECT_GE(run.Left, 0);
      EXPECT_LE(run.Left + run.Width, width);
      EXPECT_GT(run.Height, 0);
      // The small factor allows for rounding where the lines fill the page to its foot.
      EXPECT_LE(run.Top + run.Height, height * 1.0000001) << width << " x " << height;
    }
  }
}

TEST(FlowText, AShortTextKeepsItsLineHeightAndAFullLineSpansThePage) {
  const std::vector<TTextRun> runs = FlowText(std::string(60, 'w') + "\nshort", 400, 800);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[0].Height, 10.0); // a fortieth of the width
  // The right margin equals the left one.
  EXPECT_DOUBLE_EQ(runs[0].Left + runs[0].Width, 400 - runs[0].Left);
  // Five characters of sixty are a twelfth of the full line, which is less than a tenth.
  EXPECT_LT(runs[1].Width, runs[0].Width / 10);
}

TEST(FlowText, APageWithoutSizeGetsNoRuns) {
  EXPECT_TRUE(FlowText("words", 0, 400).empty());
  EXPECT_TRUE(FlowText("words", 300, -1).empty());
}
