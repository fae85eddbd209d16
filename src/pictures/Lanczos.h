#pragma once
// Lanczos-3 resampling of 8-bit picture planes, one channel at a time: the
// fast core of the page pictures. Separable, with 14-bit fixed-point weights
// whose sum is exact (no brightness drift at large reductions), vectorised
// where the processor allows (LanczosKernels.h). Samples beyond the edges
// repeat the edge.
#include <cstdint>

#include "pictures/Plane.h"

namespace ldk {

// A rectangle of an output picture.
struct TWindow {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The part window of source scaled to outWidth x outHeight. extentWidth and
// extentHeight are the picture's extent in source samples: the plane's size,
// except for a subsampled plane (the chroma plane of a picture 1601 pixels
// wide covers 800.5 samples) or one with padding rows. Output pixel x maps
// to source position (x + 0.5) * extentWidth / outWidth - 0.5, so planes of
// different subsampling stay aligned. The window must lie inside the output.
TPlane LanczosResample(const TPlane& source, double extentWidth, double extentHeight, int32_t outWidth,
                       int32_t outHeight, const TWindow& window);
// The whole of source scaled to outWidth x outHeight.
TPlane LanczosResample(const TPlane& source, int32_t outWidth, int32_t outHeight);

} // namespace ldk
