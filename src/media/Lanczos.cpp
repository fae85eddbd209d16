#include "media/Lanczos.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "text/Errors.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define LDK_LANCZOS_X86 1
#endif

namespace ldk {

namespace {

constexpr int WeightBits = 14;
constexpr int32_t WeightOne = 1 << WeightBits;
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

uint8_t RoundToSample(int32_t sum) {
  return static_cast<uint8_t>(std::clamp((sum + (WeightOne >> 1)) >> WeightBits, 0, 255));
}

// out[x] = the weighted sum over the taps of rows[k][x], for x < width.
using TRowKernel = void (*)(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width,
                            uint8_t* out);

void WeighRowsScalar(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width,
                     uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    int32_t sum = 0;
    for (int32_t k = 0; k < count; ++k)
      sum += int32_t(weights[k]) * rows[k][x];
    out[x] = RoundToSample(sum);
  }
}

// One row of a plane halved in both directions: each output sample is the
// rounded mean of a 2 x 2 block of rows a and b (the last column of an odd
// width pairs with itself).
void HalveRowScalar(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, int32_t from,
                    uint8_t* out) {
  for (int32_t x = from; x < outWidth; ++x) {
    const int32_t x0 = 2 * x;
    const int32_t x1 = std::min(x0 + 1, inWidth - 1);
    out[x] = static_cast<uint8_t>((a[x0] + a[x1] + b[x0] + b[x1] + 2) >> 2);
  }
}

using THalveKernel = void (*)(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, uint8_t* out);

void HalveRowPlain(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, uint8_t* out) {
  HalveRowScalar(a, b, inWidth, outWidth, 0, out);
}

#ifdef LDK_LANCZOS_X86

// Sixteen outputs at x: taps in pairs, bytes of two rows interleaved and
// widened so that one multiply-add weighs both.
inline __m128i WeighSixteen(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t x) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = _mm_setzero_si128(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
  for (int32_t k = 0; k < count; k += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
    const __m128i pair = _mm_set1_epi32(int32_t(uint16_t(weights[k])) | (int32_t(weights[k + 1]) << 16));
    const __m128i lo = _mm_unpacklo_epi8(a, b);
    const __m128i hi = _mm_unpackhi_epi8(a, b);
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), pair));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), pair));
    acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), pair));
    acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), pair));
  }
  const __m128i half = _mm_set1_epi32(WeightOne >> 1);
  acc0 = _mm_srai_epi32(_mm_add_epi32(acc0, half), WeightBits);
  acc1 = _mm_srai_epi32(_mm_add_epi32(acc1, half), WeightBits);
  acc2 = _mm_srai_epi32(_mm_add_epi32(acc2, half), WeightBits);
  acc3 = _mm_srai_epi32(_mm_add_epi32(acc3, half), WeightBits);
  return _mm_packus_epi16(_mm_packs_epi32(acc0, acc1), _mm_packs_epi32(acc2, acc3));
}

void WeighRowsSse2(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width, uint8_t* out) {
  if (width < 16) {
    WeighRowsScalar(rows, weights, count, width, out);
    return;
  }
  int32_t x = 0;
  for (; x + 16 <= width; x += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), WeighSixteen(rows, weights, count, x));
  // The rest by one more block that overlaps the last one.
  if (x < width)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + width - 16), WeighSixteen(rows, weights, count, width - 16));
}

// The same with 32 outputs per step. The byte interleaving and the packing
// both work within 128-bit lanes, so the outputs come back in order.
__attribute__((target("avx2"))) inline __m256i WeighThirtyTwo(const uint8_t* const* rows, const int16_t* weights,
                                                               int32_t count, int32_t x) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
  for (int32_t k = 0; k < count; k += 2) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
    const __m256i pair = _mm256_set1_epi32(int32_t(uint16_t(weights[k])) | (int32_t(weights[k + 1]) << 16));
    const __m256i lo = _mm256_unpacklo_epi8(a, b);
    const __m256i hi = _mm256_unpackhi_epi8(a, b);
    acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), pair));
    acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), pair));
    acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), pair));
    acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), pair));
  }
  const __m256i half = _mm256_set1_epi32(WeightOne >> 1);
  acc0 = _mm256_srai_epi32(_mm256_add_epi32(acc0, half), WeightBits);
  acc1 = _mm256_srai_epi32(_mm256_add_epi32(acc1, half), WeightBits);
  acc2 = _mm256_srai_epi32(_mm256_add_epi32(acc2, half), WeightBits);
  acc3 = _mm256_srai_epi32(_mm256_add_epi32(acc3, half), WeightBits);
  return _mm256_packus_epi16(_mm256_packs_epi32(acc0, acc1), _mm256_packs_epi32(acc2, acc3));
}

__attribute__((target("avx2"))) void WeighRowsAvx2(const uint8_t* const* rows, const int16_t* weights,
                                                   int32_t count, int32_t width, uint8_t* out) {
  if (width < 32) {
    WeighRowsSse2(rows, weights, count, width, out);
    return;
  }
  int32_t x = 0;
  for (; x + 32 <= width; x += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), WeighThirtyTwo(rows, weights, count, x));
  if (x < width)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + width - 32),
                        WeighThirtyTwo(rows, weights, count, width - 32));
}

// And with 64 outputs per step where the processor has 512-bit integer
// vectors; the lanes work as above.
__attribute__((target("avx512bw"))) inline __m512i WeighSixtyFour(const uint8_t* const* rows, const int16_t* weights,
                                                                  int32_t count, int32_t x) {
  const __m512i zero = _mm512_set1_epi32(0);
  __m512i acc0 = _mm512_set1_epi32(0), acc1 = acc0, acc2 = acc0, acc3 = acc0;
  for (int32_t k = 0; k < count; k += 2) {
    const __m512i a = _mm512_loadu_si512(rows[k] + x);
    const __m512i b = _mm512_loadu_si512(rows[k + 1] + x);
    const __m512i pair = _mm512_set1_epi32(int32_t(uint16_t(weights[k])) | (int32_t(weights[k + 1]) << 16));
    const __m512i lo = _mm512_unpacklo_epi8(a, b);
    const __m512i hi = _mm512_unpackhi_epi8(a, b);
    acc0 = _mm512_add_epi32(acc0, _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), pair));
    acc1 = _mm512_add_epi32(acc1, _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), pair));
    acc2 = _mm512_add_epi32(acc2, _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), pair));
    acc3 = _mm512_add_epi32(acc3, _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), pair));
  }
  // The masked shift: the plain one trips a false "uninitialised" warning in GCC 12.
  const __m512i half = _mm512_set1_epi32(WeightOne >> 1);
  acc0 = _mm512_add_epi32(acc0, half);
  acc0 = _mm512_mask_srai_epi32(acc0, 0xFFFF, acc0, WeightBits);
  acc1 = _mm512_add_epi32(acc1, half);
  acc1 = _mm512_mask_srai_epi32(acc1, 0xFFFF, acc1, WeightBits);
  acc2 = _mm512_add_epi32(acc2, half);
  acc2 = _mm512_mask_srai_epi32(acc2, 0xFFFF, acc2, WeightBits);
  acc3 = _mm512_add_epi32(acc3, half);
  acc3 = _mm512_mask_srai_epi32(acc3, 0xFFFF, acc3, WeightBits);
  return _mm512_packus_epi16(_mm512_packs_epi32(acc0, acc1), _mm512_packs_epi32(acc2, acc3));
}

__attribute__((target("avx512bw"))) void WeighRowsAvx512(const uint8_t* const* rows, const int16_t* weights,
                                                         int32_t count, int32_t width, uint8_t* out) {
  if (width < 64) {
    WeighRowsAvx2(rows, weights, count, width, out);
    return;
  }
  int32_t x = 0;
  for (; x + 64 <= width; x += 64)
    _mm512_storeu_si512(out + x, WeighSixtyFour(rows, weights, count, x));
  if (x < width)
    _mm512_storeu_si512(out + width - 64, WeighSixtyFour(rows, weights, count, width - 64));
}

TRowKernel PickRowKernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw"))
    return WeighRowsAvx512;
  return __builtin_cpu_supports("avx2") ? WeighRowsAvx2 : WeighRowsSse2;
}

// Sixteen rows of sixteen bytes at in, turned into sixteen rows at out:
// interleaving bytes, then pairs, quads and halves of rows.
inline void TransposeSixteen(const uint8_t* in, int32_t inStride, uint8_t* out, int32_t outStride) {
  __m128i r[16], a[16], b[16], c[16];
  for (int i = 0; i < 16; ++i)
    r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * inStride));
  // a[2i], a[2i + 1]: columns 0-7 and 8-15 of rows 2i and 2i + 1, in pairs.
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
  }
  // b[4g + q]: columns 4q .. 4q + 3 of rows 4g .. 4g + 3.
  for (int g = 0; g < 4; ++g) {
    b[4 * g] = _mm_unpacklo_epi16(a[4 * g], a[4 * g + 2]);
    b[4 * g + 1] = _mm_unpackhi_epi16(a[4 * g], a[4 * g + 2]);
    b[4 * g + 2] = _mm_unpacklo_epi16(a[4 * g + 1], a[4 * g + 3]);
    b[4 * g + 3] = _mm_unpackhi_epi16(a[4 * g + 1], a[4 * g + 3]);
  }
  // c[8h + m]: columns 2m and 2m + 1 of rows 8h .. 8h + 7.
  for (int h = 0; h < 2; ++h)
    for (int q = 0; q < 4; ++q) {
      c[8 * h + 2 * q] = _mm_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
      c[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
    }
  for (int m = 0; m < 8; ++m) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(2 * m) * outStride), _mm_unpacklo_epi64(c[m], c[8 + m]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(2 * m + 1) * outStride),
                     _mm_unpackhi_epi64(c[m], c[8 + m]));
  }
}

__attribute__((target("avx2"))) inline __m256i HalfSums(const uint8_t* a, const uint8_t* b, int32_t at, __m256i ones,
                                                        __m256i two) {
  const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
  const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(top, ones), _mm256_maddubs_epi16(bottom, ones));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
}

// 32 outputs from 64 samples of each row per step: pairs summed by a
// multiply-add with ones, the two rows added, rounded, packed.
__attribute__((target("avx2"))) void HalveRowAvx2(const uint8_t* a, const uint8_t* b, int32_t inWidth,
                                                  int32_t outWidth, uint8_t* out) {
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i two = _mm256_set1_epi16(2);
  int32_t x = 0;
  for (; 2 * (x + 32) <= inWidth && x + 32 <= outWidth; x += 32) {
    const __m256i packed = _mm256_packus_epi16(HalfSums(a, b, 2 * x, ones, two), HalfSums(a, b, 2 * x + 32, ones, two));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  HalveRowScalar(a, b, inWidth, outWidth, x, out);
}

THalveKernel PickHalveKernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? HalveRowAvx2 : HalveRowPlain;
}

#else

TRowKernel PickRowKernel() { return WeighRowsScalar; }
THalveKernel PickHalveKernel() { return HalveRowPlain; }

#endif

const TRowKernel WeighRows = PickRowKernel();
const THalveKernel HalveRow = PickHalveKernel();

// width x height bytes at in turned into height x width bytes at out.
void TransposeBlock(const uint8_t* in, int32_t inStride, int32_t width, int32_t height, uint8_t* out,
                    int32_t outStride) {
  int32_t fullHeight = 0;
#ifdef LDK_LANCZOS_X86
  fullHeight = height & ~15;
  const int32_t fullWidth = width & ~15;
  for (int32_t y0 = 0; y0 < fullHeight; y0 += 16)
    for (int32_t x0 = 0; x0 < fullWidth; x0 += 16)
      TransposeSixteen(in + size_t(y0) * inStride + x0, inStride, out + size_t(x0) * outStride + y0, outStride);
  for (int32_t y = 0; y < fullHeight; ++y)
    for (int32_t x = fullWidth; x < width; ++x)
      out[size_t(x) * outStride + y] = in[size_t(y) * inStride + x];
#endif
  for (int32_t y = fullHeight; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      out[size_t(x) * outStride + y] = in[size_t(y) * inStride + x];
}

TPlane Halve(const TPlane& in) {
  TPlane out((in.Width + 1) / 2, (in.Height + 1) / 2);
  for (int32_t y = 0; y < out.Height; ++y)
    HalveRow(in.Row(2 * y), in.Row(std::min(2 * y + 1, in.Height - 1)), in.Width, out.Width, out.Row(y));
  return out;
}

} // namespace

namespace {

// Sample buffers that planes gave back, for the next planes of about their
// size. The pictures of one page need a few planes of a few MiB; the store
// keeps a few pages' worth.
class TSampleStore {
public:
  static TSampleStore& Instance() {
    // Never destroyed: planes may still be freed while the program ends.
    static TSampleStore* const store = new TSampleStore;
    return *store;
  }

  // A buffer of at least size bytes and its capacity.
  std::pair<uint8_t*, size_t> Take(size_t size) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      // The smallest that fits, if it does not waste more than it holds.
      auto best = FFree.end();
      for (auto it = FFree.begin(); it != FFree.end(); ++it)
        if (it->second >= size && it->second / 2 <= size && (best == FFree.end() || it->second < best->second))
          best = it;
      if (best != FFree.end()) {
        const std::pair<uint8_t*, size_t> found = *best;
        *best = FFree.back();
        FFree.pop_back();
        FBytes -= found.second;
        return found;
      }
    }
    return {new uint8_t[size], size};
  }

  void Give(uint8_t* samples, size_t capacity) {
    if (capacity >= MinKept) {
      std::lock_guard<std::mutex> lock(FLock);
      if (FBytes + capacity <= MaxKept) {
        FFree.emplace_back(samples, capacity);
        FBytes += capacity;
        return;
      }
    }
    delete[] samples;
  }

  void Release() {
    std::vector<std::pair<uint8_t*, size_t>> free;
    {
      std::lock_guard<std::mutex> lock(FLock);
      free.swap(FFree);
      FBytes = 0;
    }
    for (const auto& [samples, capacity] : free)
      delete[] samples;
  }

private:
  // Small buffers come cheaply from the allocator's own free lists.
  static constexpr size_t MinKept = size_t(256) << 10;
  static constexpr size_t MaxKept = size_t(64) << 20;
  std::mutex FLock;
  std::vector<std::pair<uint8_t*, size_t>> FFree;
  size_t FBytes = 0;
};

} // namespace

void TSamplesRelease::operator()(uint8_t* samples) const {
  if (samples != nullptr)
    TSampleStore::Instance().Give(samples, Capacity);
}

void ReleaseSampleBuffers() { TSampleStore::Instance().Release(); }

TPlane::TPlane(int32_t width, int32_t height, int32_t stride)
    : Width(width), Height(height), Stride(stride > 0 ? stride : width) {
  const auto [samples, capacity] = TSampleStore::Instance().Take(size_t(Stride) * size_t(height));
  Samples = std::unique_ptr<uint8_t[], TSamplesRelease>(samples, TSamplesRelease{capacity});
}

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
