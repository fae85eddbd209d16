// A book's document from an unpacked folder and its description, read back:
// the page's size from its picture's resolution, words with their boxes
// where they stand, names that would leave the folder refused, the
// bookmarks in place of a contents file that cannot be read.
#include "document/BookPdf.h"

#include "support/PdfReadBack.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

using namespace ldk;
using namespace ldk::test;
using TJson = nlohmann::json;

namespace {

// Runs WriteBookPdf on a small book made for each test and reads the PDF back. AddPage writes a
// page's files into the folder and enters the page in the JSON description, Write turns that
// description into text and produces the document, and the listener records warnings and progress.
// A test changes Book or Input before calling Write. Pictures, texts and contents that cannot be
// used are expected as warnings, a broken description as an exception.
class TRecorder : public IBookPdfListener {
public:
  std::vector<std::string> Warnings;
  std::vector<std::pair<int, int>> Reports;
  void Warning(const std::string& text) override { Warnings.push_back(text); }
  void Progress(int done, int total) override { Reports.emplace_back(done, total); }
};

// jpeg with a JFIF header of dpi dots per inch after its SOI.
std::string WithDpi(const std::string& jpeg, uint16_t dpi) {
  const char v[2] = {char(dpi >> 8), char(dpi & 0xff)};
  // The 12 bytes end in the units byte 1, dots per inch. The length is given because the literal
  // contains zeros, and the density follows twice, across and down.
  return jpeg.substr(0, 2) + std::string("\xff\xe0\x00\x10JFIF\x00\x01\x02\x01", 12) + std::string(v, 2) +
         std::string(v, 2) + std::string("\x00\x00", 2) + jpeg.substr(2);
}

class WriteBookPdfTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  // Files and Out are built from Temp and must stay declared after it.
  std::string Files = Temp / "files";
  std::string Out = Temp / "book.pdf";
  TRecorder Listener;
  TBookPdfInput Input;
  // One chapter starting at page 1 with no pages yet; AddPage raises its count.
  TJson Book = {{"title", "Plain"}, {"pageWidth", 300}, {"pageHeight", 400}, {"pages", TJson::array()},
                {"chapters", TJson::array({{{"firstPage", 1}, {"pageCount", 0}}})}, {"bookmarks", TJson::array()}};

  void SetUp() override {
    ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0);
    Input.Files = Files;
  }
  // A page of the first chapter with picture (written as files/NAME) and text.
  void AddPage(const std::string& name, const std::string& picture, const std::string& text = "") {
    // Taken before the page is added, so the first page gets number 1.
    const std::string n = std::to_string(Book["pages"].size() + 1);
    // With an empty picture no file is written, yet the description still names one. That is how
    // tests get a page whose picture is missing.
    if (!picture.empty()) Put(Files + "/" + name, picture);
    TJson page = {{"picture", name}, {"text", nullptr}, {"elements", TJson::array()}, {"links", TJson::array()}};
    if (!text.empty()) {
      Put(Files + "/res/text_" + n + ".txt", text);
      page["text"] = "res/text_" + n + ".txt";
    }
    Book["pages"].push_back(page);
    // The chapter has to cover the pages, so its count follows them after each addition.
    Book["chapters"][0]["pageCount"] = Book["pages"].size();
  }
  int Write() {
    Input.Description = Book.dump();
    return WriteBookPdf(Input, Out, Listener);
  }
};

} // namespace

TEST_F(WriteBookPdfTest, APageIsItsPicturesPixelsAtTheirResolution) {
  // Points are pixels / dpi * 72: 600 at 96 dpi give 450, and 600 at 300 dpi give 144. In the
  // third case the width stays 450 and the book's shape of 300 to 600 sets the height to 900.
  // Without a page size, 120 by 90 pixels give 90 by 67.5.
  const struct {
    const char* Name;
    int PageWidth, PageHeight; // the description's; 0: none
    std::string Picture;
    double Width, Height; // points
  } cases[] = {
      {"96 dpi when the picture says none", 300, 400, FlatPicture(600, 800, ".jpg", {1, 2, 3}), 450, 600},
      {"the JPEG's own 300 dpi", 300, 400, WithDpi(FlatPicture(600, 800, ".jpg", {1, 2, 3}), 300), 144, 192},
      {"the book's page shape, the picture's resolution", 300, 600, FlatPicture(600, 800, ".jpg", {1, 2, 3}), 450, 900},
      {"no page size: the picture's", 0, 0, FlatPicture(120, 90, ".png", {1, 2, 3}), 90, 67.5},
  };
  for (const auto& c : cases) {
    // Cases share one fixture, so the pages of the case before are dropped.
    Book["pages"] = TJson::array();
    Book["pageWidth"] = c.PageWidth;
    Book["pageHeight"] = c.PageHeight;
    // JPEG data starts with the byte 0xff and PNG data does not, so the first byte picks the
    // extension.
    AddPage(std::string("res/page") + (c.Picture[0] == '\xff' ? ".jpg" : ".png"), c.Picture);
    ASSERT_EQ(Write(), 1) << c.Name;
    const TReadPdf pdf = ReadPdf(Out);
    ASSERT_EQ(pdf.Pages.size(), 1u) << c.Name;
    EXPECT_NEAR(pdf.Pages[0].Width, c.Width, 0.01) << c.Name;
    EXPECT_NEAR(pdf.Pages[0].Height, c.Height, 0.01) << c.Name;
  }
}

TEST_F(WriteBookPdfTest, WordsWithTheirBoxesStandWhereTheyAre) {
  AddPage("res/p1.jpg", FlatPicture(300, 400, ".jpg", {200, 200, 200}), "ignored when the words are known");
  AddPage("res/p2.jpg", FlatPicture(300, 400, ".jpg", {200, 200, 200}), "flowed text");
  // The callback counts pages from 0, unlike the reading functions and the warnings. Returning
  // nullopt for a page makes its text file be flowed over it instead, as the second page shows.
  Input.Words = [](int page) -> std::optional<std::vector<TTextRun>> {
    if (page != 0) return std::nullopt;
    return std::vector<TTextRun>{{"Chapter", 40, 100, 120, 30}, {"One", 200, 300, 60, 30}};
  };
  ASSERT_EQ(Write(), 2);
  const std::vector<TReadWord> words = PdfPageWords(Out, 1);
  ASSERT_EQ(words.size(), 2u);
  // Page units of three quarters of a point; each word inside its box.
  const struct {
    const char* Text;
    double Left, Top, Right, Bottom;
  } boxes[] = {{"Chapter", 30, 75, 120, 97.5}, {"One", 150, 225, 195, 247.5}};
  // "Chapter" starts at 40 units and is 120 wide, so it runs from 30 to 120 points; its height
  // from 100 to 130 units gives 75 to 97.5.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(words[i].Text, boxes[i].Text);
    // The left edge has to match, while the other sides are only limits: the letters may be
    // smaller than their box.
    EXPECT_NEAR(words[i].Left, boxes[i].Left, 0.5) << boxes[i].Text;
    EXPECT_GE(words[i].Top, boxes[i].Top - 0.5) << boxes[i].Text;
    EXPECT_LE(words[i].Right, boxes[i].Right + 0.5) << boxes[i].Text;
    EXPECT_LE(words[i].Bottom, boxes[i].Bottom + 0.5) << boxes[i].Text;
  }
  EXPECT_EQ(PdfPageText(Out, 2), "flowed text");
  // One report after each page, with the number done and the total.
  EXPECT_EQ(Listener.Reports, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST_F(WriteBookPdfTest, NamesOutsideTheFolderAreNoFilesOfTheBook) {
  // This file really exists, so the refusal comes from the name leading out of the folder and not
  // from a missing file.
  Put(Temp / "outside.jpg", FlatPicture(300, 400, ".jpg", {1, 2, 3}));
  AddPage("../outside.jpg", "");
  AddPage("/etc/passwd", "");
  AddPage("res/missing.jpg", "");
  // A page without a readable picture is still written and counted.
  ASSERT_EQ(Write(), 3);
  EXPECT_EQ(Listener.Warnings,
            (std::vector<std::string>{
                "Page 1: its picture cannot be read (\"../outside.jpg\" is no file of the book), so the page shows a "
                "placeholder",
                "Page 2: its picture cannot be read (\"/etc/passwd\" is no file of the book), so the page shows a "
                "placeholder",
                "Page 3: its picture cannot be read (\"res/missing.jpg\": No such file or directory), so the page "
                "shows a placeholder"}));
  EXPECT_TRUE(ReadPdf(Out).Pages[0].Pictures.empty());
}

TEST_F(WriteBookPdfTest, TheBookmarksStandInForAContentsFileThatCannotBeRead) {
  // The three pages share one picture file, rewritten with the same bytes each time.
  for (int i = 0; i < 3; ++i) AddPage("res/p.jpg", FlatPicture(30, 40, ".jpg", {1, 2, 3}));
  Book["bookmarks"] = TJson::array({{{"title", "Two"}, {"page", 2}}, {{"title", "Far"}, {"page", 9}}});
  Input.ContentsFile = Temp / "toc.xml";
  // The elements are never closed, so the parser fails at the end: the text has 32 bytes and byte
  // 31, counted from 0, is the last.
  Put(Input.ContentsFile, "<toc><item title=\"One\" page=\"1\">");
  ASSERT_EQ(Write(), 3);
  // The entry "One", which stands before the error, is not used: the outline comes from the
  // bookmarks alone, less the one that points past page 3.
  EXPECT_EQ(ReadPdf(Out).Outline, (std::vector<TReadOutlineEntry>{{"Two", 2, 0}}));
  EXPECT_EQ(Listener.Warnings,
            (std::vector<std::string>{
                "Contents: not XML: Start-end tags mismatch at byte 31; the bookmarks are the outline",
                "Bookmark \"Far\" opens no page of the book, so it is left out"}));
}

TEST_F(WriteBookPdfTest, ADescriptionThatIsNotThePageViewsRaises) {
  // Set directly, without Book and Write, since Write would replace it with valid JSON.
  Input.Description = "[1, 2";
  EXPECT_EQ(MessageOf([&] { WriteBookPdf(Input, Out, Listener); }).rfind("The book's description is not JSON: ", 0),
            0u);
  Input.Description = "{\"pages\": 3}";
  EXPECT_EQ(MessageOf([&] { WriteBookPdf(Input, Out, Listener); }), "The book's description has no pages");
  // An empty list of pages passes as a description; it fails later, when the writer is to finish a
  // document without pages.
  Input.Description = "{\"pages\": []}";
  EXPECT_EQ(MessageOf([&] { WriteBookPdf(Input, Out, Listener); }),
            "Cannot write \"" + Out + "\": a document needs a page");
}
