// The plane resampler against a plain double-precision Lanczos-3, for sizes
// that exercise every vector width and its tails, windows, subsampled
// extents and the 2 x 2 pre-halving of large reductions.
#include "pictures/Lanczos.h"

#include "text/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace ldk;

namespace {

// A picture-like plane: smooth gradients, hard edges and fine detail, kept
// away from 0 and 255 so that the kernel's overshoot is never clipped (the
// resampler clips between its two passes, the reference does not).
TPlane Pattern(int32_t width, int32_t height, uint32_t seed = 1) {
  TPlane plane(width, height);
  uint32_t state = seed;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const double smooth = 128 + 50 * std::sin(x * 0.07) * std::cos(y * 0.05);
      const double edge = (x * 3 + y) % 97 < 40 ? 30 : -30;
      const double grain = double((state >> 16) % 21) - 10;
      plane.Row(y)[x] = uint8_t(std::clamp(smooth + edge + grain, 0.0, 255.0));
    }
  return plane;
}

double Kernel(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1;
  if (x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

using TGrid = std::vector<std::vector<double>>;

// One axis of a separable Lanczos-3 in doubles, edges repeated, output x at
// source position (x + 0.5) * extent / out - 0.5.
std::vector<double> Axis(const std::vector<double>& in, double extent, int32_t out) {
  const double scale = extent / out;
  const double stretch = std::max(scale, 1.0);
  const double support = 3 * stretch;
  std::vector<double> result(size_t(out), 0.0);
  const int64_t last = int64_t(in.size()) - 1;
  for (int32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * scale - 0.5;
    double sum = 0, weights = 0;
    for (int64_t i = int64_t(std::floor(centre - support)); i <= int64_t(std::ceil(centre + support)); ++i) {
      const double w = std::fabs(i - centre) < support ? Kernel((i - centre) / stretch) : 0;
      sum += w * in[size_t(std::clamp<int64_t>(i, 0, last))];
      weights += w;
    }
    result[size_t(o)] = sum / weights;
  }
  return result;
}

TGrid Reference(const TGrid& in, double extentWidth, double extentHeight, int32_t outWidth, int32_t outHeight) {
  const size_t height = in.size();
  const size_t width = in[0].size();
  TGrid across(height);
  for (size_t y = 0; y < height; ++y) across[y] = Axis(in[y], extentWidth, outWidth);
  TGrid out(size_t(outHeight), std::vector<double>(size_t(outWidth), 0.0));
  for (int32_t x = 0; x < outWidth; ++x) {
    std::vector<double> column(height);
    for (size_t y = 0; y < height; ++y) column[y] = across[y][size_t(x)];
    const std::vector<double> down = Axis(column, extentHeight, outHeight);
    for (int32_t y = 0; y < outHeight; ++y) out[size_t(y)][size_t(x)] = down[size_t(y)];
  }
  (void)width;
  return out;
}

TGrid Grid(const TPlane& plane) {
  TGrid grid(size_t(plane.Height), std::vector<double>(size_t(plane.Width), 0.0));
  for (int32_t y = 0; y < plane.Height; ++y)
    for (int32_t x = 0; x < plane.Width; ++x) grid[size_t(y)][size_t(x)] = plane.Row(y)[x];
  return grid;
}

// 2 x 2 means, the last odd column or row paired with itself.
TGrid HalveGrid(const TGrid& in) {
  const size_t h = in.size(), w = in[0].size();
  TGrid out((h + 1) / 2, std::vector<double>((w + 1) / 2, 0.0));
  for (size_t y = 0; y < out.size(); ++y)
    for (size_t x = 0; x < out[0].size(); ++x) {
      const size_t x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
      out[y][x] = std::round((in[2 * y][2 * x] + in[2 * y][x1] + in[y1][2 * x] + in[y1][x1]) / 4);
    }
  return out;
}

int MaxDifference(const TPlane& got, const TGrid& want, int32_t left = 0, int32_t top = 0) {
  int worst = 0;
  for (int32_t y = 0; y < got.Height; ++y)
    for (int32_t x = 0; x < got.Width; ++x) {
      const double w = std::clamp(want[size_t(top + y)][size_t(left + x)], 0.0, 255.0);
      worst = std::max(worst, int(std::fabs(got.Row(y)[x] - w) + 0.5));
    }
  return worst;
}

struct TCase {
  int32_t Width, Height, OutWidth, OutHeight;
};

// Reductions (the page sizes among them), enlargements, stretches, widths on
// both sides of 16, 32 and 64, and outputs of one sample.
const TCase Cases[] = {
    {160, 226, 57, 80},  {1600 / 8, 2263 / 8, 71, 100}, {37, 53, 100, 120}, {65, 31, 65, 31},
    {129, 97, 33, 97},   {31, 200, 90, 17},             {200, 150, 1, 1},   {17, 15, 16, 14},
    {300, 40, 150, 40},  {64, 64, 63, 65},
};

TEST(LanczosTest, MatchesADoublePrecisionLanczos3) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " -> " << c.OutWidth << "x" << c.OutHeight);
    const TPlane source = Pattern(c.Width, c.Height);
    const TPlane got = LanczosResample(source, c.OutWidth, c.OutHeight);
    ASSERT_EQ(got.Width, c.OutWidth);
    ASSERT_EQ(got.Height, c.OutHeight);
    // Two roundings (after each axis) and 14-bit weights: one step, rarely two.
    EXPECT_LE(MaxDifference(got, Reference(Grid(source), c.Width, c.Height, c.OutWidth, c.OutHeight)), 2);
  }
}

TEST(LanczosTest, HalvesLargeReductionsFirst) {
  // 4 and more: a 2 x 2 mean, then the kernel on the rest.
  const TPlane source = Pattern(403, 301);
  for (auto [w, h] : {std::pair{100, 75}, {50, 37}, {23, 17}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    TGrid grid = Grid(source);
    double extentWidth = 403, extentHeight = 301;
    while (extentWidth / w >= 4 && extentHeight / h >= 4) {
      grid = HalveGrid(grid);
      extentWidth /= 2;
      extentHeight /= 2;
    }
    EXPECT_LT(extentWidth, 403);
    EXPECT_LE(MaxDifference(LanczosResample(source, w, h), Reference(grid, extentWidth, extentHeight, w, h)), 2);
  }
}

TEST(LanczosTest, KeepsFlatPlanesExactlyFlat) {
  // The weights of every output sum to exactly one.
  for (const TCase& c : Cases)
    for (uint8_t level : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(254), uint8_t(255)}) {
      TPlane flat(c.Width, c.Height);
      for (int32_t y = 0; y < c.Height; ++y) std::fill_n(flat.Row(y), c.Width, level);
      const TPlane got = LanczosResample(flat, c.OutWidth, c.OutHeight);
      for (int32_t y = 0; y < got.Height; ++y)
        for (int32_t x = 0; x < got.Width; ++x) ASSERT_EQ(got.Row(y)[x], level) << c.Width << " " << x << "," << y;
    }
}

TEST(LanczosTest, AWindowIsThatPartOfTheWhole) {
  const TPlane source = Pattern(301, 207);
  const TPlane whole = LanczosResample(source, 140, 96);
  for (TWindow w : {TWindow{0, 0, 140, 96}, TWindow{13, 7, 40, 33}, TWindow{139, 95, 1, 1}, TWindow{100, 0, 40, 96}}) {
    const TPlane part = LanczosResample(source, 301, 207, 140, 96, w);
    ASSERT_EQ(part.Width, w.Width);
    ASSERT_EQ(part.Height, w.Height);
    for (int32_t y = 0; y < w.Height; ++y)
      for (int32_t x = 0; x < w.Width; ++x)
        ASSERT_EQ(part.Row(y)[x], whole.Row(w.Top + y)[w.Left + x]) << w.Left << "," << w.Top;
  }
}

TEST(LanczosTest, SubsampledPlanesLineUpWithTheFullPicture) {
  // A chroma plane of a picture 121 x 81 pixels: 61 x 41 samples covering
  // 60.5 x 40.5 of them, each the mean of the full-size ramp x + y over its
  // 2 x 2 block. Scaled back to full size it must follow the ramp.
  TPlane chroma(61, 41);
  for (int32_t y = 0; y < 41; ++y)
    for (int32_t x = 0; x < 61; ++x) chroma.Row(y)[x] = uint8_t(2 * x + 2 * y + 1);
  const TPlane full = LanczosResample(chroma, 60.5, 40.5, 121, 81, TWindow{0, 0, 121, 81});
  for (int32_t y = 8; y < 73; ++y)
    for (int32_t x = 8; x < 113; ++x) ASSERT_NEAR(full.Row(y)[x], x + y, 1) << x << "," << y;
  // Taken as a plane of its own size, the same samples land half a sample off.
  const TPlane shifted = LanczosResample(chroma, 121, 81);
  EXPECT_GT(std::abs(int(shifted.Row(40)[60]) - 100), 0);
}

TEST(LanczosTest, RefusesEmptySizesAndWindowsOutside) {
  const TPlane source = Pattern(20, 20);
  EXPECT_THROW(LanczosResample(source, 0, 5), Exception);
  EXPECT_THROW(LanczosResample(TPlane(), 5, 5), Exception);
  EXPECT_THROW(LanczosResample(source, 20, 20, 10, 10, TWindow{5, 0, 6, 10}), Exception);
  EXPECT_THROW(LanczosResample(source, 20, 20, 10, 10, TWindow{-1, 0, 5, 5}), Exception);
  EXPECT_THROW(LanczosResample(source, 20, 20, 10, 10, TWindow{0, 0, 0, 5}), Exception);
  EXPECT_THROW(LanczosResample(source, 0.0, 20, 10, 10, TWindow{0, 0, 10, 10}), Exception);
}

} // namespace
