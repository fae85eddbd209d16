// What `leafdeck pack` warns of, and `leafdeck info --check` finds again in
// the packed book: one source folder with no problem, and a table of one
// problem each, run through the built tool with and without --strict.
#include "support/TestPictures.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>

using namespace ldk::test;
using vips::VImage;

namespace {

namespace fs = std::filesystem;

// A picture of one flat colour is enough, since the cases vary only its size, its name or whether
// it is there.
std::string Png(int width, int height) { return FlatPicture(width, height, ".png", {90, 160, 40}); }

// An uncompressed movie of 550 x 400 pixels.
std::string Swf() {
  // The explicit length of 13 keeps the zero bytes, as a plain literal would end at the first of
  // them. The leading 0x78 starts with the five bits 01111, so four fields of 15 bits follow: 0,
  // 11000, 0 and 8000, in twentieths of a pixel, which gives 550 x 400. The last four bytes are 12
  // frames per second and one frame.
  const std::string frame("\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x0c\x01\x00", 13);
  // The length field counts the eight header bytes as well, here 8 + 13 = 21.
  return "FWS\x0a" + U32Bytes(uint32_t(8 + frame.size())) + frame;
}

const std::string ProjectXml =
    "<project><exetitle>Warnings</exetitle><preloader><filename>intro.swf</filename></preloader></project>";

// Both arguments go into the XML unescaped, so a case can pass any markup as pages and a broken
// attribute as size. The default of 40 x 30 has to match the page picture SetUp writes, or every
// case would gain a warning about proportions.
std::string BookXml(const std::string& pages, const std::string& size = "pagewidth=\"40\" pageheight=\"30\"") {
  return "<book " + size + "><Chapters><chapter><Pages>" + pages + "</Pages></chapter></Chapters></book>";
}

// Names both pictures SetUp puts under res/pages. A case that replaces this page must also remove
// the picture it no longer names, because an unnamed file is a warning of its own.
const std::string GoodPage = "<page mobilefile2=\"res/pages/page_0000.png\"><elem><img src=\"res/pages/e.png\"/>"
                             "</elem></page>";

// One row of the table: a change to the good folder, and what each command must then print.
// PackLine and CheckLine are compared as the start of the output, CheckError as the whole of it.
struct TCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as googletest demands.
  const char* Name;
  // Changes the good source folder (given with a trailing "/").
  std::function<void(const std::string& src)> Spoil;
  // The line pack prints, and the line info --check prints for the packed
  // book (the same problem, seen from the container); empty when info
  // cannot open the packed book at all, with PackLine's problem as its error.
  std::string PackLine;
  std::string CheckLine;
  // Read only when CheckLine is empty.
  std::string CheckError = "";
};

// googletest finds this by argument lookup when it prints a parameter, so it has to stay in the
// namespace of TCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

// Each row must leave exactly one problem behind, since the test counts the lines of output. A
// PackLine may stop early where the rest is not fixed here: the row with the undecodable picture
// ends before the decoder's own message.
std::vector<TCase> Cases() {
  return {
      {"MissingPagePicture",
       [](const std::string& src) { fs::remove(src + "files/res/pages/page_0000.png"); },
       "warning: mobilefile2 of page 1 \"res/pages/page_0000.png\": missing from the source folder, so the book "
       "goes without it",
       "warning: mobilefile2 of page 1 \"res/pages/page_0000.png\": named, but not in the book"},
      {"ElementInAFolderThePlayerDoesNotCreate",
       [](const std::string& src) {
         Put(src + "files/res/custom/e.png", Png(8, 8));
         // No page names this file after the rewrite below, so leaving it would add a second
         // warning.
         fs::remove(src + "files/res/pages/e.png");
         Put(src + "book.xml", BookXml("<page mobilefile2=\"res/pages/page_0000.png\"><elem>"
                                       "<img src=\"res/custom/e.png\"/></elem></page>"));
       },
       "warning: element 1 src of page 1 \"res/custom/e.png\": the folder \"res/custom/\" is not one the player "
       "creates, so the file cannot be written there",
       "warning: element 1 src of page 1 \"res/custom/e.png\": the folder \"res/custom/\" is not one the player "
       "creates, so the file cannot be written there"},
      {"ControlCharacterInAName",
       [](const std::string& src) {
         // The literal is split because a hex escape takes every hex digit that follows: the b of
         // "b.png" would otherwise become part of it.
         Put(src + "files/res/pages/a\x7f" "b.png", Png(8, 8));
         fs::remove(src + "files/res/pages/e.png");
         // The reference &#127; is the same character as \x7f in the file name, so the name in the
         // XML does find the file and the control character is the only problem.
         Put(src + "book.xml", BookXml("<page mobilefile2=\"res/pages/page_0000.png\"><elem>"
                                       "<img src=\"res/pages/a&#127;b.png\"/></elem></page>"));
       },
       "warning: element 1 src of page 1 \"res/pages/a\x7f" "b.png\": the name holds a control character",
       "warning: element 1 src of page 1 \"res/pages/a\x7f" "b.png\": the name holds a control character"},
      {"PagePictureThatCannotBeDecoded",
       [](const std::string& src) { Put(src + "files/res/pages/page_0000.png", "\x89PNG but nothing more"); },
       "warning: mobilefile2 of page 1 \"res/pages/page_0000.png\": the picture cannot be decoded, so the page "
       "shows as a placeholder: Cannot load picture \"res/pages/page_0000.png\": ",
       "warning: mobilefile2 of page 1 \"res/pages/page_0000.png\": the picture cannot be decoded, so the page "
       "shows as a placeholder: Cannot load picture \"res/pages/page_0000.png\": "},
      {"PagePictureOfOtherProportions",
       [](const std::string& src) { Put(src + "files/res/pages/page_0000.png", Png(40, 40)); },
       "warning: mobilefile2 of page 1 \"res/pages/page_0000.png\": the picture of 40 x 40 pixels does not have "
       "the proportions of the book's page size 40 x 30",
       "warning: mobilefile2 of page 1 \"res/pages/page_0000.png\": the picture of 40 x 40 pixels does not have "
       "the proportions of the book's page size 40 x 30"},
      {"StartMovieThatIsNoSwf",
       [](const std::string& src) { Put(src + "files/book.swf", "<html>not a movie</html>"); },
       "warning: preloader filename \"book.swf\": not a SWF movie (its frame size reads 0 x 0)",
       "warning: preloader filename \"book.swf\": not a SWF movie (its frame size reads 0 x 0)"},
      {"EngineMovieThatIsNoSwf",
       [](const std::string& src) { Put(src + "files/res/other/mag.swf", "MZ"); },
       "warning: engine movie \"res/other/mag.swf\": not a SWF movie (its frame size reads 0 x 0)",
       "warning: engine movie \"res/other/mag.swf\": not a SWF movie (its frame size reads 0 x 0)"},
      {"BookXmlThePlayerCannotLoad",
       [](const std::string& src) { Put(src + "book.xml", BookXml(GoodPage, "pagewidth=\"wide\"")); },
       "warning: book.xml: the player cannot read it: \"wide\" is not a valid number", "",
       "leafdeck: \"wide\" is not a valid number\n"},
      {"NoPages",
       [](const std::string& src) {
         Put(src + "book.xml", BookXml(""));
         // With no page left, both pictures are unnamed, and each would bring a warning of its
         // own.
         fs::remove_all(src + "files/res/pages");
       },
       "warning: Chapters: the first chapter has no pages",
       "warning: Chapters: the first chapter has no pages"},
  };
}

// Builds a fresh good source folder for each test. The TEST_F tests share this fixture but have no
// parameter, so SetUp must not call GetParam.
class PackWarningsTest : public ::testing::TestWithParam<TCase> {
protected:
  // Has to be declared first: members are initialised in order of declaration, and the three paths
  // below are made from it.
  TTempFolder Temp;
  std::string Src = Temp / "src/";
  std::string Player = Temp / "player";
  std::string Out = Temp / "out/book.bin";

  void SetUp() override {
    // Passed as --player in every pack; a one-line script, made executable for its owner and
    // group, is all these runs need.
    Put(Player, "#!/bin/sh\n");
    ::chmod(Player.c_str(), 0750);
    // Made in advance so that OutFolder can list it even after a refused pack; directory_iterator
    // throws on a folder that does not exist.
    fs::create_directories(Temp / "out");
    Put(Src + "project.xml", ProjectXml);
    Put(Src + "book.xml", BookXml(GoodPage));
    Put(Src + "files/book.swf", Swf());
    Put(Src + "files/framework.swf", Swf());
    Put(Src + "files/res/other/mag.swf", Swf());
    // 40 x 30 equals the default page size of BookXml. The element picture below is 8 x 8 and
    // still counts as no problem.
    Put(Src + "files/res/pages/page_0000.png", Png(40, 30));
    Put(Src + "files/res/pages/e.png", Png(8, 8));
  }

  // Lists whatever the folder holds, so a leftover partial file shows up under any name. The order
  // of a directory listing is unspecified, which does not matter while the tests expect one name
  // at most.
  std::vector<std::string> OutFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Temp / "out")) names.push_back(e.path().filename().string());
    return names;
  }
};

// The one line a pack prints on success, "OUT: N pages, SIZE, packed in T s".
::testing::AssertionResult IsSummaryLine(const std::string& out, const std::string& book, int pages) {
  // Puts a backslash before each regex special character of the path, as $& stands for the matched
  // text: "book.bin" becomes "book\.bin", and its dot then matches only a dot.
  const std::regex line(std::regex_replace(book, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + ": " +
                        std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                        R"(, [0-9]+\.[0-9] (KiB|MiB), packed in [0-9]+\.[0-9] s\n)");
  // regex_match must cover the whole text, so an extra line before or after the summary fails too.
  if (std::regex_match(out, line)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not a summary line of " << pages << " pages: \"" << out << "\"";
}

TEST_F(PackWarningsTest, AGoodSourcePacksWithOneSummaryLine) {
  // With --strict a warning means exit code 1, so success here also shows that the good folder has
  // none. The table relies on that.
  const TRun run = RunLeafdeck(Temp, {"pack", "--strict", Src, Out, "--player", Player});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(IsSummaryLine(run.Out, Out, 1));
  EXPECT_EQ(run.Err, "");
  // Packs over the book of the first run, which must succeed just as silently.
  const TRun quiet = RunLeafdeck(Temp, {"pack", "--quiet", Src, Out, "--player", Player});
  EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
  EXPECT_EQ(quiet.Out, "");
  EXPECT_EQ(quiet.Err, "");
  const TRun check = RunLeafdeck(Temp, {"info", "--check", Out});
  EXPECT_EQ(check.ExitCode, 0) << check.Err;
  EXPECT_EQ(check.Out, "0 warnings\n");
}

TEST_P(PackWarningsTest, OneLineAWarningStrictRefuses) {
  const TCase& c = GetParam();
  // SetUp has already written the good folder, and the case now breaks one thing in it.
  c.Spoil(Src);

  // The strict run comes first because it must leave the out folder empty; after the normal run,
  // book.bin would already be there.
  const TRun strict = RunLeafdeck(Temp, {"pack", "--strict", Src, Out, "--player", Player});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_EQ(strict.Out, "");
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // PackLine.
  EXPECT_EQ(strict.Err.rfind(c.PackLine, 0), 0u) << strict.Err;
  // Cuts out the last line. The search starts at size - 2 to skip the final newline: in "ab\ncd\n"
  // it starts at 4, finds 2, and substr(3) gives "cd\n". With a single line rfind returns npos,
  // npos + 1 is 0, and the whole text is compared.
  EXPECT_EQ(strict.Err.substr(strict.Err.rfind('\n', strict.Err.size() - 2) + 1),
            "leafdeck: 1 warning with --strict: no book written\n");
  EXPECT_EQ(OutFolder(), std::vector<std::string>{}) << "nothing written, no partial file";

  const TRun run = RunLeafdeck(Temp, {"pack", "--quiet", Src, Out, "--player", Player});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err.rfind(c.PackLine, 0), 0u) << run.Err;
  // One newline for the warning and one for the count, so a second warning, or a message that runs
  // over two lines, fails here.
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << run.Err;
  EXPECT_EQ(run.Err.substr(run.Err.rfind('\n', run.Err.size() - 2) + 1), "1 warning\n");
  EXPECT_EQ(OutFolder(), std::vector<std::string>{"book.bin"});

  const TRun check = RunLeafdeck(Temp, {"info", "--check", Out});
  EXPECT_EQ(check.ExitCode, 1);
  // The book was written but cannot be opened, so there is no list of warnings, only the error,
  // compared in full.
  if (c.CheckLine.empty()) {
    EXPECT_EQ(check.Out, "");
    EXPECT_EQ(check.Err, c.CheckError);
    return;
  }
  // Here the warnings are expected on standard output, while pack puts them on standard error.
  EXPECT_EQ(check.Out.rfind(c.CheckLine, 0), 0u) << check.Out;
  EXPECT_EQ(check.Out.substr(check.Out.rfind('\n', check.Out.size() - 2) + 1), "1 warning\n");
  EXPECT_EQ(check.Err, "leafdeck: 1 warning\n");
}

// Files of the source folder that nothing names stay out of the book, and
// the author hears of each (a source made from a copied book would carry
// its logo or sound along unseen otherwise); the language pack's files all
// travel in its one blob, and a link is no file of the folder.
TEST_F(PackWarningsTest, FilesNothingNamesAreWarnedOf) {
  // The first two files are expected in the warnings; the language file and the link below must
  // not appear there.
  Put(Src + "files/res/other/logo.png", Png(8, 8));
  Put(Src + "files/res/sounds/bg.mp3", "ID3 a sound the book no longer has");
  Put(Src + "files/res/languages/en/strings.xml", "<strings/>");
  fs::create_symlink(Src + "files/res/pages/e.png", Src + "files/res/pages/link.png");
  const TRun run = RunLeafdeck(Temp, {"pack", "--quiet", Src, Out, "--player", Player});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The whole text is compared, so the order of the warnings counts as well: res/other before
  // res/sounds.
  EXPECT_EQ(run.Err,
            "warning: source folder \"files/res/other/logo.png\": no setting of the book names it, so the book goes "
            "without it\n"
            "warning: source folder \"files/res/sounds/bg.mp3\": no setting of the book names it, so the book goes "
            "without it\n"
            "2 warnings\n");
  // Uses a second name, so the book of the run above stays and strict.bin must not appear beside
  // it.
  const TRun strict = RunLeafdeck(Temp, {"pack", "--strict", Src, Temp / "out/strict.bin", "--player", Player});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_EQ(OutFolder(), std::vector<std::string>{"book.bin"});
}

// A source beyond a limit makes a book the player would refuse: an error,
// with or without --strict, and nothing written.
TEST_F(PackWarningsTest, ASourceBeyondALimitIsRefused) {
  std::string pages;
  // One page more than the limit of 10000.
  for (int i = 0; i < 10001; ++i) pages += "<page/>";
  Put(Src + "book.xml", BookXml(pages));
  const TRun run = RunLeafdeck(Temp, {"pack", Src, Out, "--player", Player});
  EXPECT_EQ(run.ExitCode, 1);
  // Compared in full, so the refusal must come without warnings, although these bare pages name
  // neither of the pictures SetUp wrote.
  EXPECT_EQ(run.Err, "leafdeck: book.xml: book XML has 10001 pages, more than the 10000 Leafdeck reads, so the "
                     "player would refuse the book\n");
  EXPECT_EQ(OutFolder(), std::vector<std::string>{});
}

// Replaces the default numbering, so a failure reads OneLineAWarningStrictRefuses/NoPages instead
// of ending in an index.
std::string CaseName(const ::testing::TestParamInfo<TCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Problems, PackWarningsTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
