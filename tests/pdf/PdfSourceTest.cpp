// The PDF source end to end: fixtures written in code, read by the worker
// processes as the packer will read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <vips/vips8>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pictures/VipsRuntime.h"
#include "pdf/PdfSource.h"
#include "support/PdfWriter.h"
#include "support/TestSupport.h"
#include "text/Errors.h"

namespace ldk {
namespace {

using test::TPdfFixture;
using test::TPdfFixturePage;
using test::TPdfText;

// Settings shared by the tests below. The worker's path joins string literals at compile time, so
// LEAFDECK_BINARY_DIR must itself be a string literal. Thirty seconds a page is far above what
// these small fixtures need; a test of the time limit sets its own.
TPdfSourceOptions Options(int workers = 2) {
  TPdfSourceOptions options;
  options.WorkerPath = LEAFDECK_BINARY_DIR "/leafdeck-pdf-worker";
  options.Workers = workers;
  options.PageTimeout = std::chrono::milliseconds(30000);
  return options;
}

// The corners are in the PDF's user space, with y growing upwards from the page's bottom, and the
// page is counted from 0. A page of -1 means that the link has no page of its own, which the two
// helpers below rely on.
test::TPdfFixtureLink PageLink(double x0, double y0, double x1, double y1, int page, bool action = false) {
  test::TPdfFixtureLink link;
  link.X0 = x0, link.Y0 = y0, link.X1 = x1, link.Y1 = y1;
  link.Page = page;
  link.Goto = action;
  return link;
}

// The page is left at -1 so that only the name can lead anywhere: a target page found in the
// result proves that the name was looked up.
test::TPdfFixtureLink NamedLink(double x0, double y0, double x1, double y1, const std::string& name) {
  test::TPdfFixtureLink link = PageLink(x0, y0, x1, y1, -1);
  link.Named = name;
  return link;
}

test::TPdfFixtureLink UriLink(double x0, double y0, double x1, double y1, const std::string& uri) {
  test::TPdfFixtureLink link = PageLink(x0, y0, x1, y1, -1);
  link.Uri = uri;
  return link;
}

// Four pages: text in three standard fonts and in Greek and Cyrillic,
// links of every kind on the first; US Letter; A4 landscape; a page turned
// a quarter clockwise with a black square at its unturned top-left corner.
TPdfFixture BookFixture() {
  TPdfFixture pdf;
  pdf.Title = "Leafdeck Test — Книга";
  pdf.Author = "Ada Lovelace";
  pdf.Language = "en-GB";
  TPdfFixturePage first;
  first.Width = 595;
  first.Height = 842;
  // The baselines fall from 770 to 560, so the order of this list is also the reading order that
  // the tests expect of the text and the words.
  first.Texts = {{72, 770, 12, "Courier", "Chapter One"},
                 {72, 700, 11, "Helvetica", "The quick brown fox"},
                 {72, 650, 14, "Times-Roman", "Zoë naïve café"},
                 {72, 600, 12, "DejaVuSans", "Καλημέρα κόσμε"},
                 {72, 560, 12, "DejaVuSans", "Привет мир"}};
  // The first two links reach the same page, index 2, once directly and once through the name
  // "chap2". The last one leads to its page through an action instead of a destination.
  first.Links = {PageLink(70, 765, 150, 782, 2),        NamedLink(70, 690, 200, 712, "chap2"),
                 UriLink(300, 100, 400, 120, "https://example.org/a?b=1"),
                 UriLink(300, 130, 400, 150, "mailto:ada@example.org"),
                 UriLink(300, 160, 400, 180, "javascript:alert(1)"),
                 UriLink(300, 190, 400, 210, "file:///etc/passwd"), PageLink(300, 220, 400, 240, 1, true)};
  TPdfFixturePage second;
  second.Texts = {{72, 720, 12, "Courier", "Second page"}};
  TPdfFixturePage third;
  third.Width = 842;
  third.Height = 595;
  third.Texts = {{72, 500, 12, "Courier", "Landscape"}};
  // This page keeps the fixture's default size, 612 x 792 points, and so stands 792 x 612 once
  // turned.
  TPdfFixturePage turned;
  turned.Rotate = 90;
  turned.Texts = {{72, 720, 12, "Courier", "Rotated"}};
  // The square spans y 742 to 792, which puts it against the top edge of the unturned page and,
  // with x from 0, in its left corner.
  turned.Fills = {{0, 742, 50, 50, 0}};
  pdf.Pages = {first, second, third, turned};
  pdf.NamedDestinations = {{"chap2", 2}};
  // "Chapter 2" has no page number, only the name of a destination, so it checks the same lookup
  // for the outline that the second link checks for links.
  pdf.Outline = {{"Part I", 0, "", {{"Chapter 1", 1, "", {{"Section 1.1", 2, "", {}}}}, {"Chapter 2", -1, "chap2", {}}}},
                 {"Part II", 3, "", {}}};
  // Roman numerals start at index 0 and decimal ones start afresh at index 2, so the four pages
  // are labelled i, ii, 1, 2.
  pdf.Labels = {{0, 'r', "", 1}, {2, 'D', "", 1}};
  return pdf;
}

// The path is good only while the caller's folder lives, so the folder has to be declared before
// any source that reads from it.
std::string WritePdf(const test::TTempFolder& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder / name;
  test::WriteFile(path, bytes);
  return path;
}

// Each result is moved out of the sink's reference, so pictures are not copied. The vector is
// filled without a lock and returned as soon as ReadPages comes back, so this relies on the sink
// being called by one thread at a time and not after the return.
std::vector<TPdfPageResult> ReadAll(TPdfSource& source, const TPdfRender& render = TPdfRender()) {
  std::vector<TPdfPageResult> results;
  source.ReadPages(render, [&](TPdfPageResult& result) { results.push_back(std::move(result)); });
  return results;
}

// Gives the first word whose text matches exactly, or null if there is none. The pointer leads
// into page.Words, so it must not outlive the page or a change to its words.
const TPdfWord* FindWord(const TPdfPage& page, const std::string& text) {
  for (const auto& word : page.Words)
    if (word.Text == text)
      return &word;
  return nullptr;
}


// Dark share of a square of the picture (0 … 1), its sides given as
// fractions of the picture's.
double DarkShare(const TPdfPicture& picture, double left, double top, double right, double bottom) {
  // libvips has to be started before the first image is made. The image reads from the JPEG's own
  // bytes without copying them, so the picture must stay alive until the average is taken.
  EnsureVips();
  vips::VImage image = vips::VImage::new_from_buffer(picture.Jpeg.data(), picture.Jpeg.size(), "");
  EXPECT_EQ(image.width(), picture.Width);
  EXPECT_EQ(image.height(), picture.Height);
  const int x = int(left * image.width()), y = int(top * image.height());
  // At least one pixel is kept each way, since an empty area cannot be cut out. Rounding down
  // keeps the area inside the picture: from 0.95 to 1.0 of 776 pixels, x is 737 and w is 38, which
  // ends at 775.
  const int w = std::max(1, int((right - left) * image.width())), h = std::max(1, int((bottom - top) * image.height()));
  vips::VImage grey = image.extract_area(x, y, w, h).colourspace(VIPS_INTERPRETATION_B_W);
  // The comparison gives 255 for a pixel darker than 128 and 0 for the others, so the average
  // divided by 255 is the share of dark pixels.
  return (grey < 128).avg() / 255.0;
}

// Builds the fixture, reads every page and returns the results. They stay usable after the
// temporary folder is gone, and the source, declared after the folder, is destroyed before it.
std::vector<TPdfPageResult> ReadFixture(const TPdfFixture& fixture, TPdfSourceOptions options,
                                        const TPdfRender& render = TPdfRender()) {
  test::TTempFolder folder;
  const std::string path = WritePdf(folder, "doc.pdf", fixture.Build());
  // Messages then start with this name instead of the temporary folder's path, which differs from
  // run to run, so tests can compare them whole.
  options.DisplayName = "doc.pdf";
  TPdfSource source(path, std::move(options));
  return ReadAll(source, render);
}

// The constructor itself opens the file, so a refusal shows up here and not at the first page
// read. A file that opens gives "(opened)", which matches no expected message; exceptions of other
// types pass through and fail the test.
std::string OpenError(const std::string& path, TPdfSourceOptions options) {
  try {
    TPdfSource source(path, std::move(options));
  } catch (const Exception& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(PdfSourceTest, DocumentGivesTitleAuthorLanguageShapesLabelsAndOutline) {
  test::TTempFolder folder;
  TPdfSource source(WritePdf(folder, "book.pdf", BookFixture().Build()), Options());
  const TPdfDocument& document = source.Document();
  EXPECT_EQ(document.Title, "Leafdeck Test — Книга");
  EXPECT_EQ(document.Author, "Ada Lovelace");
  EXPECT_EQ(document.Language, "en-GB");
  // An assertion rather than an expectation, because the loop below indexes four pages and would
  // run past the end of a shorter vector.
  ASSERT_EQ(document.Pages.size(), 4u);
  const struct {
    double Width, Height;
    int32_t Rotation;
  } shapes[] = {{595, 842, 0}, {612, 792, 0}, {842, 595, 0}, {792, 612, 90}};
  // The last row shows that shapes are those of the upright page: 612 x 792 with a quarter turn is
  // given as 792 x 612, with the rotation kept beside it.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(document.Pages[i].Width, shapes[i].Width) << i;
    EXPECT_DOUBLE_EQ(document.Pages[i].Height, shapes[i].Height) << i;
    EXPECT_EQ(document.Pages[i].Rotation, shapes[i].Rotation) << i;
  }
  EXPECT_EQ(document.PageLabels, (std::vector<std::string>{"i", "ii", "1", "2"}));
  ASSERT_EQ(document.Outline.size(), 2u);
  const TPdfOutlineItem& part = document.Outline[0];
  EXPECT_EQ(part.Title, "Part I");
  EXPECT_EQ(part.TargetPage, 0);
  ASSERT_EQ(part.Children.size(), 2u);
  EXPECT_EQ(part.Children[0].Title, "Chapter 1");
  EXPECT_EQ(part.Children[0].TargetPage, 1);
  ASSERT_EQ(part.Children[0].Children.size(), 1u);
  EXPECT_EQ(part.Children[0].Children[0].Title, "Section 1.1");
  EXPECT_EQ(part.Children[0].Children[0].TargetPage, 2);
  EXPECT_EQ(part.Children[1].Title, "Chapter 2");
  EXPECT_EQ(part.Children[1].TargetPage, 2) << "a named destination";
  EXPECT_EQ(document.Outline[1].Title, "Part II");
  EXPECT_EQ(document.Outline[1].TargetPage, 3);
  EXPECT_TRUE(document.Outline[1].Children.empty());
  EXPECT_TRUE(document.Warnings.empty());
}

TEST(PdfSourceTest, WordsStandWhereThePageDrewThem) {
  const auto results = ReadFixture(BookFixture(), Options());
  ASSERT_EQ(results.size(), 4u);
  const TPdfPage& page = results[0].Page;
  ASSERT_FALSE(results[0].Failed()) << results[0].Failure;
  EXPECT_EQ(page.Text, "Chapter One\nThe quick brown fox\nZoë naïve café\nΚαλημέρα κόσμε\nПривет мир");
  // Each word's left edge and baseline as the page placed them (user
  // space), seen from the page's top-left corner; ink boxes sit within a
  // fraction of the size of the place.
  const struct {
    const char* Text;
    // An X of 0 means that the left edge is not checked, as for words further along a line in a
    // proportional font. "One" can be worked out because Courier is fixed: the eight characters of
    // "Chapter " at 7.2 points each put it at 72 + 57.6 = 129.6.
    double X, Baseline, Size;
  } words[] = {{"Chapter", 72, 770, 12},        {"One", 72 + 8 * 7.2, 770, 12},  {"The", 72, 700, 11},
               {"fox", 0, 700, 11},             {"Zoë", 72, 650, 14},            {"café", 0, 650, 14},
               {"Καλημέρα", 72, 600, 12},       {"κόσμε", 0, 600, 12},           {"Привет", 72, 560, 12},
               {"мир", 0, 560, 12}};
  for (const auto& expected : words) {
    SCOPED_TRACE(expected.Text);
    const TPdfWord* word = FindWord(page, expected.Text);
    ASSERT_NE(word, nullptr);
    // User space counts y from the bottom and boxes count it from the top, so a baseline at 770 on
    // this page of 842 points lies at 72.
    const double baseline = 842 - expected.Baseline;
    if (expected.X > 0) {
      EXPECT_NEAR(word->Box.X, expected.X, 0.15 * expected.Size);
    }
    EXPECT_NEAR(word->Box.Y + word->Box.Height, baseline, 0.3 * expected.Size) << "the bottom near the baseline";
    EXPECT_GT(word->Box.Height, 0.4 * expected.Size);
    EXPECT_LT(word->Box.Height, 1.2 * expected.Size);
  }
  // Courier's characters are 0.6 of the size wide.
  const TPdfWord* chapter = FindWord(page, "Chapter");
  ASSERT_NE(chapter, nullptr);
  // Seven characters of 7.2 points make 50.4. The two points allowed cover the blank space that
  // the first and last letters leave at their sides.
  EXPECT_NEAR(chapter->Box.Width, test::CourierWidth("Chapter", 12), 2.0);
  // Words in reading order: line by line, left to right.
  std::vector<std::string> order;
  for (const auto& word : page.Words)
    order.push_back(word.Text);
  EXPECT_EQ(order, (std::vector<std::string>{"Chapter", "One", "The", "quick", "brown", "fox", "Zoë", "naïve", "café",
                                             "Καλημέρα", "κόσμε", "Привет", "мир"}));
}

TEST(PdfSourceTest, LinksLeadToPagesAndWebAddressesOnly) {
  const auto results = ReadFixture(BookFixture(), Options());
  ASSERT_EQ(results.size(), 4u);
  const auto& links = results[0].Page.Links;
  // The javascript: and file: links are left out.
  ASSERT_EQ(links.size(), 5u);
  const struct {
    int32_t Page;
    const char* Url;
    double X, Y, Width, Height;
  } expected[] = {{2, "", 70, 842 - 782, 80, 17},
                  {2, "", 70, 842 - 712, 130, 22},
                  {-1, "https://example.org/a?b=1", 300, 842 - 120, 100, 20},
                  {-1, "mailto:ada@example.org", 300, 842 - 150, 100, 20},
                  {1, "", 300, 842 - 240, 100, 20}};
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(links[i].TargetPage, expected[i].Page);
    EXPECT_EQ(links[i].Url, expected[i].Url);
    EXPECT_DOUBLE_EQ(links[i].Box.X, expected[i].X);
    EXPECT_DOUBLE_EQ(links[i].Box.Y, expected[i].Y);
    EXPECT_DOUBLE_EQ(links[i].Box.Width, expected[i].Width);
    EXPECT_DOUBLE_EQ(links[i].Box.Height, expected[i].Height);
  }
  EXPECT_TRUE(results[1].Page.Links.empty());
}

TEST(PdfSourceTest, TurnedPageIsUprightInItsPictureAndItsWords) {
  TPdfRender render;
  render.Height = 600;
  const auto results = ReadFixture(BookFixture(), Options(), render);
  ASSERT_EQ(results.size(), 4u);
  const TPdfPage& turned = results[3].Page;
  ASSERT_FALSE(results[3].Failed()) << results[3].Failure;
  // Upright, the page is landscape; the square at the unturned top-left
  // corner is at the top-right.
  EXPECT_EQ(turned.Picture.Height, 600);
  // The width follows from the height asked: 792 x 600 / 612 = 776.5, which comes out as 776.
  EXPECT_EQ(turned.Picture.Width, 776); // 792 x 612 points at 600 pixels high
  // The square of 50 points is about 49 pixels at this scale, so it covers the whole sample of 38
  // x 36 pixels in the top-right corner. The two light corners after it rule out a picture left
  // unturned, whose square would be top-left, and one turned by half, where it would be
  // bottom-right.
  EXPECT_GT(DarkShare(turned.Picture, 0.95, 0.0, 1.0, 0.06), 0.9);
  EXPECT_LT(DarkShare(turned.Picture, 0.0, 0.0, 0.05, 0.06), 0.05);
  EXPECT_LT(DarkShare(turned.Picture, 0.95, 0.94, 1.0, 1.0), 0.05);
  // The word written along the unturned page's top runs down its right side.
  const TPdfWord* word = FindWord(turned, "Rotated");
  ASSERT_NE(word, nullptr);
  EXPECT_NEAR(word->Box.X, 720, 1) << "the baseline, y 720 unturned, is x 720 upright, the letters' tops to its right";
  // A clockwise quarter turn makes the unturned x the distance from the top, so a word that starts
  // at x 72 starts 72 points down. Its length becomes the box's height and its letters' height
  // becomes the width.
  EXPECT_NEAR(word->Box.Y, 72, 2);
  EXPECT_NEAR(word->Box.Height, test::CourierWidth("Rotated", 12), 2.0);
  EXPECT_LT(word->Box.Width, 12);
  // An unturned page's picture has the page's proportions at the height asked.
  EXPECT_EQ(results[0].Page.Picture.Height, 600);
  EXPECT_EQ(results[0].Page.Picture.Width, 424); // 595 x 842
  EXPECT_EQ(results[2].Page.Picture.Width, 849); // 842 x 595
}

TEST(PdfSourceTest, PictureFollowsTheResolutionAndStaysWithinItsBounds) {
  TPdfFixture pdf;
  TPdfFixturePage huge;
  huge.Width = 14400; // the largest page PDF allows is 14400 points
  huge.Height = 14400;
  huge.Texts = {{72, 72, 400, "Courier", "Huge"}};
  TPdfFixturePage small;
  small.Width = 144;
  small.Height = 72;
  pdf.Pages = {huge, small};
  TPdfRender render;
  // At 150 dots an inch, 14400 points would be 14400 x 150 / 72 = 30000 pixels, which the longest
  // side allowed cuts to 4000. The small page, 144 x 72 points, becomes 300 x 150 and needs no
  // cut.
  render.Dpi = 150;
  render.MaxSide = 4000;
  const auto results = ReadFixture(pdf, Options(), render);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Page.Picture.Width, 4000);
  EXPECT_EQ(results[0].Page.Picture.Height, 4000);
  // The warning travels with the page it concerns, and its page number counts from 1 while
  // Page.Index counts from 0.
  EXPECT_EQ(results[0].Page.Warnings,
            (std::vector<std::string>{"doc.pdf: page 1: a page of 14400 x 14400 points is drawn at 4000 x 4000 "
                                      "pixels instead of 30000 x 30000"}));
  EXPECT_EQ(results[1].Page.Picture.Width, 300);
  EXPECT_EQ(results[1].Page.Picture.Height, 150);
  EXPECT_TRUE(results[1].Page.Warnings.empty());
}

TEST(PdfSourceTest, FilesThatCannotBeReadAreRefusedWithTheReason) {
  test::TTempFolder folder;
  TPdfFixture empty;
  std::string noPages = empty.Build();
  TPdfFixture many;
  // One page more than the limit of 10000 that the message names.
  many.Pages.resize(10001);
  // The header gets this file past the check that turns notes.pdf away, so that it fails later, on
  // its structure. The bytes after it come from a fixed formula, 0, 131, 11 and so on, so each run
  // sees the same damage.
  std::string damaged = "%PDF-1.7\n";
  for (int i = 0; i < 2000; ++i)
    damaged += char((i * 131) % 251);
  // Encrypted with AES-256 by qpdf, user password "secret".
  const std::string plain = WritePdf(folder, "plain.pdf", BookFixture().Build());
  const std::string locked = folder / "locked.pdf";
  {
    QPDF file;
    file.processFile(plain.c_str());
    // qpdf reads from the plain file while it writes, so the encrypted copy needs a path of its
    // own. The inner block closes both objects before the copy is opened.
    QPDFWriter writer(file, locked.c_str());
    // Every permission is granted, so the password alone stands between the reader and the pages.
    // The last argument encrypts the metadata as well.
    writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
  }
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Password;
    std::string Message;
  } cases[] = {
      {"missing.pdf", "", "", "missing.pdf: cannot be read: No such file or directory"},
      {"notes.pdf", "These are notes, not a PDF.\n", "", "notes.pdf: not a PDF file"},
      {"damaged.pdf", damaged, "", "damaged.pdf: a damaged PDF file"},
      {"empty.pdf", noPages, "", "empty.pdf: the PDF file has no pages"},
      {"many.pdf", many.Build(), "", "many.pdf: the PDF file has 10001 pages, more than the 10000 a book holds"},
      {"locked.pdf", "", "", "locked.pdf: the PDF file is encrypted: it opens only with its password"},
      {"locked.pdf", "", "wrong", "locked.pdf: the password given does not open the PDF file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder / c.Name;
    // A row without bytes writes nothing and takes the folder as it is: missing.pdf stays absent,
    // and locked.pdf is the encrypted copy made above.
    if (!c.Bytes.empty())
      test::WriteFile(path, c.Bytes);
    TPdfSourceOptions options = Options(1);
    options.Password = c.Password;
    options.DisplayName = c.Name;
    const std::string message = OpenError(path, options);
    // The damaged file's message goes on with what qpdf found.
    EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << message;
  }
  // With its password the encrypted file reads as the plain one.
  TPdfSourceOptions options = Options(1);
  options.Password = "secret";
  TPdfSource source(locked, options);
  EXPECT_EQ(source.Document().Title, "Leafdeck Test — Книга");
  // Reading the pages shows that the password serves for their contents as well as for the title.
  const auto pages = ReadAll(source);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_NE(FindWord(pages[0].Page, "Καλημέρα"), nullptr);
}

// Six pages of one word each: "Page1" … "Page6".
TPdfFixture SixPages() {
  TPdfFixture pdf;
  for (int i = 1; i <= 6; ++i) {
    TPdfFixturePage page;
    page.Texts = {{72, 720, 12, "Courier", "Page" + std::to_string(i)}};
    // Page names count from 1 and link targets from 0, so target i is the page after this one. The
    // remainder brings the last link round: "Page6" leads to 6 % 6 = 0, since there is no index 6.
    page.Links = {PageLink(72, 700, 144, 730, i % 6)};
    pdf.Pages.push_back(page);
  }
  return pdf;
}

// The worker's own crash, as the system reports it: under AddressSanitizer
// the sanitizer would catch the signal and end the worker with status 1.
std::vector<std::string> FaultEnvironment(const std::string& fault) {
  // The variable names a fault and where it strikes: "crash@2" means the page with index 2, and
  // "crash@open" the opening of the file.
  std::vector<std::string> environment = {"LEAFDECK_PDF_WORKER_FAULT=" + fault};
#if defined(__SANITIZE_ADDRESS__)
  environment.push_back("ASAN_OPTIONS=handle_segv=0");
#endif
  return environment;
}

TEST(PdfSourceTest, AWorkerThatFailsCostsOnlyItsPage) {
  // Only the hanging page waits for its time limit; the others have time
  // to spare on a busy machine.
  const struct {
    // The fault counts pages from 0 and the message from 1, so "@2" is reported as page 3.
    const char* Fault;
    int Timeout;
    std::string Failure;
  } cases[] = {
      {"crash@2", 30000, "doc.pdf: page 3: the PDF reader stopped (SIGSEGV)"},
      {"hang@2", 1500, "doc.pdf: page 3: took longer than 1500 ms, so its reading was stopped"},
#if !defined(__SANITIZE_ADDRESS__) // the worker runs without a memory limit under AddressSanitizer
      {"oom@2", 30000, "doc.pdf: page 3: ran out of memory (1024 MiB a reader may use)"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    TPdfSourceOptions options = Options(2);
    options.Environment = FaultEnvironment(c.Fault);
    options.PageTimeout = std::chrono::milliseconds(c.Timeout);
    // 2 to the power of 30 bytes is the 1024 MiB that the out-of-memory message quotes, so the two
    // must change together.
    options.MemoryLimit = uint64_t(1) << 30;
    TPdfRender render;
    render.Height = 100;
    const auto results = ReadFixture(SixPages(), options, render);
    ASSERT_EQ(results.size(), 6u);
    for (int32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      // The failed page must still take its place in the order, so that index and position agree
      // for the pages after it.
      EXPECT_EQ(results[size_t(i)].Page.Index, i);
      if (i == 2) {
        EXPECT_EQ(results[2].Failure, c.Failure);
        EXPECT_DOUBLE_EQ(results[2].Page.Shape.Width, 612) << "a failed page keeps its shape";
        // The remaining checks ask for text and a picture, which a page that failed is not
        // expected to have.
        continue;
      }
      ASSERT_FALSE(results[size_t(i)].Failed()) << results[size_t(i)].Failure;
      EXPECT_EQ(results[size_t(i)].Page.Text, "Page" + std::to_string(i + 1));
      EXPECT_EQ(results[size_t(i)].Page.Picture.Height, 100);
    }
  }
}

// A fault on one page costs that page, but a worker lost while it opens the file makes the
// constructor throw. No display name is set here, so the messages start with the file's full path.
TEST(PdfSourceTest, AWorkerThatCannotOpenTheFileIsAnError) {
  test::TTempFolder folder;
  TPdfSourceOptions options = Options(2);
  options.Environment = FaultEnvironment("crash@open");
  EXPECT_EQ(OpenError(WritePdf(folder, "doc.pdf", SixPages().Build()), options),
            folder / "doc.pdf" + ": the PDF reader stopped (SIGSEGV) while it opened the file");
  // The crash setting is still in the options but has no effect, since a program that is not there
  // never starts. The PDF written for the first check is used again.
  options.WorkerPath = folder / "no-such-worker";
  EXPECT_EQ(OpenError(folder / "doc.pdf", options), folder / "doc.pdf" + ": cannot start the PDF reader \"" +
                                                         folder / "no-such-worker" + "\": No such file or directory");
}

TEST(PdfSourceTest, PagesArriveInOrderAndAlikeWithOneWorkerOrMany) {
  TPdfFixture pdf = SixPages();
  const TPdfFixture book = BookFixture();
  // Only the pages are taken over, without the book's labels, outline or named destinations, and
  // its links keep their numbers, which now mean other pages. That does no harm here, because the
  // test compares two readings of the same file and not the targets themselves.
  pdf.Pages.insert(pdf.Pages.end(), book.Pages.begin(), book.Pages.end());
  TPdfRender render;
  render.Height = 200;
  const auto one = ReadFixture(pdf, Options(1), render);
  // The first page comes late, so later pages finish before it.
  TPdfSourceOptions many = Options(4);
  // With page 0 held back, the other workers have later results ready first. Those must wait for
  // it, or the index checks below fail.
  many.Environment = {"LEAFDECK_PDF_WORKER_FAULT=slow@0"};
  const auto four = ReadFixture(pdf, many, render);
  ASSERT_EQ(one.size(), pdf.Pages.size());
  ASSERT_EQ(four.size(), pdf.Pages.size());
  for (size_t i = 0; i < one.size(); ++i) {
    SCOPED_TRACE(i);
    const TPdfPage& a = one[i].Page;
    const TPdfPage& b = four[i].Page;
    EXPECT_EQ(a.Index, int32_t(i));
    EXPECT_EQ(b.Index, int32_t(i));
    EXPECT_FALSE(one[i].Failed());
    EXPECT_FALSE(four[i].Failed()) << four[i].Failure;
    EXPECT_EQ(a.Text, b.Text);
    // The sizes are asserted because the loop indexes both vectors by the first one's length.
    ASSERT_EQ(a.Words.size(), b.Words.size());
    for (size_t k = 0; k < a.Words.size(); ++k) {
      EXPECT_EQ(a.Words[k].Text, b.Words[k].Text);
      EXPECT_DOUBLE_EQ(a.Words[k].Box.X, b.Words[k].Box.X);
      EXPECT_DOUBLE_EQ(a.Words[k].Box.Y, b.Words[k].Box.Y);
    }
    ASSERT_EQ(a.Links.size(), b.Links.size());
    for (size_t k = 0; k < a.Links.size(); ++k)
      EXPECT_EQ(a.Links[k].TargetPage, b.Links[k].TargetPage);
    // The JPEGs must agree byte for byte, so neither the drawing nor the encoding may depend on
    // which worker did it or on what that worker read before.
    EXPECT_EQ(a.Picture.Jpeg, b.Picture.Jpeg);
  }
}

TEST(PdfSourceTest, ReadsARangeOfPagesWithoutPicturesOrWords) {
  test::TTempFolder folder;
  TPdfSource source(WritePdf(folder, "doc.pdf", SixPages().Build()), Options(3));
  TPdfRender render;
  render.Picture = false;
  std::vector<int32_t> seen;
  // The two numbers after the sink are the index of the first page and how many pages to read, not
  // the last page: 2 and 3 give the indexes 2, 3 and 4.
  source.ReadPages(
      render,
      [&](TPdfPageResult& result) {
        seen.push_back(result.Page.Index);
        EXPECT_TRUE(result.Page.Picture.Jpeg.empty());
        EXPECT_EQ(result.Page.Text, "Page" + std::to_string(result.Page.Index + 1));
      },
      2, 3);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4}));
  // The same source reads again; a sink that throws ends the reading.
  render.Words = false;
  int calls = 0;
  // The exception must reach the caller with its type, and the count shows that no page is handed
  // over after the call that threw.
  EXPECT_THROW(source.ReadPages(render, [&](TPdfPageResult&) {
    if (++calls == 2)
      throw Exception("enough");
  }), Exception);
  EXPECT_EQ(calls, 2);
  seen.clear();
  // A reading cut short must leave nothing behind: the next one starts again at page 0, and
  // results of the abandoned one would show up as extra or misplaced indexes.
  source.ReadPages(render, [&](TPdfPageResult& result) {
    seen.push_back(result.Page.Index);
    EXPECT_TRUE(result.Page.Text.empty());
    EXPECT_FALSE(result.Failed()) << result.Failure;
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

} // namespace
} // namespace ldk
