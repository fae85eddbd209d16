#pragma once
// The row kernels of the Lanczos resampler: weighing rows with 14-bit
// fixed-point taps, halving a plane by 2 x 2 means, and transposing blocks
// of samples. Each is chosen once for the processor from its versions; the
// vector versions (LanczosKernelsX86.cpp) give the bytes of the portable
// ones (LanczosKernels.cpp).
#include "pictures/KernelVersions.h"

#include <cstdint>

namespace ldk {

constexpr int WeightBits = 14;
constexpr int32_t WeightOne = 1 << WeightBits;

// out[x] = the weighted sum over the taps of rows[k][x], for x < width;
// count is even.
using TRowKernel = void (*)(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width,
                            uint8_t* out);
// One row of a plane halved in both directions: each output sample is the
// rounded mean of a 2 x 2 block of rows a and b (the last column of an odd
// width pairs with itself).
using THalveKernel = void (*)(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, uint8_t* out);

// The fastest versions that the processor runs.
extern const TRowKernel WeighRows;
extern const THalveKernel HalveRow;

// Every version of each, fastest first, the portable one last.
std::vector<TKernelVersion<TRowKernel>> RowKernelVersions();
std::vector<TKernelVersion<THalveKernel>> HalveKernelVersions();

// width x height bytes at in turned into height x width bytes at out.
void TransposeBlock(const uint8_t* in, int32_t inStride, int32_t width, int32_t height, uint8_t* out,
                    int32_t outStride);

// The portable versions; the vector ones finish their rows with them.
void WeighRowsScalar(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width,
                     uint8_t* out);
// HalveRow from output sample from on.
void HalveRowScalar(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, int32_t from,
                    uint8_t* out);

#if defined(__x86_64__)
void WeighRowsSse2(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width, uint8_t* out);
void WeighRowsAvx2(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width, uint8_t* out);
void WeighRowsAvx512(const uint8_t* const* rows, const int16_t* weights, int32_t count, int32_t width,
                     uint8_t* out);
void HalveRowAvx2(const uint8_t* a, const uint8_t* b, int32_t inWidth, int32_t outWidth, uint8_t* out);
// TransposeBlock for the rows that fill whole 16 x 16 blocks (SSE2, which
// every x86-64 has); returns how many rows that is.
int32_t TransposeRowsOfSixteen(const uint8_t* in, int32_t inStride, int32_t width, int32_t height, uint8_t* out,
                               int32_t outStride);
#endif

} // namespace ldk
