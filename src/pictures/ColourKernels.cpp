/*
 * Converts YCbCr rows and splits interleaved RGB rows one pixel at a time, and picks the kernels
 * that callers reach through two constant function pointers. Each version list pairs a kernel with
 * the result of a processor check and ends with the portable one, marked as running, so the choice
 * finds a match. The pointers are set during static initialisation, so another file's static
 * initialisers must not rely on them.
 */
#include "pictures/ColourKernels.h"

#include <algorithm>

namespace ldk {

namespace {

uint8_t ClampSample(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

} // namespace

std::vector<TKernelVersion<TYccKernel>> YccKernelVersions() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return {{"avx2", YccToRgbAvx2, __builtin_cpu_supports("avx2") != 0}, {"portable", YccToRgbScalar, true}};
#else
  return {{"portable", YccToRgbScalar, true}};
#endif
}

std::vector<TKernelVersion<TSplitKernel>> SplitKernelVersions() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return {{"ssse3", SplitRgbSsse3, __builtin_cpu_supports("ssse3") != 0}, {"portable", SplitRgbScalar, true}};
#else
  return {{"portable", SplitRgbScalar, true}};
#endif
}

// JFIF's YCbCr to RGB: R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr,
// B = Y + 1.772 Cb, with Cb and Cr centred on 128.
void YccToRgbScalar(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, int32_t count, uint8_t* r,
                    uint8_t* g, uint8_t* b) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t l = luma[i];
    const int32_t cb = blue[i] - 128;
    const int32_t cr = red[i] - 128;
    // 13173 / 32768 is 0.402; the whole 1 is the separate cr. With cr = 127 the product rounds to
    // 51, so red gains 178.
    r[i] = ClampSample(l + cr + ((13173 * cr + 16384) >> 15));
    g[i] = ClampSample(l + ((-11277 * cb + 16384) >> 15) + ((-23401 * cr + 16384) >> 15));
    b[i] = ClampSample(l + cb + ((25297 * cb + 16384) >> 15));
  }
}

void SplitRgbScalar(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g, uint8_t* b) {
  for (int32_t i = 0; i < count; ++i) {
    r[i] = rgb[3 * i];
    g[i] = rgb[3 * i + 1];
    b[i] = rgb[3 * i + 2];
  }
}

const TYccKernel YccToRgb = FastestVersion(YccKernelVersions());
const TSplitKernel SplitRgb = FastestVersion(SplitKernelVersions());

} // namespace ldk
