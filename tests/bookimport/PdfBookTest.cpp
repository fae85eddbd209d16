// What the PDF reading gives made into a book's source folder (TPdfBook),
// fed with the model directly as the workers would hand it over: the book's
// page size, pages of other sizes fitted and centred with their words and
// links, the outline as bookmarks and nested contents, labels, a range, the
// title, failures.
#include "bookimport/PdfBook.h"

#include "pdf/PageWords.h"
#include "pdf/PdfGeometry.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <vips/vips8>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ldk;
using namespace ldk::test;

namespace {

class TRecording : public IImportListener {
public:
  void Progress(int32_t, int32_t) override {}
  void Warning(const std::string& text) override { Warnings.push_back(text); }
  std::vector<std::string> Warnings;
};

// Four pages: US Letter, Letter on its side, half of Letter, Letter again,
// labelled i, ii, 1, 2; an outline three levels deep and an entry that leads
// nowhere.
TPdfDocument Document() {
  TPdfDocument d;
  d.Title = " Trees\nand leaves ";
  d.Author = "Ada Lovelace";
  d.Language = "en-GB";
  d.Pages = {{612, 792, 0}, {792, 612, 0}, {306, 396, 0}, {612, 792, 0}};
  d.PageLabels = {"i", "ii", "1", "2"};
  d.Outline = {{"Part one", 0, {{"Chapter 1", 1, {{"Section 1.1", 2, {}}}}}},
               {"Nowhere", -1, {}},
               {"Part two", 3, {}}};
  return d;
}

// A page as a worker reads it for the book: its picture as large as fits
// the book's page, black, a word and a link in its top-left tenth.
TPdfPageResult Page(const TPdfDocument& document, const TPdfBook& book, int32_t index) {
  TPdfPageResult result;
  TPdfPage& page = result.Page;
  page.Index = index;
  page.Shape = document.Pages[size_t(index)];
  const TPictureSize size = PictureSizeOf(page.Shape, book.Render());
  page.Picture = {size.Width, size.Height, FlatPicture(size.Width, size.Height, ".jpg", {0, 0, 0})};
  const TPdfBox corner{0, 0, page.Shape.Width / 10, page.Shape.Height / 10};
  const std::vector<std::string> texts = {"acorn Καλημέρα", "Привет oak", "مرحبا", "acorn"};
  page.Text = texts[size_t(index)] + "\n";
  page.Words = {{"corner", corner}};
  page.Links = {{corner, 0, ""}, {corner, -1, "https://example.org/a"}, {corner, -1, "mailto:ada@example.org"}};
  return result;
}

class PdfBookTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  TImportOptions Options;
  TRecording Listener;
  pugi::xml_document BookXml, ProjectXml;

  void SetUp() override {
    Options.DisplayName = "trees.pdf";
    Options.Template = LEAFDECK_SOURCE_DIR "/tools/leafdeck/template/";
  }

  // The book of document with every page of its span read, its documents
  // loaded.
  TImported Make(const TPdfDocument& document) {
    TPdfBook book(document, Options, "trees", Temp.Path(), Listener);
    for (int32_t i = book.Span().First; i < book.Span().First + book.Span().Count; ++i) {
      TPdfPageResult page = Page(document, book, i);
      book.AddPage(page);
    }
    const TImported made = book.Finish();
    EXPECT_TRUE(BookXml.load_file((Temp / "book.xml").c_str()));
    EXPECT_TRUE(ProjectXml.load_file((Temp / "project.xml").c_str()));
    return made;
  }
  pugi::xml_node Pages() const { return BookXml.child("book").child("Chapters").child("chapter").child("Pages"); }
  std::string File(const std::string& relative) const { return ReadFile(Temp / ("files/" + relative)); }
};

// Decoded while the bytes are there.
vips::VImage Picture(const std::string& bytes) {
  return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
}

TEST_F(PdfBookTest, PagesOfAnotherSizeAreFittedCentredOnTheBackgroundAndWhatTheyCarryMovesWithThem) {
  const TPdfDocument document = Document();
  const TImported made = Make(document);
  // The first page's size at the default height, for every page.
  EXPECT_EQ(made.PageWidth, 1236);
  EXPECT_EQ(made.PageHeight, 1600);
  EXPECT_EQ(made.Pages, 4);
  EXPECT_TRUE(Listener.Warnings.empty()) << Listener.Warnings[0];
  EXPECT_EQ(BookXml.child("book").attribute("pagewidth").as_int(), 1236);
  EXPECT_EQ(ProjectXml.child("project").child("pageheight").text().as_int(), 1600);

  std::vector<pugi::xml_node> pages;
  for (pugi::xml_node page : Pages().children("page")) pages.push_back(page);
  ASSERT_EQ(pages.size(), 4u);
  // The side-turned page is as wide as the book's and centred from top to
  // bottom on the template's background (0x303030); the half page fills it.
  TPdfRender box;
  box.Width = 1236;
  box.Height = 1600;
  const int drawnHeight = PictureSizeOf(document.Pages[1], box).Height;
  const int top = (1600 - drawnHeight) / 2;
  ASSERT_GT(top, 100);
  const vips::VImage turned = Picture(File(pages[1].attribute("mobilefile2").as_string()));
  EXPECT_EQ(turned.width(), 1236);
  EXPECT_EQ(turned.height(), 1600);
  EXPECT_NEAR(turned.getpoint(618, top / 2)[0], 48, 4);
  EXPECT_NEAR(turned.getpoint(618, 800)[0], 0, 4);
  EXPECT_NEAR(turned.getpoint(618, 1600 - top / 2)[0], 48, 4);
  for (int i : {0, 2}) {
    const vips::VImage full = Picture(File(pages[size_t(i)].attribute("mobilefile2").as_string()));
    EXPECT_EQ(full.width(), 1236);
    EXPECT_NEAR(full.getpoint(2, 2)[0], 0, 4);
  }

  // Its word and its link stand on the picture, not on the book's page.
  const TPageWords words = DecodePageWords(File(pages[1].attribute("words").as_string()));
  ASSERT_EQ(words.Words.size(), 1u);
  const TPlacedWord& word = words.Words[0];
  EXPECT_EQ(word.Text, "corner");
  EXPECT_NEAR(word.X * 1236.0 / PageWordsUnit, 0, 1);
  EXPECT_NEAR(word.Y * 1600.0 / PageWordsUnit, top, 1.5);
  EXPECT_NEAR(word.Width * 1236.0 / PageWordsUnit, 123.6, 1.5);
  EXPECT_NEAR(word.Height * 1600.0 / PageWordsUnit, drawnHeight / 10.0, 1.5);
  const pugi::xml_node link = pages[1].child("links").child("link");
  EXPECT_EQ(link.attribute("x").as_int(), 0);
  EXPECT_EQ(link.attribute("y").as_int(), top);
  EXPECT_NEAR(link.attribute("width").as_int(), 124, 1);
  EXPECT_EQ(link.attribute("page").as_int(), 1);
  // Web and mail addresses are areas of the page that lead there.
  const pugi::xml_node web = pages[1].child("elem").child("area");
  EXPECT_STREQ(web.attribute("linktype").as_string(), "url");
  EXPECT_STREQ(web.attribute("url").as_string(), "https://example.org/a");
  EXPECT_EQ(web.attribute("top").as_int(), top);
  const pugi::xml_node mail = web.next_sibling("area");
  EXPECT_STREQ(mail.attribute("linktype").as_string(), "email");
  EXPECT_STREQ(mail.attribute("email").as_string(), "ada@example.org");

  // Each page's text, in any script, and the search index of its words.
  EXPECT_EQ(File(pages[0].attribute("searchtxt").as_string()), "acorn Καλημέρα\n");
  EXPECT_EQ(File(pages[1].attribute("searchtxt").as_string()), "Привет oak\n");
  EXPECT_EQ(File(pages[2].attribute("searchtxt").as_string()), "مرحبا\n");
  const std::string index = File(BookXml.child("book").attribute("searchindex").as_string());
  EXPECT_NE(index.find("<w t=\"acorn\" p=\"1,4\" />"), std::string::npos) << index;
  EXPECT_NE(index.find("<w t=\"Привет\" p=\"2\" />"), std::string::npos) << index;
  // Labels, Leafdeck's own setting of a page.
  std::vector<std::string> labels;
  for (const pugi::xml_node& page : pages) labels.push_back(page.attribute("label").as_string());
  EXPECT_EQ(labels, (std::vector<std::string>{"i", "ii", "1", "2"}));
}

TEST_F(PdfBookTest, TheOutlineIsTheBookmarksFirstLevelAndTheNestedContents) {
  Make(Document());
  std::vector<std::pair<std::string, int>> bookmarks;
  for (pugi::xml_node mark : BookXml.child("book").child("bookmarks").children("bookmark"))
    bookmarks.emplace_back(mark.attribute("title").as_string(), mark.attribute("page").as_int());
  EXPECT_EQ(bookmarks, (std::vector<std::pair<std::string, int>>{{"Part one", 1}, {"Part two", 4}}));
  // The project names the contents file; the page view's description reads
  // it with its three levels (the entry that leads nowhere left out).
  EXPECT_STREQ(ProjectXml.child("project").child("toc").child_value("filename"), "toc.xml");
  const nlohmann::json contents = nlohmann::json::parse(ContentsOf(File("res/other/toc.xml"), 4));
  EXPECT_EQ(contents, nlohmann::json::parse(R"([
    {"title": "Part one", "page": 1, "items": [
      {"title": "Chapter 1", "page": 2, "items": [{"title": "Section 1.1", "page": 3, "items": []}]}]},
    {"title": "Part two", "page": 4, "items": []}])"));
}

TEST_F(PdfBookTest, ARangeTakesItsPagesAndWhatLeadsOutOfItLeadsNowhere) {
  Options.Pages = ParsePageRange("2-3");
  const TImported made = Make(Document());
  EXPECT_EQ(made.Pages, 2);
  // The book's page is the range's first: Letter on its side, as high as
  // the default.
  EXPECT_EQ(made.PageWidth, 2071);
  EXPECT_EQ(made.PageHeight, 1600);
  std::vector<std::string> labels;
  for (pugi::xml_node page : Pages().children("page")) {
    labels.push_back(page.attribute("label").as_string());
    // The link to the document's first page is gone; the web links stay.
    EXPECT_FALSE(page.child("links")) << labels.back();
    EXPECT_TRUE(page.child("elem").child("area")) << labels.back();
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"ii", "1"}));
  std::vector<std::pair<std::string, int>> bookmarks;
  for (pugi::xml_node mark : BookXml.child("book").child("bookmarks").children("bookmark"))
    bookmarks.emplace_back(mark.attribute("title").as_string(), mark.attribute("page").as_int());
  EXPECT_TRUE(bookmarks.empty());
  const nlohmann::json contents = nlohmann::json::parse(ContentsOf(File("res/other/toc.xml"), 2));
  EXPECT_EQ(contents, nlohmann::json::parse(R"([
      {"title": "Chapter 1", "page": 1, "items": [{"title": "Section 1.1", "page": 2, "items": []}]}])"));
}

TEST_F(PdfBookTest, TheTitleIsTheOptionsThenTheDocumentsThenTheFilesName) {
  struct TCase {
    std::string Option, Document, Title;
  };
  const TCase cases[] = {
      {"", " Trees\nand leaves ", "Trees and leaves"},
      {" Oaks ", "Trees", "Oaks"},
      {"", " \t", "trees"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TTempFolder out;
    TPdfDocument document = Document();
    document.Title = c.Document;
    Options.Title = c.Option;
    TPdfBook book(document, Options, "trees", out.Path(), Listener);
    for (int32_t i = 0; i < 4; ++i) {
      TPdfPageResult page = Page(document, book, i);
      book.AddPage(page);
    }
    EXPECT_EQ(book.Finish().Title, c.Title);
    pugi::xml_document xml, project;
    ASSERT_TRUE(xml.load_file((out / "book.xml").c_str()));
    ASSERT_TRUE(project.load_file((out / "project.xml").c_str()));
    EXPECT_EQ(xml.child("book").attribute("title").as_string(), c.Title);
    EXPECT_EQ(project.child("project").child_value("exetitle"), c.Title);
  }
}

TEST_F(PdfBookTest, TheAuthorTheLanguageAndTheReadingDirectionAreTheBooks) {
  Options.RightToLeft = true;
  Make(Document());
  const pugi::xml_node book = BookXml.child("book");
  EXPECT_STREQ(book.attribute("author").as_string(), "Ada Lovelace");
  EXPECT_STREQ(book.attribute("lang").as_string(), "en-GB");
  EXPECT_STREQ(book.attribute("ltr").as_string(), "false");
  EXPECT_STREQ(ProjectXml.child("project").child_value("right2left"), "true");
}

// A page the reading could not read, or whose picture does not decode, is a
// white page of the book's size, its label kept, with one warning; the
// other pages are as they were.
TEST_F(PdfBookTest, APageThatCannotBeReadIsABlankPageWithAWarning) {
  const TPdfDocument document = Document();
  TPdfBook book(document, Options, "trees", Temp.Path(), Listener);
  for (int32_t i = 0; i < 4; ++i) {
    TPdfPageResult page = Page(document, book, i);
    // The side-turned page's picture is laid on the book's page: decoded.
    if (i == 1) page.Page.Picture.Jpeg = "not a picture";
    if (i == 2) {
      page = {};
      page.Page.Index = 2;
      page.Page.Shape = document.Pages[2];
      page.Failure = "trees.pdf: page 3: the PDF reader stopped (SIGSEGV)";
    }
    book.AddPage(page);
  }
  book.Finish();
  EXPECT_EQ(Listener.Warnings.size(), 2u);
  EXPECT_EQ(Listener.Warnings.at(0).rfind("trees.pdf: page 2: its picture: ", 0), 0u) << Listener.Warnings.at(0);
  EXPECT_NE(Listener.Warnings.at(0).find("; the page is left blank"), std::string::npos);
  EXPECT_EQ(Listener.Warnings.at(1), "trees.pdf: page 3: the PDF reader stopped (SIGSEGV); the page is left blank");
  ASSERT_TRUE(BookXml.load_file((Temp / "book.xml").c_str()));
  std::vector<pugi::xml_node> pages;
  for (pugi::xml_node page : Pages().children("page")) pages.push_back(page);
  ASSERT_EQ(pages.size(), 4u);
  for (int i : {1, 2}) {
    const vips::VImage blank = Picture(File(pages[size_t(i)].attribute("mobilefile2").as_string()));
    EXPECT_EQ(blank.width(), 1236);
    EXPECT_EQ(blank.height(), 1600);
    EXPECT_NEAR(blank.max(), 255, 1);
    EXPECT_NEAR(blank.min(), 255, 1);
    EXPECT_FALSE(pages[size_t(i)].attribute("searchtxt"));
    EXPECT_FALSE(pages[size_t(i)].attribute("words"));
  }
  EXPECT_STREQ(pages[1].attribute("label").as_string(), "ii");
  EXPECT_TRUE(pages[3].attribute("words"));
}

TEST_F(PdfBookTest, DocumentsThatMakeNoBookAreRefused) {
  TPdfDocument none = Document();
  none.Pages.clear();
  TPdfDocument many = Document();
  many.Pages.resize(10001, {612, 792, 0});
  struct TCase {
    TPdfDocument Document;
    std::string Pages, Message;
  };
  const TCase cases[] = {
      {none, "", "trees.pdf: the PDF file has no pages"},
      {many, "", "trees.pdf: the PDF file has 10001 pages, more than the 10000 a book holds"},
      {Document(), "5-9", "trees.pdf: --pages 5-9: there are only 4 pages"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    Options.Pages = c.Pages.empty() ? TPageRange() : ParsePageRange(c.Pages);
    EXPECT_EQ(MessageOf([&] { TPdfBook(c.Document, Options, "trees", Temp.Path(), Listener); }), c.Message);
  }
}

TEST_F(PdfBookTest, PagesComeInTurnAndAllOfThem) {
  const TPdfDocument document = Document();
  TPdfBook book(document, Options, "trees", Temp.Path(), Listener);
  TPdfPageResult second = Page(document, book, 1);
  EXPECT_EQ(MessageOf([&] { book.AddPage(second); }), "trees.pdf: page 2 came out of turn");
  TPdfPageResult first = Page(document, book, 0);
  book.AddPage(first);
  EXPECT_EQ(MessageOf([&] { book.Finish(); }), "trees.pdf: the book has 1 of its 4 pages");
}

} // namespace

namespace {

// A link reaching beyond the page is cut to it; one of no finite place, or
// wholly off the page, is none (a damaged file's annotation may give
// anything).
TEST_F(PdfBookTest, LinksAreCutToThePage) {
  TPdfDocument document = Document();
  document.Pages.resize(1);
  TPdfBook book(document, Options, "trees", Temp.Path(), Listener);
  TPdfPageResult page = Page(document, book, 0);
  const double inf = std::numeric_limits<double>::infinity();
  page.Page.Links = {{{-50, 700, 1000, 200}, -1, "https://example.org/cut"},
                     {{1e300, 0, 10, 10}, -1, "https://example.org/far"},
                     {{std::nan(""), 0, 10, 10}, -1, "https://example.org/nan"},
                     {{0, 0, inf, 10}, -1, "https://example.org/inf"},
                     {{-90, -90, 10, 10}, -1, "https://example.org/before"}};
  book.AddPage(page);
  book.Finish();
  ASSERT_TRUE(BookXml.load_file((Temp / "book.xml").c_str()));
  std::vector<std::string> areas;
  for (pugi::xml_node area : Pages().child("page").child("elem").children("area"))
    areas.push_back(std::string(area.attribute("url").as_string()) + " " + area.attribute("left").as_string() + " " +
                    area.attribute("top").as_string() + " " + area.attribute("width").as_string() + " " +
                    area.attribute("height").as_string());
  // 612 points are 1236 pixels: the area's 700 + 200 points run past the
  // page's 792.
  const double scale = 1600.0 / 792;
  EXPECT_EQ(areas, (std::vector<std::string>{"https://example.org/cut 0 " + std::to_string(int(std::floor(700 * scale))) +
                                             " 1236 " + std::to_string(1600 - int(std::floor(700 * scale)))}));
}

} // namespace
