// `leafdeck pack DOC.pdf OUT` and `leafdeck pack PICTURES/ OUT` through the
// built tool and the PDF workers, with PDFs written in code: what the book
// keeps of the PDF as the page view reads it (unpacked by `extract`), the
// options, the files that make no book, and that a failed pack leaves
// nothing.
#include "pictures/VipsRuntime.h"
#include "support/PdfReadBack.h"
#include "support/PdfWriter.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace ldk::test;
using json = nlohmann::json;

namespace {

namespace fs = std::filesystem;

const std::string Player = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";

TPdfFixtureLink Link(double x0, double y0, double x1, double y1, int page, const std::string& uri = "") {
  TPdfFixtureLink link;
  link.X0 = x0, link.Y0 = y0, link.X1 = x1, link.Y1 = y1;
  link.Page = page;
  link.Uri = uri;
  return link;
}

// Four pages: US Letter with text in Latin, Greek, Cyrillic and Arabic, a
// link to the third page and one to the web; A4 on its side; a Letter page
// turned a quarter clockwise with a black square at its unturned top-left
// corner; Letter in Courier. Labelled i, ii, 1, 2, an outline three levels
// deep.
TPdfFixture Trees() {
  TPdfFixture pdf;
  pdf.Title = "Trees — Деревья";
  pdf.Author = "Ada Lovelace";
  pdf.Language = "en-GB";
  TPdfFixturePage first, side, turned, last;
  first.Texts = {{72, 720, 14, "Helvetica", "Oak and acorn"},
                 {72, 690, 14, "DejaVuSans", "Καλημέρα Привет"},
                 // Drawn in visual order, as a PDF lays right-to-left text.
                 {72, 660, 14, "DejaVuSans", "ابحرم"}};
  first.Links = {Link(72, 600, 200, 620, 2), Link(72, 560, 200, 580, -1, "https://example.org/trees")};
  side.Width = 842;
  side.Height = 595;
  side.Texts = {{72, 500, 14, "Times-Roman", "Beech"}};
  turned.Rotate = 90;
  turned.Fills = {{0, 692, 100, 100, 0}};
  turned.Texts = {{200, 400, 14, "Helvetica", "Turned"}};
  last.Texts = {{72, 720, 12, "Courier", "The last page"}};
  pdf.Pages = {first, side, turned, last};
  pdf.Labels = {{0, 'r', "", 1}, {2, 'D', "", 1}};
  pdf.Outline = {{"Part one", 0, "", {{"Chapter", 1, "", {{"Section", 2, "", {}}}}}}, {"Part two", 3, "", {}}};
  return pdf;
}

class PackPdfToolTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  std::string Pdf = Temp / "in/trees.pdf";
  std::string Out = Temp / "out/book.bin";

  void SetUp() override {
    fs::create_directories(Temp / "out");
    Put(Pdf, Trees().Build());
  }

  TRun Pack(std::vector<std::string> args) {
    args.insert(args.begin(), "pack");
    args.insert(args.end(), {"--player", Player});
    return RunLeafdeck(Temp, args);
  }
  // The book at Out unpacked; its description.
  json Unpacked(const std::string& folder = "x") {
    const std::string to = Temp / folder;
    const TRun run = RunLeafdeck(Temp, {"extract", "--quiet", Out, to});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return json::parse(ReadFile(to + "/files/pageview/book.json"));
  }
  std::string Files(const std::string& folder = "x") const { return Temp / (folder + "/files/"); }
  std::vector<std::string> OutFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Temp / "out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

template <typename T> std::vector<json> Each(const json& pages, const T& key) {
  std::vector<json> values;
  for (const json& page : pages) values.push_back(page[key]);
  return values;
}

vips::VImage Picture(const std::string& path) {
  ldk::EnsureVips();
  return vips::VImage::new_from_file(path.c_str()).copy_memory();
}

TEST_F(PackPdfToolTest, TheBookKeepsThePagesTextWithItsPlacesContentsLinksAndLabels) {
  const TRun run = Pack({Pdf, Out});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(std::regex_match(run.Out, std::regex(".*/out/book.bin: 4 pages, [0-9.]+ MiB, packed in [0-9.]+ s\n")))
      << run.Out;
  EXPECT_EQ(run.Err, "");
  // Nothing but the book is left beside it.
  EXPECT_EQ(OutFolder(), std::vector<std::string>{"book.bin"});

  const json d = Unpacked();
  EXPECT_EQ(d["title"], "Trees — Деревья");
  EXPECT_EQ(d["author"], "Ada Lovelace");
  EXPECT_EQ(d["language"], "en-GB");
  // No movie: the page view is the book's view.
  EXPECT_EQ(d["movie"], nullptr);
  EXPECT_EQ(d["pageWidth"], 1236);
  EXPECT_EQ(d["pageHeight"], 1600);
  const json& pages = d["pages"];
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(Each(pages, "label"), (std::vector<json>{"i", "ii", "1", "2"}));
  EXPECT_EQ(Each(pages, "words"), (std::vector<json>{"pageview/words/page0001.json", "pageview/words/page0002.json",
                                                     "pageview/words/page0003.json", "pageview/words/page0004.json"}));

  // The words stand where the page drew them: "Καλημέρα" 72 points from
  // the left, its baseline 102 points from the top of Letter (792 points).
  const json words = json::parse(ReadFile(Files() + pages[0]["words"].get<std::string>()));
  EXPECT_EQ(words["format"], "leafdeck-words");
  const auto greek = std::find_if(words["words"].begin(), words["words"].end(),
                                  [](const json& w) { return w[4] == "Καλημέρα"; });
  ASSERT_NE(greek, words["words"].end()) << words.dump();
  EXPECT_NEAR((*greek)[0].get<double>() * 612 / 10000, 72, 3);
  EXPECT_NEAR(((*greek)[1].get<double>() + (*greek)[3].get<double>()) * 792 / 10000, 102, 5);
  const std::string text = ReadFile(Files() + pages[0]["text"].get<std::string>());
  for (const char* word : {"acorn", "Καλημέρα", "Привет", "مرحبا"}) EXPECT_NE(text.find(word), std::string::npos) << word;
  EXPECT_NE(ReadFile(Files() + "res/other/search.xml").find("t=\"acorn\" p=\"1\""), std::string::npos);

  // The internal link leads to the third page, the web link away, each at
  // its place: 72 points in, 172 down from the top, in the book's pixels.
  const double scale = 1600.0 / 792;
  const json& links = pages[0]["links"];
  ASSERT_EQ(links.size(), 1u) << links.dump();
  EXPECT_EQ(links[0]["page"], 3);
  EXPECT_NEAR(links[0]["x"].get<double>(), 72 * scale, 2);
  EXPECT_NEAR(links[0]["y"].get<double>(), 172 * scale, 2);
  const json& elements = pages[0]["elements"];
  ASSERT_EQ(elements.size(), 1u) << elements.dump();
  EXPECT_EQ(elements[0]["kind"], "area");
  EXPECT_EQ(elements[0]["link"], json({{"url", "https://example.org/trees"}}));
  EXPECT_NEAR(elements[0]["top"].get<double>(), 212 * scale, 2);

  // The outline: its first level the bookmarks, all of it the contents.
  EXPECT_EQ(Each(d["bookmarks"], "title"), (std::vector<json>{"Part one", "Part two"}));
  EXPECT_EQ(Each(d["bookmarks"], "page"), (std::vector<json>{1, 4}));
  EXPECT_EQ(d["contents"], json::parse(R"([
    {"title": "Part one", "page": 1, "items": [
      {"title": "Chapter", "page": 2, "items": [{"title": "Section", "page": 3, "items": []}]}]},
    {"title": "Part two", "page": 4, "items": []}])"));

  // Pages of other sizes fit the book's page, centred on its background; the
  // turned page is upright: its square at the top right of its picture.
  const vips::VImage side = Picture(Files() + pages[1]["picture"].get<std::string>());
  EXPECT_EQ(side.width(), 1236);
  EXPECT_EQ(side.height(), 1600);
  EXPECT_NEAR(side.getpoint(618, 20)[0], 48, 6);
  EXPECT_NEAR(side.getpoint(618, 800)[0], 255, 6);
  const vips::VImage turned = Picture(Files() + pages[2]["picture"].get<std::string>());
  const int top = (1600 - 955) / 2;
  EXPECT_NEAR(turned.getpoint(1236 - 40, top + 40)[0], 0, 10);
  EXPECT_NEAR(turned.getpoint(40, top + 40)[0], 255, 10);
  EXPECT_NEAR(turned.getpoint(1236 - 40, 1600 - top - 40)[0], 255, 10);
}

// Each option as the description shows it.
TEST_F(PackPdfToolTest, OptionsOfADocument) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Key;
    json Value;
  };
  const TCase cases[] = {
      {{"--title", " Oaks "}, "title", "Oaks"},
      {{"--rtl"}, "rightToLeft", true},
      {{"--height", "800"}, "pageHeight", 800},
      {{"--dpi", "72"}, "pageWidth", 612},
      {{"--pages", "2-3"}, "pageWidth", 2264},
      {{"--quality", "40"}, "pageWidth", 1236},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    std::vector<std::string> args = {"--quiet", Pdf, Out};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRun run = Pack(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
    const json d = Unpacked(c.Args[0].substr(2));
    EXPECT_EQ(d[c.Key], c.Value);
    if (c.Args[0] == "--pages") {
      EXPECT_EQ(Each(d["pages"], "label"), (std::vector<json>{"ii", "1"}));
      EXPECT_EQ(d["contents"][0]["title"], "Chapter");
    }
  }
  // The lower quality is the smaller page.
  EXPECT_LT(fs::file_size(Files("quality") + "res/pages/page_0000.jpg"),
            fs::file_size(Files("title") + "res/pages/page_0000.jpg"));
}

TEST_F(PackPdfToolTest, AnEncryptedPdfOpensWithItsPassword) {
  const std::string locked = Temp / "in/locked.pdf";
  {
    QPDF file;
    file.processFile(Pdf.c_str());
    QPDFWriter writer(file, locked.c_str());
    writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
  }
  const TRun without = Pack({locked, Out});
  EXPECT_EQ(without.ExitCode, 1);
  EXPECT_EQ(without.Err, "leafdeck: " + locked + ": the PDF file is encrypted: it opens only with its password\n");
  EXPECT_EQ(OutFolder(), std::vector<std::string>{});
  const TRun wrong = Pack({"--password", "wrong", locked, Out});
  EXPECT_EQ(wrong.ExitCode, 1);
  EXPECT_EQ(wrong.Err, "leafdeck: " + locked + ": the password given does not open the PDF file\n");
  EXPECT_EQ(OutFolder(), std::vector<std::string>{});
  const TRun with = Pack({"--quiet", "--password", "secret", locked, Out});
  ASSERT_EQ(with.ExitCode, 0) << with.Err;
  const json d = Unpacked();
  EXPECT_EQ(d["pages"].size(), 4u);
  EXPECT_NE(ReadFile(Files() + "res/pages/text_0001.txt").find("Καλημέρα"), std::string::npos);

  // From a file's first line, out of sight of the machine's other users.
  fs::remove(Out);
  Put(Temp / "in/password", "secret\r\nnot this line\n");
  const TRun fromFile = Pack({"--quiet", "--password-file", Temp / "in/password", locked, Out});
  ASSERT_EQ(fromFile.ExitCode, 0) << fromFile.Err;
  EXPECT_EQ(Unpacked("y")["pages"].size(), 4u);
  fs::remove(Out);
  const TRun noFile = Pack({"--password-file", Temp / "in/none", locked, Out});
  EXPECT_EQ(noFile.ExitCode, 1);
  EXPECT_EQ(noFile.Err, "leafdeck: Cannot read the password file \"" + Temp / "in/none" + "\": No such file or directory\n");
  EXPECT_EQ(OutFolder(), std::vector<std::string>{});
}

// A damaged page is a blank page with a warning, the others are kept; with
// --strict the warning refuses the book.
TEST_F(PackPdfToolTest, ADamagedPdfKeepsThePagesThatRead) {
  TPdfFixture pdf = Trees();
  pdf.Pages[1].Damaged = true;
  const std::string damaged = Temp / "in/damaged.pdf";
  Put(damaged, pdf.Build());
  const TRun strict = Pack({"--strict", damaged, Out});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_EQ(OutFolder(), std::vector<std::string>{});
  const TRun run = Pack({"--quiet", damaged, Out});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(std::regex_match(run.Err, std::regex("warning: .*/damaged.pdf: page 2: [^\n]+; the page is left blank\n"
                                                   "1 warning\n")))
      << run.Err;
  EXPECT_EQ(strict.Err, run.Err + "leafdeck: 1 warning with --strict: no book written\n");
  const json d = Unpacked();
  ASSERT_EQ(d["pages"].size(), 4u);
  EXPECT_EQ(d["pages"][1]["text"], nullptr);
  EXPECT_EQ(d["pages"][1]["label"], "ii");
  for (int i : {0, 2, 3}) EXPECT_NE(d["pages"][size_t(i)]["text"], nullptr) << i;
}

// What makes no book is refused with the reason, before anything is
// written, and leaves nothing behind.
TEST_F(PackPdfToolTest, FilesThatMakeNoBookAreRefusedAndLeaveNothing) {
  TPdfFixture none;
  TPdfFixture many;
  many.Pages.resize(10001);
  Put(Temp / "in/notes.pdf", "These are notes, not a PDF.\n");
  Put(Temp / "in/empty.pdf", none.Build());
  Put(Temp / "in/many.pdf", many.Build());
  fs::create_directories(Temp / "in/pictures");
  Put(Temp / "in/pictures/p1.png", FlatPicture(40, 30, ".png", {1, 2, 3}));
  Put(Temp / "in/src/book.xml", "<book/>");
  const std::string in = Temp / "in/";
  struct TCase {
    std::vector<std::string> Args;
    std::string Error;
  };
  const TCase cases[] = {
      {{in + "notes.pdf"}, in + "notes.pdf: not a PDF file"},
      {{in + "empty.pdf"}, in + "empty.pdf: the PDF file has no pages"},
      {{in + "many.pdf"}, in + "many.pdf: the PDF file has 10001 pages, more than the 10000 a book holds"},
      {{in + "missing.pdf"}, in + "missing.pdf: cannot be read: No such file or directory"},
      {{in + "trees.pdf", "--pages", "7-9"}, in + "trees.pdf: --pages 7-9: there are only 4 pages"},
      {{in + "trees.pdf", "--pages", "3-1"}, "--pages \"3-1\": the last page comes before the first"},
      {{in + "pictures", "--dpi", "100"}, "--dpi is for a PDF; the pages of a folder of pictures take --height"},
      {{in + "src", "--rtl", "--title", "T"},
       "--title, --rtl: for a PDF or a folder of pictures, and \"" + in + "src\" is a source folder"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Error);
    std::vector<std::string> args = c.Args;
    args.insert(args.begin() + 1, Out);
    const TRun run = Pack(args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "leafdeck: " + c.Error + "\n");
    EXPECT_EQ(OutFolder(), std::vector<std::string>{});
  }
}

// A page of 20,000 points a side is drawn within a picture's bounds, and so
// is the book's page, with a warning.
TEST_F(PackPdfToolTest, AHugePageIsDrawnWithinThePicturesBounds) {
  TPdfFixture pdf;
  TPdfFixturePage page;
  page.Width = page.Height = 20000;
  page.Texts = {{100, 19000, 400, "Helvetica", "Huge"}};
  pdf.Pages = {page};
  const std::string huge = Temp / "in/huge.pdf";
  Put(huge, pdf.Build());
  const TRun run = Pack({"--quiet", "--dpi", "150", huge, Out});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(std::regex_match(
      run.Err, std::regex("warning: .*huge.pdf: page 1: a page of 20000 x 20000 points is drawn at 7745 x 7745 "
                          "pixels instead of 41667 x 41667, and so are the book's pages\n1 warning\n")))
      << run.Err;
  const json d = Unpacked();
  EXPECT_EQ(d["pageWidth"], 7745);
  EXPECT_EQ(d["pageHeight"], 7745);
}

// A folder of pictures: pages in the natural order of their names.
TEST_F(PackPdfToolTest, AFolderOfPicturesInTheOrderOfTheirNames) {
  const std::string in = Temp / "in/scans/";
  Put(in + "scan10.png", FlatPicture(40, 30, ".png", {0, 0, 250}));
  Put(in + "scan2.png", FlatPicture(40, 30, ".png", {0, 250, 0}));
  Put(in + "scan1.png", FlatPicture(40, 30, ".png", {250, 0, 0}));
  const TRun run = Pack({in, Out, "--title", "Scans"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(std::regex_match(run.Out, std::regex(".*book.bin: 3 pages, .*\n"))) << run.Out;
  const json d = Unpacked();
  EXPECT_EQ(d["title"], "Scans");
  ASSERT_EQ(d["pages"].size(), 3u);
  const std::vector<int> bands = {0, 1, 2};
  for (size_t i = 0; i < 3; ++i) {
    const vips::VImage page = Picture(Files() + d["pages"][i]["picture"].get<std::string>());
    EXPECT_GT(page.getpoint(20, 15)[size_t(bands[i])], 200) << i;
    EXPECT_EQ(d["pages"][i]["words"], nullptr);
  }
}

} // namespace

namespace {

// The page labels a PDF's catalog gives, page by page ("" for none): each
// range's prefix, and its decimal numbers where it has them.
std::vector<std::string> PageLabels(const std::string& path, size_t pages) {
  QPDF file;
  file.processFile(path.c_str());
  std::vector<std::string> labels(pages);
  QPDFObjectHandle nums = file.getRoot().getKey("/PageLabels").getKey("/Nums");
  if (!nums.isArray()) return labels;
  for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2) {
    const long long first = nums.getArrayItem(i).getIntValue();
    const long long end = i + 2 < nums.getArrayNItems() ? nums.getArrayItem(i + 2).getIntValue() : (long long)pages;
    QPDFObjectHandle range = nums.getArrayItem(i + 1);
    const std::string prefix = range.getKey("/P").isString() ? range.getKey("/P").getUTF8Value() : "";
    const bool decimal = range.getKey("/S").isName() && range.getKey("/S").getName() == "/D";
    const long long start = range.getKey("/St").isInteger() ? range.getKey("/St").getIntValue() : 1;
    for (long long page = first; page < end && page >= 0 && size_t(page) < pages; ++page)
      labels[size_t(page)] = prefix + (decimal ? std::to_string(start + page - first) : "");
  }
  return labels;
}

// export --pdf of a book made from a PDF: each word hidden where it stands
// on its page, the pages' labels, its title, author and language.
TEST_F(PackPdfToolTest, ExportedAsAPdfItsWordsStandAtTheirPlacesAndItsPagesKeepTheirLabels) {
  ASSERT_EQ(Pack({"--quiet", Pdf, Out}).ExitCode, 0);
  const std::string exported = Temp / "out/trees-again.pdf";
  const TRun run = RunLeafdeck(Temp, {"export", "--pdf", "--quiet", Out, exported});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(PageLabels(exported, 4), (std::vector<std::string>{"i", "ii", "1", "2"}));
  const ldk::test::TReadPdf read = ReadPdf(exported);
  ASSERT_EQ(read.Pages.size(), 4u);
  // The PDF's own title, author and language come back out.
  EXPECT_EQ(read.Title, "Trees — Деревья");
  EXPECT_EQ(read.Author, "Ada Lovelace");
  EXPECT_EQ(read.Language, "en-GB");
  const double width = read.Pages[0].Width, height = read.Pages[0].Height;
  const std::vector<TReadWord> words = PdfPageWords(exported, 1);
  const auto greek = std::find_if(words.begin(), words.end(), [](const TReadWord& w) { return w.Text == "Καλημέρα"; });
  ASSERT_NE(greek, words.end());
  // 72 points in from the left of Letter, its baseline 102 from the top:
  // in proportion on the exported page.
  EXPECT_NEAR(greek->Left / width, 72.0 / 612, 0.01);
  EXPECT_NEAR(greek->Bottom / height, 102.0 / 792, 0.012);
  const auto acorn = std::find_if(words.begin(), words.end(), [](const TReadWord& w) { return w.Text == "acorn"; });
  ASSERT_NE(acorn, words.end());
  EXPECT_LT(acorn->Top / height, greek->Top / height);
  EXPECT_GT(acorn->Left / width, 0.2);
}

} // namespace

namespace {

// A Ctrl-C while a page is awaited stops the pack within a second or so:
// no book, no source folder left beside it. The last page's reader hangs
// (the worker's test fault), so the pack is still waiting when it comes.
TEST_F(PackPdfToolTest, AnInterruptedPackLeavesNothing) {
  const std::string tool = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";
  const auto started = std::chrono::steady_clock::now();
  const TRun run = RunShell(Temp, "(LEAFDECK_PDF_WORKER_FAULT=hang@3 " + Quote(tool) + " pack --quiet " + Quote(Pdf) +
                                      " " + Quote(Out) + " --player " + Quote(Player) +
                                      " & pid=$!; sleep 1.5; kill -INT $pid; wait $pid)");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "leafdeck: interrupted: no book written\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(OutFolder(), std::vector<std::string>{});
}

} // namespace
