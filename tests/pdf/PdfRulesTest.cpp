// The pure rules under the PDF source: page labels, the upright page's
// coordinates, the pictures' size, which web addresses are kept.
#include <gtest/gtest.h>

#include "pdf/PdfGeometry.h"
#include "pdf/PdfLabels.h"
#include "pdf/PdfLinks.h"

namespace ldk {
namespace {

TEST(PdfLabelsTest, NumbersInEachStyle) {
  const struct {
    char Style;
    int64_t Number;
    std::string Text;
  } cases[] = {{'D', 7, "7"},         {'r', 4, "iv"},     {'R', 1994, "MCMXCIV"}, {'r', 4999, "mmmmcmxcix"},
               {'r', 5000, "5000"},   {'r', 0, "0"},      {'a', 1, "a"},          {'A', 26, "Z"},
               {'A', 27, "AA"},       {'a', 53, "aaa"},   {'A', 2600, std::string(100, 'Z')},
               {'A', 2601, "2601"},   {'D', -3, "-3"},    {0, 12, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatLabelNumber(c.Style, c.Number), c.Text) << c.Style << " " << c.Number;
}

TEST(PdfLabelsTest, RangesLabelEveryPage) {
  const struct {
    std::vector<TPdfLabelRange> Ranges;
    int64_t Pages;
    std::vector<std::string> Labels;
  } cases[] = {
      {{}, 3, {}},
      {{{0, 'r', "", 1}, {2, 'D', "", 1}}, 5, {"i", "ii", "1", "2", "3"}},
      // Unsorted, a prefix alone, a start of its own.
      {{{3, 'D', "A-", 8}, {0, 0, "Cover", 1}, {1, 'R', "", 3}}, 5, {"Cover", "III", "IV", "A-8", "A-9"}},
      // Pages before the first range go by their number.
      {{{2, 'a', "", 1}}, 4, {"1", "2", "a", "b"}},
      // A start near the top of the numbers does not wrap round.
      {{{0, 'D', "", INT64_MAX - 1}}, 3,
       {std::to_string(INT64_MAX - 1), std::to_string(INT64_MAX), std::to_string(INT64_MAX)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageLabelsOf(c.Ranges, c.Pages), c.Labels);
}

TEST(PdfGeometryTest, RotationIsQuarterTurnsClockwise) {
  const struct {
    int64_t Rotate;
    int32_t Normal;
  } cases[] = {{0, 0}, {90, 90}, {180, 180}, {270, 270}, {360, 0}, {450, 90}, {-90, 270}, {-450, 270}, {45, 0}, {135, 90}};
  for (const auto& c : cases)
    EXPECT_EQ(NormalRotation(c.Rotate), c.Normal) << c.Rotate;
}

TEST(PdfGeometryTest, BoxesOfTheUprightPage) {
  // A page of 200 x 100 points whose visible box starts at (10, 20): a
  // rectangle near its unturned top-left corner, with every rotation.
  const double x0 = 15, y0 = 100, x1 = 35, y1 = 115; // 5 from the left, 5 from the top, 20 x 15
  const struct {
    int32_t Rotation;
    double Width, Height;
    TPdfBox Box;
  } cases[] = {
      {0, 200, 100, {5, 5, 20, 15}},
      {90, 100, 200, {80, 5, 15, 20}},    // the top-left corner turns to the top-right
      {180, 200, 100, {175, 80, 20, 15}}, // to the bottom-right
      {270, 100, 200, {5, 175, 15, 20}},  // to the bottom-left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rotation);
    const TPdfFrame frame{10, 20, 210, 120, c.Rotation};
    const TPdfPageShape shape = ShapeOf(frame);
    EXPECT_DOUBLE_EQ(shape.Width, c.Width);
    EXPECT_DOUBLE_EQ(shape.Height, c.Height);
    for (const TPdfBox& box : {ToUpright(frame, x0, y0, x1, y1), ToUpright(frame, x1, y1, x0, y0)}) {
      EXPECT_DOUBLE_EQ(box.X, c.Box.X);
      EXPECT_DOUBLE_EQ(box.Y, c.Box.Y);
      EXPECT_DOUBLE_EQ(box.Width, c.Box.Width);
      EXPECT_DOUBLE_EQ(box.Height, c.Box.Height);
    }
  }
}

TEST(PdfGeometryTest, PictureSizeByHeightOrResolutionWithinBounds) {
  const auto render = [](int32_t height, double dpi, int32_t maxSide, int64_t maxPixels, int32_t width = 0) {
    TPdfRender r;
    r.Width = width;
    r.Height = height;
    r.Dpi = dpi;
    r.MaxSide = maxSide;
    r.MaxPixels = maxPixels;
    return r;
  };
  const struct {
    TPdfPageShape Shape;
    TPdfRender Render;
    int32_t Width, Height;
    std::string Warning;
  } cases[] = {
      {{612, 792, 0}, render(1000, 150, 12000, 60000000), 773, 1000, ""},
      {{612, 792, 0}, render(0, 72, 12000, 60000000), 612, 792, ""},
      {{595.5, 842, 0}, render(0, 150, 12000, 60000000), 1241, 1754, ""},
      {{20000, 20000, 0},
       render(0, 150, 12000, 60000000),
       7745,
       7745,
       "a page of 20000 x 20000 points is drawn at 7745 x 7745 pixels instead of 41667 x 41667"},
      {{20000, 10, 0},
       render(0, 150, 12000, 60000000),
       12000,
       6,
       "a page of 20000 x 10 points is drawn at 12000 x 6 pixels instead of 41667 x 21"},
      {{7000, 7000, 0},
       render(0, 300, 12000, 50000000),
       7071,
       7071,
       "a page of 7000 x 7000 points is drawn at 7071 x 7071 pixels instead of 29167 x 29167"},
      {{0.1, 0.1, 0}, render(0, 150, 12000, 60000000), 1, 1, ""},
      // A side so thin that the height asked gives no finite scale: no picture.
      {{500, 1e-310, 0}, render(1600, 150, 12000, 60000000), 0, 0, ""},
      // In a box: the side that meets it first fills it, the other is within it.
      {{612, 792, 0}, render(1650, 150, 12000, 60000000, 1275), 1275, 1650, ""},
      {{792, 612, 0}, render(1650, 150, 12000, 60000000, 1275), 1275, 985, ""},
      {{306, 396, 0}, render(1650, 150, 12000, 60000000, 1275), 1275, 1650, ""},
      {{100, 792, 0}, render(1650, 150, 12000, 60000000, 1275), 208, 1650, ""},
      // A width alone is no box: the resolution decides.
      {{612, 792, 0}, render(0, 72, 12000, 60000000, 1275), 612, 792, ""},
      {{20000, 20000, 0},
       render(20000, 150, 12000, 60000000, 20000),
       7745,
       7745,
       "a page of 20000 x 20000 points is drawn at 7745 x 7745 pixels instead of 20000 x 20000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Warning);
    const TPictureSize size = PictureSizeOf(c.Shape, c.Render);
    EXPECT_EQ(size.Width, c.Width);
    EXPECT_EQ(size.Height, c.Height);
    EXPECT_EQ(size.Warning, c.Warning);
    EXPECT_LE(int64_t(size.Width) * size.Height, c.Render.MaxPixels);
  }
}

TEST(PdfLinksTest, OnlyWebAndMailAddressesAreKept) {
  const struct {
    const char* Url;
    bool Kept;
  } cases[] = {{"https://example.org/", true},  {"HTTP://EXAMPLE.ORG", true},  {"mailto:a@example.org", true},
               {"http:relative", false},        {"mailto:", false},            {"javascript:alert(1)", false},
               {"file:///etc/passwd", false},   {"ftp://example.org", false},  {"example.org", false},
               {"https://a.org/\n", false},     {"https://a.org/\x7f", false}, {"", false},
               {"data:text/html,x", false},     {" https://a.org", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsKeptUrl(c.Url), c.Kept) << c.Url;
}

} // namespace
} // namespace ldk
