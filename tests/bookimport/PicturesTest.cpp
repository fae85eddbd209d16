// A book of a folder of page pictures: the natural order of their names,
// pictures fitted into the book's page, what is no picture; and the page
// ranges a reader writes.
#include "bookimport/BookImport.h"
#include "bookimport/NaturalOrder.h"
#include "bookimport/PageRange.h"

#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"
#include "text/Errors.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <vips/vips8>

#include <algorithm>
#include <string>
#include <vector>

using namespace ldk;
using namespace ldk::test;

namespace {

TEST(NaturalOrderTest, DigitsCompareAsNumbersAndTheOrderIsTotal) {
  // The ties show the order is total: page1 and page01 have the same number and Page2 and page2
  // differ only in case, yet each pair has one fixed order. 9 comes before 10 although the
  // character '9' is greater than '1'.
  const std::vector<std::string> sorted = {"cover.png", "page1.png", "page01.png", "Page2.png", "page2.png",
                                           "page9b.png", "page10.png", "page10a.png", "page100.png", "z"};
  // Starting from the reverse, pairs that compared as equal would have nothing to bring them back
  // into place.
  std::vector<std::string> names = sorted;
  std::reverse(names.begin(), names.end());
  std::sort(names.begin(), names.end(), NaturalLess);
  EXPECT_EQ(names, sorted);
  // std::sort needs a strict order, in which no name comes before itself.
  for (const std::string& a : sorted) EXPECT_FALSE(NaturalLess(a, a)) << a;
}

TEST(PageRangeTest, RangesAsAReaderWritesThem) {
  struct TCase {
    std::string Text;
    int64_t Count;
    // First counts from 0 while the reader's pages count from 1: "3-40" starts at 2 and takes 40 -
    // 3 + 1 = 38 pages.
    int32_t First, Taken; // the span, or
    std::string Error;    // why there is none
  };
  // An end beyond the book is cut to it, so "40-99" of 50 pages takes 40 to 50, which is 11. A
  // start beyond the book is refused instead.
  const TCase cases[] = {
      {"3-40", 50, 2, 38, ""},
      {" 5 ", 50, 4, 1, ""},
      {"3-", 50, 2, 48, ""},
      {"-12", 50, 0, 12, ""},
      {"40-99", 50, 39, 11, ""},
      {"51", 50, 0, 0, "DOC: --pages 51: there are only 50 pages"},
      {"2-", 1, 0, 0, "DOC: --pages 2-: there is only 1 page"},
      {"0-3", 50, 0, 0, "--pages \"0-3\": pages count from 1"},
      {"9-3", 50, 0, 0, "--pages \"9-3\": the last page comes before the first"},
      {"x", 50, 0, 0, "--pages \"x\": not a page number or a range such as 3-40"},
      {"-", 50, 0, 0, "--pages \"-\": not a page number or a range such as 3-40"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    TPageSpan span;
    try {
      // Only messages that depend on the page count carry the "DOC: " prefix; those about the text
      // itself come without it.
      span = SpanOf(ParsePageRange(c.Text), c.Count, "DOC: ");
    } catch (const std::exception& e) {
      error = MessageOf(e);
    }
    EXPECT_EQ(error, c.Error);
    // After a refusal the span was never assigned, so there is nothing to compare.
    if (c.Error.empty()) {
      EXPECT_EQ(span.First, c.First);
      EXPECT_EQ(span.Count, c.Taken);
    }
  }
}

class TRecording : public IImportListener {
public:
  void Progress(int32_t done, int32_t total) override { Done.push_back(std::to_string(done) + "/" + std::to_string(total)); }
  void Warning(const std::string& text) override { Warnings.push_back(text); }
  std::vector<std::string> Done, Warnings;
};

TImportOptions Options() {
  TImportOptions options;
  options.DisplayName = "scans";
  // The source tree's own template: its background colour is what the narrow picture's margin is
  // checked against below.
  options.Template = LEAFDECK_SOURCE_DIR "/tools/leafdeck/template/";
  return options;
}

// Pages in the natural order of their names; a picture of the book's page
// size (the first one's) goes in as it is, another is fitted into the page,
// one that does not read is a blank page; other files are no pages.
TEST(PictureImportTest, PicturesInTheOrderOfTheirNamesFittedIntoTheFirstOnesSize) {
  TTempFolder temp;
  const std::string in = temp / "scans/";
  const std::string first = FlatPicture(40, 30, ".jpg", {200, 0, 0});
  Put(in + "page1.jpg", first);
  Put(in + "page2.png", FlatPicture(40, 30, ".png", {0, 200, 0}));
  Put(in + "page10.png", FlatPicture(20, 30, ".png", {0, 0, 200}));
  // The name alone makes this a page, so it counts towards the total of 4 and the failure shows
  // only when its bytes are read.
  Put(in + "page3.png", "no picture");
  Put(in + "notes.txt", "the scanner's notes");
  // A hidden file is passed over silently: it adds neither a page nor a third warning.
  Put(in + ".hidden.png", FlatPicture(40, 30, ".png", {0, 0, 0}));
  const std::string out = temp / "out/";
  Put(out + ".keep", "");
  TRecording listener;
  const TImported made = ImportPictures(in, out, Options(), listener);
  EXPECT_EQ(made.Pages, 4);
  EXPECT_EQ(made.PageWidth, 40);
  EXPECT_EQ(made.PageHeight, 30);
  EXPECT_EQ(made.Title, "scans");
  EXPECT_EQ(listener.Done, (std::vector<std::string>{"1/4", "2/4", "3/4", "4/4"}));
  ASSERT_EQ(listener.Warnings.size(), 2u);
  EXPECT_EQ(listener.Warnings[0], "scans: notes.txt: not a picture (JPEG, PNG, GIF, BMP, TIFF or WebP), so it is no page");
  // Only the start is compared, since the rest gives the reason the picture could not be read.
  EXPECT_EQ(listener.Warnings[1].rfind("scans: page3.png: ", 0), 0u) << listener.Warnings[1];

  pugi::xml_document book;
  ASSERT_TRUE(book.load_file((out + "book.xml").c_str()));
  std::vector<vips::VImage> pictures;
  for (pugi::xml_node page : book.child("book").child("Chapters").child("chapter").child("Pages").children("page")) {
    const std::string bytes = ReadFile(out + "files/" + page.attribute("mobilefile2").as_string());
    if (pictures.empty()) {
      // Byte for byte the same, so the JPEG was not encoded a second time.
      EXPECT_EQ(bytes, first);
    }
    // vips reads the buffer lazily and does not own it, so copy_memory must decode the pixels
    // before bytes goes away at the end of this round.
    pictures.push_back(vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "").colourspace(VIPS_INTERPRETATION_sRGB).copy_memory());
  }
  ASSERT_EQ(pictures.size(), 4u);
  // In page order: page1 red, page2 green, the unreadable page3 white, page10 blue. The tolerance
  // of 12 leaves room for JPEG loss.
  const std::vector<std::vector<double>> centres = {{200, 0, 0}, {0, 200, 0}, {255, 255, 255}, {0, 0, 200}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pictures[i].width(), 40);
    EXPECT_EQ(pictures[i].height(), 30);
    const std::vector<double> centre = pictures[i].getpoint(20, 15);
    for (size_t b = 0; b < 3; ++b) EXPECT_NEAR(centre[b], centres[i][b], 12);
  }
  // The narrow picture stands centred on the template's background.
  EXPECT_NEAR(pictures[3].getpoint(2, 15)[0], 48, 8);
}

TEST(PictureImportTest, AFolderWithoutPicturesOrWithTooManyIsRefused) {
  TTempFolder temp;
  Put(temp / "empty/notes.txt", "no pictures here");
  TRecording listener;
  EXPECT_EQ(MessageOf([&] { ImportPictures(temp / "empty", temp.Path(), Options(), listener); }),
            "scans: no pictures (JPEG, PNG, GIF, BMP, TIFF or WebP) to make pages of");
  // Counted before any is read.
  for (int i = 0; i <= 10000; ++i) Put(temp / ("many/p" + std::to_string(i) + ".png"), "");
  // The loop runs from 0 to 10000 inclusive, one picture over the limit.
  EXPECT_EQ(MessageOf([&] { ImportPictures(temp / "many", temp.Path(), Options(), listener); }),
            "scans: the folder has 10001 pictures, more than the 10000 pages a book holds");
  EXPECT_TRUE(IsSourceFolder(LEAFDECK_SOURCE_DIR "/tools/leafdeck/template"));
  // Holding some file is not enough, as this folder has notes.txt in it.
  EXPECT_FALSE(IsSourceFolder(temp / "empty"));
}

} // namespace
