/*
 * Portable row kernels, and the choice of the kernels the program runs. Each version table pairs a
 * kernel with whether this processor can run it, and FastestVersion takes WeighRows and HalveRow
 * from those tables during static initialisation, so static initialisers elsewhere must not call
 * through the two pointers. The scalar kernels also finish or take over the rows that are too
 * short for vectors.
 */
#include "pictures/LanczosKernels.h"

#include <algorithm>
#include <cstddef>

namespace ldk {

namespace {

// Adding half of WeightOne before the shift rounds to nearest. Negative taps can push a sum out of
// range: 255 * 18000 + 0 * -1616 gives 280, clamped to 255.
uint8_t RoundToSample(int32_t sum) {
  return static_cast<uint8_t>(std::clamp((sum + (WeightOne >> 1)) >> WeightBits, 0, 255));
}

void HalveRowPlain(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, uint8_t* out) {
  HalveRowScalar(a, b, inWidth, outWidth, 0, out);
}

} // namespace

std::vector<TKernelVersion<TRowKernel>> RowKernelVersions() {
#if defined(__x86_64__)
  // Needed before __builtin_cpu_supports, because the tables are first built during static
  // initialisation.
  __builtin_cpu_init();
  // SSE2 is part of x86-64.
  return {{"avx512bw", WeighRowsAvx512, __builtin_cpu_supports("avx512bw") != 0},
          {"avx2", WeighRowsAvx2, __builtin_cpu_supports("avx2") != 0},
          {"sse2", WeighRowsSse2, true},
          {"portable", WeighRowsScalar, true}};
#else
  return {{"portable", WeighRowsScalar, true}};
#endif
}

std::vector<TKernelVersion<THalveKernel>> HalveKernelVersions() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return {{"avx2", HalveRowAvx2, __builtin_cpu_supports("avx2") != 0}, {"portable", HalveRowPlain, true}};
#else
  return {{"portable", HalveRowPlain, true}};
#endif
}

void WeighRowsScalar(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width,
                     uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    int32_t sum = 0;
    for (int32_t k = 0; k < count; ++k)
      sum += int32_t(weights[k]) * rows[k][x];
    out[x] = RoundToSample(sum);
  }
}

void HalveRowScalar(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, int32_t from,
                    uint8_t* out) {
  for (int32_t x = from; x < outWidth; ++x) {
    const int32_t x0 = 2 * x;
    // With inWidth 5, output 2 has x0 = 4 and x1 = 4, so nothing past the row is read.
    const int32_t x1 = std::min(x0 + 1, inWidth - 1);
    out[x] = static_cast<uint8_t>((a[x0] + a[x1] + b[x0] + b[x1] + 2) >> 2);
  }
}

void TransposeBlock(const uint8_t* in, int32_t inStride, int32_t width, int32_t height, uint8_t* out,
                    int32_t outStride) {
  int32_t fullHeight = 0;
#if defined(__x86_64__)
  fullHeight = TransposeRowsOfSixteen(in, inStride, width, height, out, outStride);
#endif
  // Rows left over from the 16-row blocks, or all rows where there is no vector version.
  for (int32_t y = fullHeight; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      out[size_t(x) * outStride + y] = in[size_t(y) * inStride + x];
}

const TRowKernel WeighRows = FastestVersion(RowKernelVersions());
const THalveKernel HalveRow = FastestVersion(HalveKernelVersions());

} // namespace ldk
