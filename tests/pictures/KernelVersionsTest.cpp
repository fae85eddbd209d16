// Every version of the row kernels that this processor runs gives the bytes
// of the portable one, not only the version in use; a version for
// instructions the processor lacks is reported as skipped. Rows are held
// in buffers of exactly their length, so that a read past the end shows
// under the sanitizers.
#include "pictures/ColourKernels.h"
#include "pictures/LanczosKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace ldk {
// A failure names the version by its instruction set.
template <class TKernel> void PrintTo(const TKernelVersion<TKernel>& version, std::ostream* out) {
  *out << version.Name;
}
} // namespace ldk

using namespace ldk;

namespace {

// The same bytes on every run.
class TBytes {
public:
  explicit TBytes(uint32_t seed) : FState(seed) {}
  uint32_t Next() { return (FState = FState * 1103515245u + 12345u) >> 8; }
  std::vector<uint8_t> Row(int32_t length) {
    std::vector<uint8_t> row(static_cast<size_t>(length));
    for (uint8_t& b : row) b = uint8_t(Next());
    return row;
  }

private:
  uint32_t FState;
};

template <class TKernel> std::string VersionName(const testing::TestParamInfo<TKernelVersion<TKernel>>& info) {
  return info.param.Name;
}

// Lengths on both sides of every vector width (16, 32, 64) and of their
// multiples, where the blocks end and the overlapping last block or the
// portable tail takes over.
const std::vector<int32_t> Lengths = [] {
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 70; ++n) lengths.push_back(n);
  for (int32_t n : {95, 96, 97, 127, 128, 129, 191, 192, 193, 255, 256, 257, 1000}) lengths.push_back(n);
  return lengths;
}();

// Pixel counts for the colour kernels: the lengths, and none at all.
const std::vector<int32_t> Counts = [] {
  std::vector<int32_t> counts{0};
  counts.insert(counts.end(), Lengths.begin(), Lengths.end());
  return counts;
}();

// The red, green and blue planes a colour kernel writes.
using TRgb = std::array<std::vector<uint8_t>, 3>;

TRgb RgbPlanes(int32_t count) {
  TRgb planes;
  for (auto& plane : planes) plane.assign(size_t(count), 0);
  return planes;
}

class RowKernel : public testing::TestWithParam<TKernelVersion<TRowKernel>> {};

TEST_P(RowKernel, GivesTheBytesOfThePortableOne) {
  const TKernelVersion<TRowKernel>& version = GetParam();
  if (!version.Runs) GTEST_SKIP() << "this processor has no " << version.Name;
  TBytes bytes(7);
  // Taps as the resampler makes them (a few, and as many as a reduction by
  // four has), and weights both within and beyond what a kernel gives, so
  // that sums clip at 0 and at 255.
  for (int32_t count : {2, 6, 12, 26})
    for (int32_t width : Lengths) {
      SCOPED_TRACE(testing::Message() << count << " taps, " << width << " samples");
      std::vector<std::vector<uint8_t>> rows;
      std::vector<const uint8_t*> taps;
      for (int32_t k = 0; k < count; ++k) rows.push_back(bytes.Row(width));
      for (const auto& row : rows) taps.push_back(row.data());
      for (bool wild : {false, true}) {
        std::vector<int16_t> weights(static_cast<size_t>(count));
        int32_t sum = 0;
        for (int32_t k = 0; k < count; ++k) {
          weights[size_t(k)] = wild ? int16_t(bytes.Next()) : int16_t(int32_t(bytes.Next() % 6000) - 1500);
          sum += weights[size_t(k)];
        }
        if (!wild) weights[size_t(count / 2)] = int16_t(weights[size_t(count / 2)] + WeightOne - sum);
        std::vector<uint8_t> want(static_cast<size_t>(width)), got(static_cast<size_t>(width));
        WeighRowsScalar(taps.data(), weights.data(), count, width, want.data());
        version.Kernel(taps.data(), weights.data(), count, width, got.data());
        ASSERT_EQ(got, want) << (wild ? "weights of any size" : "weights summing to one");
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RowKernel, testing::ValuesIn(RowKernelVersions()), VersionName<TRowKernel>);

class HalveKernel : public testing::TestWithParam<TKernelVersion<THalveKernel>> {};

TEST_P(HalveKernel, GivesTheBytesOfThePortableOne) {
  const TKernelVersion<THalveKernel>& version = GetParam();
  if (!version.Runs) GTEST_SKIP() << "this processor has no " << version.Name;
  TBytes bytes(11);
  for (int32_t inWidth : Lengths) {
    SCOPED_TRACE(testing::Message() << inWidth << " samples");
    const std::vector<uint8_t> a = bytes.Row(inWidth), b = bytes.Row(inWidth);
    const int32_t outWidth = (inWidth + 1) / 2;
    std::vector<uint8_t> want(static_cast<size_t>(outWidth)), got(static_cast<size_t>(outWidth));
    HalveRowScalar(a.data(), b.data(), inWidth, outWidth, 0, want.data());
    version.Kernel(a.data(), b.data(), inWidth, outWidth, got.data());
    ASSERT_EQ(got, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, HalveKernel, testing::ValuesIn(HalveKernelVersions()), VersionName<THalveKernel>);

class YccKernel : public testing::TestWithParam<TKernelVersion<TYccKernel>> {};

TEST_P(YccKernel, GivesTheBytesOfThePortableOne) {
  const TKernelVersion<TYccKernel>& version = GetParam();
  if (!version.Runs) GTEST_SKIP() << "this processor has no " << version.Name;
  TBytes bytes(13);
  for (int32_t count : Counts) {
    SCOPED_TRACE(testing::Message() << count << " pixels");
    // Random planes reach every corner of the colour space, where R, G and
    // B clip; the first pixels are those corners themselves.
    std::vector<uint8_t> luma = bytes.Row(count), blue = bytes.Row(count), red = bytes.Row(count);
    const uint8_t corners[][3] = {{0, 0, 0}, {255, 255, 255}, {0, 255, 255}, {255, 0, 0}, {0, 0, 255}, {255, 255, 0}};
    for (size_t i = 0; i < std::size(corners) && i < size_t(count); ++i) {
      luma[i] = corners[i][0];
      blue[i] = corners[i][1];
      red[i] = corners[i][2];
    }
    TRgb want = RgbPlanes(count), got = RgbPlanes(count);
    YccToRgbScalar(luma.data(), blue.data(), red.data(), count, want[0].data(), want[1].data(), want[2].data());
    version.Kernel(luma.data(), blue.data(), red.data(), count, got[0].data(), got[1].data(), got[2].data());
    ASSERT_EQ(got, want);
  }
}

TEST_P(YccKernel, GivesTheBytesOfThePortableOneForEveryColour) {
  const TKernelVersion<TYccKernel>& version = GetParam();
  if (!version.Runs) GTEST_SKIP() << "this processor has no " << version.Name;
  // Each luma with every pair of colour differences.
  std::vector<uint8_t> luma(65536), blue(65536), red(65536);
  for (size_t i = 0; i < 65536; ++i) {
    blue[i] = uint8_t(i >> 8);
    red[i] = uint8_t(i);
  }
  TRgb want = RgbPlanes(65536), got = RgbPlanes(65536);
  for (int l = 0; l < 256; ++l) {
    std::fill(luma.begin(), luma.end(), uint8_t(l));
    YccToRgbScalar(luma.data(), blue.data(), red.data(), 65536, want[0].data(), want[1].data(), want[2].data());
    version.Kernel(luma.data(), blue.data(), red.data(), 65536, got[0].data(), got[1].data(), got[2].data());
    // Whole planes would print as 65536 numbers each.
    for (size_t p = 0; p < 3; ++p) ASSERT_TRUE(got[p] == want[p]) << "plane " << "RGB"[p] << ", luma " << l;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, YccKernel, testing::ValuesIn(YccKernelVersions()), VersionName<TYccKernel>);

class SplitKernel : public testing::TestWithParam<TKernelVersion<TSplitKernel>> {};

TEST_P(SplitKernel, GivesTheBytesOfThePortableOne) {
  const TKernelVersion<TSplitKernel>& version = GetParam();
  if (!version.Runs) GTEST_SKIP() << "this processor has no " << version.Name;
  TBytes bytes(17);
  for (int32_t count : Counts) {
    SCOPED_TRACE(testing::Message() << count << " pixels");
    const std::vector<uint8_t> rgb = bytes.Row(3 * count);
    TRgb want = RgbPlanes(count), got = RgbPlanes(count);
    SplitRgbScalar(rgb.data(), count, want[0].data(), want[1].data(), want[2].data());
    version.Kernel(rgb.data(), count, got[0].data(), got[1].data(), got[2].data());
    ASSERT_EQ(got, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, SplitKernel, testing::ValuesIn(SplitKernelVersions()), VersionName<TSplitKernel>);

TEST(TransposeBlock, TurnsEverySizeAroundItsBlocksOfSixteen) {
  // Whole 16 x 16 blocks go through the vector transposition, the rest
  // sample by sample; strides wider than the rows, as the resampler has.
  TBytes bytes(19);
  for (int32_t width : {1, 5, 15, 16, 17, 31, 32, 33, 48, 50})
    for (int32_t height : {1, 7, 15, 16, 17, 32, 33, 47}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const int32_t inStride = width + 3, outStride = height + 5;
      const std::vector<uint8_t> in = bytes.Row(inStride * height);
      std::vector<uint8_t> out(size_t(outStride) * width, 0xAA), want = out;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) want[size_t(x) * outStride + y] = in[size_t(y) * inStride + x];
      TransposeBlock(in.data(), inStride, width, height, out.data(), outStride);
      ASSERT_EQ(out, want); // what lies between the rows untouched too
    }
}

} // namespace
