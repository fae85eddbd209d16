// The words' boxes as the worker finds them by default (the page's runs and
// its spaces first) against one call a word, the plainest way
// (LEAFDECK_PDF_WORDS=per-word), and against where the fixture drew the
// words, on pages that take each of the worker's ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/PdfSource.h"
#include "support/PdfWriter.h"
#include "support/TestSupport.h"

namespace ldk {
namespace {

using test::TPdfFixture;
using test::TPdfFixturePage;
using test::TPdfText;

std::vector<TPdfPage> Read(const std::string& path, const char* way) {
  TPdfSourceOptions options;
  options.WorkerPath = LEAFDECK_BINARY_DIR "/leafdeck-pdf-worker";
  options.Workers = 1;
  options.DisplayName = "doc.pdf";
  if (way != nullptr)
    options.Environment.push_back(std::string("LEAFDECK_PDF_WORDS=") + way);
  TPdfRender render;
  render.Picture = false;
  TPdfSource source(path, options);
  std::vector<TPdfPage> pages;
  source.ReadPages(render, [&](TPdfPageResult& result) {
    EXPECT_FALSE(result.Failed()) << result.Failure;
    pages.push_back(std::move(result.Page));
  });
  return pages;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(' ', from);
    words.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos)
      return words;
    from = at + 1;
  }
}

// Words drawn one by one in Courier along a baseline, a space's width
// apart, no space drawn between them.
std::vector<TPdfText> OneByOne(double x, double y, double size, const std::string& line) {
  std::vector<TPdfText> texts;
  for (const std::string& word : WordsOf(line)) {
    texts.push_back({x, y, size, "Courier", word});
    x += test::CourierWidth(word + " ", size);
  }
  return texts;
}

// How a case's boxes come out: as tall as their line (from the lines'
// way) or each word's own ink (a run of its own, or the older ways).
enum class TShape { LineTall, Ink };

struct TCase {
  const char* Name;
  int Rotate;
  std::vector<TPdfText> Texts; // in reading order, left to right on a line
  TShape Shape;
  bool AlongX; // the text runs along the upright page's x
  std::vector<test::TPdfImage> Images = {};
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  std::vector<TPdfText> mixed = {{72, 740, 18, "Helvetica", "Chapter Seven"},
                                 {72, 700, 11, "Times-Roman", "the quick brown fox jumps over"},
                                 {72, 685, 11, "Times-Roman", "a lazy dog, then sleeps."},
                                 {72, 660, 12, "Courier", "fixed width words here"},
                                 {72, 630, 14, "DejaVuSans", "Καλημέρα κόσμε Привет мир"},
                                 {72, 600, 10, "Courier", "small then"},
                                 {72 + test::CourierWidth("small then ", 10), 600, 16, "Courier", "large words"}};
  cases.push_back({"lines in several fonts and sizes", 0, mixed, TShape::LineTall, true});
  // Turned a quarter clockwise, the page reads from its unturned bottom.
  cases.push_back({"a page turned a quarter", 90,
                   {{72, 700, 11, "Times-Roman", "and a second line"}, {72, 720, 12, "Courier", "turned page words"}},
                   TShape::LineTall, false});
  std::vector<TPdfText> gaps = {{72, 720, 12, "Courier", "no spaces drawn here", 1000},
                                {72, 700, 11, "Times-Roman", "only gaps between words", 250},
                                {72, 680, 14, "DejaVuSans", "Καλημέρα κόσμε", 300}};
  cases.push_back({"spaces left as gaps", 0, gaps, TShape::Ink, true});
  cases.push_back({"words drawn one by one", 0, OneByOne(72, 720, 12, "each word on its own"), TShape::Ink, true});
  // A page of a book: a heading, body text and a caption small enough that
  // pdfium keeps no box for their spaces (below 10 points), a page number;
  // a photograph between them.
  std::vector<TPdfText> book = {{72, 728, 15, "Helvetica", "2.4 The harbour at night"}};
  // Words that begin and end in a few common letters: searching those
  // costs fewer calls than the words do, so all take the lines' way.
  const char* const body[] = {"the tide and the sand at the east end sent the nets",
                              "and the sea sent stone and sand at the tents set east",
                              "the nets and the seats set at the sand and the stone",
                              "and the sea at the east sent the tide and the nets"};
  for (int l = 0; l < 4; ++l)
    book.push_back({72, 400 - 11.0 * l, 9, "Times-Roman", body[l]});
  book.push_back({72, 340, 8, "Helvetica", "Figure seven the sea and the sand at the east end"});
  book.push_back({300, 40, 9, "Helvetica", "17"});
  cases.push_back({"a book's page in small type, with a photograph", 0, book, TShape::LineTall, true,
                   {{72, 420, 468, 260, 120, 67, {}, 3}}});
  TPdfText up{300, 300, 12, "Courier", "turned within the page"};
  up.Angle = 90;
  cases.push_back({"text turned within the page", 0, {up}, TShape::Ink, false});
  // Small: its spaces come without boxes, and its characters' boxes stand
  // in a column, not a row.
  TPdfText margin{500, 200, 8, "Courier", "see the notes on the next page and the one after"};
  margin.Angle = 90;
  cases.push_back({"small text turned within the page", 0, {margin}, TShape::Ink, false});
  return cases;
}

TEST(PdfWordBoxesTest, BoxesAgreeWithOneCallAWordAndWithTheFixture) {
  test::TTempFolder folder;
  const std::vector<TCase> cases = Cases();
  TPdfFixture pdf;
  for (const TCase& one : cases) {
    TPdfFixturePage page;
    page.Rotate = one.Rotate;
    page.Texts = one.Texts;
    page.Images = one.Images;
    pdf.Pages.push_back(page);
  }
  const std::string path = folder / "doc.pdf";
  test::WriteFile(path, pdf.Build());
  const std::vector<TPdfPage> plain = Read(path, "per-word");
  ASSERT_EQ(plain.size(), cases.size());
  // The usual way, and the same without the document's enlarged copy
  // (where pdfium keeps the boxes of small spaces), as for a file too
  // large to copy.
  for (const char* way : {static_cast<const char*>(nullptr), "lines"}) {
    SCOPED_TRACE(way == nullptr ? "the usual way" : way);
    const std::vector<TPdfPage> usual = Read(path, way);
    ASSERT_EQ(usual.size(), cases.size());
    for (size_t p = 0; p < cases.size(); ++p) {
      const TCase& one = cases[p];
      SCOPED_TRACE(one.Name);
      const TPdfPage& page = usual[p];
      EXPECT_TRUE(page.Warnings.empty());
      // The fixture's words, each with its text's size, in reading order.
      std::vector<std::string> expected;
      std::vector<size_t> textOf;
      for (size_t t = 0; t < one.Texts.size(); ++t)
        for (const std::string& word : WordsOf(one.Texts[t].Text)) {
          expected.push_back(word);
          textOf.push_back(t);
        }
      std::vector<std::string> found;
      for (const TPdfWord& word : page.Words)
        found.push_back(word.Text);
      ASSERT_EQ(found, expected);
      ASSERT_EQ(plain[p].Words.size(), expected.size());
      for (size_t w = 0; w < expected.size(); ++w) {
        SCOPED_TRACE(expected[w]);
        const TPdfText& text = one.Texts[textOf[w]];
        const TPdfBox& box = page.Words[w].Box;
        const TPdfBox& ink = plain[p].Words[w].Box;
        ASSERT_EQ(plain[p].Words[w].Text, expected[w]);
        // Along the line the edges are the ink's, within a side bearing.
        const double along = 0.12 * text.Size, across = 0.05 * text.Size;
        const double start = one.AlongX ? box.X : box.Y, inkStart = one.AlongX ? ink.X : ink.Y;
        const double length = one.AlongX ? box.Width : box.Height, inkLength = one.AlongX ? ink.Width : ink.Height;
        EXPECT_NEAR(start, inkStart, along);
        EXPECT_NEAR(start + length, inkStart + inkLength, along);
        // Across it, the box holds the ink and is at most a line tall.
        const double side = one.AlongX ? box.Y : box.X, inkSide = one.AlongX ? ink.Y : ink.X;
        const double depth = one.AlongX ? box.Height : box.Width, inkDepth = one.AlongX ? ink.Height : ink.Width;
        EXPECT_LE(side, inkSide + across);
        EXPECT_GE(side + depth, inkSide + inkDepth - across);
        EXPECT_LT(depth, 1.35 * text.Size);
        if (one.Shape == TShape::Ink) {
          EXPECT_NEAR(side, inkSide, across);
          EXPECT_NEAR(depth, inkDepth, across);
        }
        // The words of one text share their line's height on the lines' way.
        if (one.Shape == TShape::LineTall && w > 0 && textOf[w - 1] == textOf[w]) {
          const TPdfBox& before = page.Words[w - 1].Box;
          EXPECT_DOUBLE_EQ(one.AlongX ? before.Y : before.X, side);
          EXPECT_DOUBLE_EQ(one.AlongX ? before.Height : before.Width, depth);
        }
        // A Courier word starts where the fixture drew it: 0.6 of the size
        // a character from its text's start, or the gap a space left out
        // (user space y up, the page upright unless turned).
        if (text.Font == "Courier" && one.Rotate == 0 && text.Angle == 0) {
          double x = text.X;
          for (size_t k = w; k > 0 && textOf[k - 1] == textOf[w]; --k)
            x += test::CourierWidth(expected[k - 1], text.Size) +
                 (text.WordGap > 0 ? text.WordGap / 1000 * text.Size : test::CourierWidth(" ", text.Size));
          EXPECT_NEAR(box.X, x, 0.15 * text.Size);
          EXPECT_NEAR(box.Y + box.Height, 792 - text.Y, 0.3 * text.Size) << "the bottom near the baseline";
        }
      }
    }
  }
}

} // namespace
} // namespace ldk
