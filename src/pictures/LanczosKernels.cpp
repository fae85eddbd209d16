#include "pictures/LanczosKernels.h"

#include <algorithm>
#include <cstddef>

namespace ldk {

namespace {

uint8_t RoundToSample(int32_t sum) {
  return static_cast<uint8_t>(std::clamp((sum + (WeightOne >> 1)) >> WeightBits, 0, 255));
}

void HalveRowPlain(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, uint8_t* out) {
  HalveRowScalar(a, b, inWidth, outWidth, 0, out);
}

TRowKernel PickRowKernel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw"))
    return WeighRowsAvx512;
  return __builtin_cpu_supports("avx2") ? WeighRowsAvx2 : WeighRowsSse2;
#else
  return WeighRowsScalar;
#endif
}

THalveKernel PickHalveKernel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? HalveRowAvx2 : HalveRowPlain;
#else
  return HalveRowPlain;
#endif
}

} // namespace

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
  for (int32_t y = fullHeight; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      out[size_t(x) * outStride + y] = in[size_t(y) * inStride + x];
}

const TRowKernel WeighRows = PickRowKernel();
const THalveKernel HalveRow = PickHalveKernel();

} // namespace ldk
