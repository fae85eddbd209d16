#pragma once
// Row kernels of the page pictures' colours: JFIF's YCbCr to RGB, and
// interleaved RGB split into three planes. Each is chosen once for the
// processor from its versions; the vector versions (ColourKernelsX86.cpp) give the bytes of
// the portable ones (ColourKernels.cpp).
#include "pictures/KernelVersions.h"

#include <cstdint>

namespace ldk {

// count pixels of three planes (luma, blue and red difference) into three
// planes of red, green and blue.
using TYccKernel = void (*)(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, int32_t count, uint8_t* r,
                            uint8_t* g, uint8_t* b);
// count interleaved RGB pixels into three planes.
using TSplitKernel = void (*)(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g, uint8_t* b);

// The fastest of the versions below that the processor runs.
extern const TYccKernel YccToRgb;
extern const TSplitKernel SplitRgb;

// Every version of each, fastest first, the portable one last.
std::vector<TKernelVersion<TYccKernel>> YccKernelVersions();
std::vector<TKernelVersion<TSplitKernel>> SplitKernelVersions();

// The portable versions; the vector ones finish their rows with them.
void YccToRgbScalar(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, int32_t count, uint8_t* r,
                    uint8_t* g, uint8_t* b);
void SplitRgbScalar(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g, uint8_t* b);

#if defined(__x86_64__)
void YccToRgbAvx2(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, int32_t count, uint8_t* r,
                  uint8_t* g, uint8_t* b);
void SplitRgbSsse3(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g, uint8_t* b);
#endif

} // namespace ldk
