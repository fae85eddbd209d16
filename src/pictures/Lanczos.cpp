#include "pictures/Lanczos.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "pictures/LanczosKernels.h"
#include "text/Errors.h"

namespace ldk {

namespace {

constexpr double LanczosLobes = 3.0;
// What a 2 x 2 mean may leave to the kernel at least. With less (say 1.4,
// so that 2.8 would be halved) the reduction of a text page to 800 pixels
// drops from 49 to 36 dB against a Lanczos reduction of the whole; with 2
// only reductions of 4 and more are halved (as libvips does by default).
constexpr double GapFactor = 2.0;

double LanczosKernel(double x) {
  x = std::fabs(x);
  if (x < 1e-12)
    return 1.0;
  if (x >= LanczosLobes)
    return 0.0;
  const double px = std::numbers::pi * x;
  return LanczosLobes * std::sin(px) * std::sin(px / LanczosLobes) / (px * px);
}

// The taps of one axis for the outputs first .. first + count - 1: for each
// output Count source indices (clamped to the edge) and their weights.
// Count is even so that the vector code can take the taps in pairs; the
// padding taps weigh 0.
struct TTaps {
  int32_t Count = 0;
  std::vector<int32_t> Index;
  std::vector<int16_t> Weight;
};

TTaps MakeTaps(int32_t sourceSize, double extent, int32_t outSize, int32_t first, int32_t count) {
  const double scale = extent / outSize;
  // Reducing widens the kernel so that it also filters; enlarging interpolates.
  const double stretch = std::max(scale, 1.0);
  const double support = LanczosLobes * stretch;
  TTaps taps;
  taps.Count = static_cast<int32_t>(std::floor(2 * support)) + 2;
  taps.Count += taps.Count & 1;
  taps.Index.assign(size_t(count) * taps.Count, 0);
  taps.Weight.assign(size_t(count) * taps.Count, 0);
  std::vector<double> exact(taps.Count);
  for (int32_t o = 0; o < count; ++o) {
    const double centre = (first + o + 0.5) * scale - 0.5;
    // The source positions strictly inside the support.
    const int64_t low = static_cast<int64_t>(std::floor(centre - support)) + 1;
    double sum = 0;
    for (int32_t k = 0; k < taps.Count; ++k) {
      const double distance = double(low + k) - centre;
      exact[k] = std::fabs(distance) < support ? LanczosKernel(distance / stretch) : 0.0;
      sum += exact[k];
    }
    int32_t* index = &taps.Index[size_t(o) * taps.Count];
    int16_t* weight = &taps.Weight[size_t(o) * taps.Count];
    int32_t total = 0;
    int32_t largest = 0;
    for (int32_t k = 0; k < taps.Count; ++k) {
      index[k] = static_cast<int32_t>(std::clamp<int64_t>(low + k, 0, sourceSize - 1));
      const int32_t q = static_cast<int32_t>(std::lround(exact[k] / sum * WeightOne));
      weight[k] = static_cast<int16_t>(q);
      total += q;
      if (exact[k] > exact[largest])
        largest = k;
    }
    // The weights sum to exactly one, so flat areas keep their level.
    weight[largest] = static_cast<int16_t>(weight[largest] + (WeightOne - total));
  }
  return taps;
}

// Every page of a book asks for the same sizes, so the taps are kept: a few
// tables per thread.
struct TTapsKey {
  int32_t SourceSize;
  double Extent;
  int32_t OutSize;
  int32_t First;
  int32_t Count;
  bool operator==(const TTapsKey&) const = default;
};

std::shared_ptr<const TTaps> CachedTaps(const TTapsKey& key) {
  constexpr size_t Kept = 24;
  thread_local std::vector<std::pair<TTapsKey, std::shared_ptr<const TTaps>>> cache;
  for (size_t i = 0; i < cache.size(); ++i)
    if (cache[i].first == key) {
      // Most recently used first.
      std::rotate(cache.begin(), cache.begin() + i, cache.begin() + i + 1);
      return cache.front().second;
    }
  auto taps = std::make_shared<const TTaps>(MakeTaps(key.SourceSize, key.Extent, key.OutSize, key.First, key.Count));
  if (cache.size() == Kept)
    cache.pop_back();
  cache.insert(cache.begin(), {key, taps});
  return taps;
}

TPlane Halve(const TPlane& in) {
  TPlane out((in.Width + 1) / 2, (in.Height + 1) / 2);
  for (int32_t y = 0; y < out.Height; ++y)
    HalveRow(in.Row(2 * y), in.Row(std::min(2 * y + 1, in.Height - 1)), in.Width, out.Width, out.Row(y));
  return out;
}

} // namespace

TPlane LanczosResample(const TPlane& source, double extentWidth, double extentHeight, int32_t outWidth,
                       int32_t outHeight, const TWindow& window) {
  if (source.Width < 1 || source.Height < 1 || outWidth < 1 || outHeight < 1 || !(extentWidth > 0) ||
      !(extentHeight > 0))
    throw Exception("Cannot resample a picture of " + std::to_string(source.Width) + " x " +
                    std::to_string(source.Height) + " samples to " + std::to_string(outWidth) + " x " +
                    std::to_string(outHeight));
  if (window.Left < 0 || window.Top < 0 || window.Width < 1 || window.Height < 1 ||
      window.Left > outWidth - window.Width || window.Top > outHeight - window.Height)
    throw Exception("Cannot resample: the window lies outside the " + std::to_string(outWidth) + " x " +
                    std::to_string(outHeight) + " picture");
  // Large reductions first halve the plane with 2 x 2 means until the
  // kernel is left a factor of GapFactor or less: the kernel's cost stays
  // bounded, and what is left for it still filters well.
  TPlane halved;
  const TPlane* plane = &source;
  while (extentWidth / outWidth >= 2 * GapFactor && extentHeight / outHeight >= 2 * GapFactor &&
         plane->Width > 1 && plane->Height > 1) {
    halved = Halve(*plane);
    plane = &halved;
    extentWidth /= 2;
    extentHeight /= 2;
  }
  const std::shared_ptr<const TTaps> acrossTaps =
      CachedTaps({plane->Width, extentWidth, outWidth, window.Left, window.Width});
  const std::shared_ptr<const TTaps> downTaps =
      CachedTaps({plane->Height, extentHeight, outHeight, window.Top, window.Height});
  const TTaps& across = *acrossTaps;
  const TTaps& down = *downTaps;

  // Only the source columns that the window reaches are weighed down.
  const auto [lowest, highest] = std::minmax_element(across.Index.begin(), across.Index.end());
  const int32_t firstColumn = *lowest;

  const int32_t columns = *highest - firstColumn + 1;

  // In strips of output rows: the rows first, on contiguous samples; then
  // the columns the same way on the transposed strip, and back. A strip's
  // buffers stay in the cache.
  constexpr int32_t Strip = 64;
  TPlane out(window.Width, window.Height);
  std::vector<uint8_t> rows(size_t(Strip) * columns), turned(size_t(columns) * Strip),
      weighed(size_t(window.Width) * Strip);
  std::vector<const uint8_t*> taps(size_t(std::max(down.Count, across.Count)));
  for (int32_t top = 0; top < window.Height; top += Strip) {
    const int32_t height = std::min(Strip, window.Height - top);
    for (int32_t y = 0; y < height; ++y) {
      const int32_t* index = &down.Index[size_t(top + y) * down.Count];
      for (int32_t k = 0; k < down.Count; ++k)
        taps[size_t(k)] = plane->Row(index[k]) + firstColumn;
      WeighRows(taps.data(), &down.Weight[size_t(top + y) * down.Count], down.Count, columns,
                rows.data() + size_t(y) * columns);
    }
    TransposeBlock(rows.data(), columns, columns, height, turned.data(), height);
    for (int32_t x = 0; x < window.Width; ++x) {
      const int32_t* index = &across.Index[size_t(x) * across.Count];
      for (int32_t k = 0; k < across.Count; ++k)
        taps[size_t(k)] = turned.data() + size_t(index[k] - firstColumn) * height;
      WeighRows(taps.data(), &across.Weight[size_t(x) * across.Count], across.Count, height,
                weighed.data() + size_t(x) * height);
    }
    TransposeBlock(weighed.data(), height, height, window.Width, out.Row(top), out.Stride);
  }
  return out;
}

TPlane LanczosResample(const TPlane& source, int32_t outWidth, int32_t outHeight) {
  return LanczosResample(source, source.Width, source.Height, outWidth, outHeight,
                         TWindow{0, 0, outWidth, outHeight});
}

} // namespace ldk
