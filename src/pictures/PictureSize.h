#pragma once
// Sizes of pictures: the fit into a box, and the limits that keep a damaged
// or hostile picture from taking all memory. Both picture pipelines (the
// page pictures and the reference one of GDIUtils) size by these.
#include <cstdint>
#include <string>

namespace ldk {

constexpr int64_t MaxPicturePixels = int64_t(1) << 28;
constexpr int32_t MaxCanvasSide = 65535;

struct TImageSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TImageSize&) const = default;
};

// Largest size with the source's aspect ratio that fits the box; a source
// smaller than the box is enlarged to touch it. Rounding: halves to even.
TImageSize FitSize(int32_t srcWidth, int32_t srcHeight, int32_t boxWidth, int32_t boxHeight);

// Raises "Cannot create a picture of W x H pixels for "target"" for a
// canvas with an empty side or beyond the limits.
void CheckCanvas(int32_t width, int32_t height, const std::string& target);

// size, after raising "Cannot load picture "name": W x H pixels is too
// large" for a picture beyond the pixel limit.
TImageSize CheckedPictureSize(TImageSize size, const std::string& name);

} // namespace ldk
