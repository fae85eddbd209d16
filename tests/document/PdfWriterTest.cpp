// The PDF writer read back: the words hidden under the page are still in the
// file whatever covers them, pictures keep their bytes or their pixels,
// links and the outline reach pages written after them.
#include "document/PdfWriter.h"
#include "document/TextLayer.h"

#include "support/PdfReadBack.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vips/vips8>

using namespace ldk;
using namespace ldk::test;

namespace {

// Drives TPdfWriter directly and reads the finished file back for its text, fonts, pictures, links
// and outline. A document goes through one order of calls: metadata and outline first, then
// BeginPage, drawing and EndPage for each page, and Finish at the end. Reading comes after Finish,
// since the file is complete only then. Places are given in page units, while pages and links are
// read back in points.
TPlace Box(double left, double top, double width, double height) {
  TPlace place;
  place.Left = left;
  place.Top = top;
  place.Width = width;
  place.Height = height;
  return place;
}

class PdfWriterTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  std::string Path = Temp / "out.pdf";
  void SetUp() override { ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0); }
};

} // namespace

TEST_F(PdfWriterTest, HiddenWordsStayUnderWhateverCoversThePage) {
  TPdfWriter writer(Path, {});
  // The page below is 225 by 300 points with 0.75 points to a unit, so 300 by 400 units cover it
  // exactly.
  const TPlace page = Box(0, 0, 300, 400);
  const std::vector<TTextRun> words = {{"Blossom on the pear tree", 15, 15, 200, 10}};
  // Each way of covering the whole page opaque, as a page and its elements
  // do, over the page's own ground.
  const struct {
    const char* Name;
    // The functions hold the writer by reference and draw on whichever page is open when they are
    // called, so they must run between BeginPage and EndPage.
    std::function<void()> Cover;
  } covers[] = {
      {"the ground alone", [] {}},
      {"a placeholder", [&] { writer.CoverPage({244, 244, 244}); }},
      {"an opaque area", [&] { writer.FillBox(page, {10, 20, 30}, 1.0); }},
      {"a JPEG picture", [&] { writer.DrawJpeg(FlatPicture(30, 40, ".jpg", {200, 10, 10}), 30, 40, page); }},
      {"a decoded picture", [&] { writer.DrawPixels({1, 1, false, {9, 9, 9, 255}}, page); }},
  };
  for (const auto& cover : covers) {
    // The words are handed over with the start of the page, before anything is drawn on it, which
    // puts them underneath.
    writer.BeginPage(225, 300, 0.75, {255, 255, 255}, words);
    cover.Cover();
    writer.EndPage();
  }
  writer.Finish();
  EXPECT_EQ(PdfProblems(Path), "");
  // Page numbers for reading start at 1, the index at 0.
  for (size_t i = 0; i < std::size(covers); ++i)
    EXPECT_EQ(PdfPageText(Path, int(i) + 1), "Blossom on the pear tree") << covers[i].Name;
}

TEST_F(PdfWriterTest, WordsTheFontLacksComeInAFontThatHasThem) {
  {
    TPdfWriter writer(Path, {});
    // U+1D49C, a script capital A: in DejaVu's mathematics font only.
    writer.BeginPage(300, 100, 1, {255, 255, 255}, {{"pear \xf0\x9d\x92\x9c tree", 10, 10, 200, 20}});
    // There is no EndPage before this: Finish also completes a page that is still open.
    writer.Finish();
  }
  EXPECT_EQ(PdfPageText(Path, 1), "pear \xf0\x9d\x92\x9c tree");
  const std::vector<std::string> fonts = ReadPdf(Path).Pages.at(0).Fonts;
  // Part of the name is enough, because the name of a subset font in a PDF can begin with a tag of
  // six letters and a plus sign.
  EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                          [](const std::string& f) { return f.find("DejaVuMath") != std::string::npos; }))
      << ::testing::PrintToString(fonts);
}

TEST_F(PdfWriterTest, AJpegKeepsItsBytesAndOtherPicturesTheirPixels) {
  const std::string jpeg = FlatPicture(64, 48, ".jpg", {30, 90, 150});
  // Two pixels side by side, red and a blue of 0, 128, 255, both opaque.
  TRgbaPixels pixels{2, 1, false, {255, 0, 0, 255, 0, 128, 255, 255}};
  {
    TPdfWriter writer(Path, {});
    writer.BeginPage(100, 100, 1, {255, 255, 255});
    // The box has the picture's shape: 64 to 48 is 100 to 75.
    writer.DrawJpeg(jpeg, 64, 48, Box(0, 0, 100, 75));
    writer.EndPage();
    writer.BeginPage(100, 100, 1, {255, 255, 255});
    writer.DrawPixels(pixels, Box(10, 10, 20, 10));
    writer.Finish();
  }
  const TReadPdf pdf = ReadPdf(Path);
  ASSERT_EQ(pdf.Pages.size(), 2u);
  ASSERT_EQ(pdf.Pages[0].Pictures.size(), 1u);
  // The filter of JPEG data: the stream holds the JPEG itself and not decoded pixels.
  EXPECT_EQ(pdf.Pages[0].Pictures[0].Filter, "/DCTDecode");
  EXPECT_EQ(pdf.Pages[0].Pictures[0].Width, 64);
  EXPECT_EQ(pdf.Pages[0].Pictures[0].Height, 48);
  // Compared inside EXPECT_TRUE so that a failure does not print the binary data.
  EXPECT_TRUE(pdf.Pages[0].Pictures[0].Bytes == jpeg);
  ASSERT_EQ(pdf.Pages[1].Pictures.size(), 1u);
  EXPECT_EQ(pdf.Pages[1].Pictures[0].Width, 2);
  // Three bytes a pixel, as the alpha of an opaque picture is not among them. The length 6 is
  // needed because the text contains zero bytes.
  EXPECT_EQ(pdf.Pages[1].Pictures[0].Decoded, std::string("\xff\x00\x00\x00\x80\xff", 6));
}

TEST_F(PdfWriterTest, LinksAndTheOutlineReachPagesWrittenAfterThem) {
  {
    TPdfMetadata metadata;
    metadata.Title = "Two Seasons";
    metadata.Subject = "Leaves";
    metadata.Creator = "Leafdeck";
    TPdfWriter writer(Path, metadata);
    // The returned number is the parent for entries beneath this one; 0 as parent means the top
    // level. The entries name pages that do not exist yet.
    const int spring = writer.AddOutline(0, "Spring", 1, true);
    writer.AddOutline(spring, "Rain", 3, false);
    writer.AddOutline(0, "Autumn", 2, true);
    for (int i = 0; i < 3; ++i) {
      // Pages without words, whose ground is the first thing drawn.
      writer.BeginPage(200, 100, 2, {255, 255, 255});
      if (i == 0) {
        // Page 3 is begun two rounds later, so the target is still open when the link is made.
        writer.LinkToPage(Box(10, 5, 20, 10), 3);
        writer.LinkToUri(Box(0, 0, 5, 5), "https://example.org/a'b?c=\\d");
      }
      writer.EndPage();
    }
    writer.Finish();
  }
  EXPECT_EQ(PdfProblems(Path), "");
  const TReadPdf pdf = ReadPdf(Path);
  ASSERT_EQ(pdf.Pages.size(), 3u);
  EXPECT_EQ(pdf.Pages[0].Width, 200);
  ASSERT_EQ(pdf.Pages[0].Links.size(), 2u);
  const TReadLink& toPage = pdf.Pages[0].Links[0];
  EXPECT_EQ(toPage.Page, 3);
  // Page units of 2 points, y turned up from the page's foot.
  EXPECT_NEAR(toPage.Left, 20, 1);
  EXPECT_NEAR(toPage.Right, 60, 1);
  // The link's top lies 5 units or 10 points below the head of a page 100 points high, which is 90
  // from the foot. Its lower edge is 15 units down: 100 - 30 = 70.
  EXPECT_NEAR(toPage.Top, 90, 1);
  EXPECT_NEAR(toPage.Bottom, 70, 1);
  // The apostrophe comes back as it was, while the backslash arrives percent-encoded.
  EXPECT_EQ(pdf.Pages[0].Links[1].Uri, "https://example.org/a'b?c=%5Cd");
  // Title, page and depth: Rain lies one level below Spring.
  const std::vector<TReadOutlineEntry> outline = {{"Spring", 1, 0}, {"Rain", 3, 1}, {"Autumn", 2, 0}};
  EXPECT_EQ(pdf.Outline, outline);
  EXPECT_EQ(pdf.Title, "Two Seasons");
  EXPECT_EQ(pdf.Subject, "Leaves");
  EXPECT_EQ(pdf.Creator, "Leafdeck");
}

TEST_F(PdfWriterTest, FailuresNameTheFile) {
  // Finish is not called here, so a file that cannot be created has to raise as the writer is
  // made.
  EXPECT_EQ(MessageOf([&] { TPdfWriter(Temp / "missing/out.pdf", {}); }),
            "Cannot write \"" + Temp / "missing/out.pdf" + "\": No such file or directory");
  // The file can be created this time; it is Finish that refuses a document without pages.
  EXPECT_EQ(MessageOf([&] { TPdfWriter(Path, {}).Finish(); }), "Cannot write \"" + Path + "\": a document needs a page");
}
