#pragma once
// A page picture held as planes, one per channel (JPEG's Y, Cb and Cr as
// the decoder gives them, grey, or RGB), and their rows as the interleaved
// pixels that encoders and libvips canvases take.
#include <cstdint>
#include <vector>

#include "pictures/Lanczos.h"

namespace ldk {

// The colour model of a set of planes.
enum class TColour {
  Grey,  // one plane
  YCbCr, // JPEG's full-range Y, Cb, Cr
  Rgb,
};

// Planes of one size: the whole picture, or a window of it.
struct TPlanes {
  TColour Colour = TColour::Rgb;
  std::vector<TPlane> Planes;
};

// The whole picture at one size: its planes and, for each, the picture's
// extent in that plane's samples (smaller than the plane for subsampled
// chroma).
struct TLevel {
  int32_t Width = 0;
  int32_t Height = 0;
  TPlanes Planes;
  std::vector<double> ExtentWidth;
  std::vector<double> ExtentHeight;
};

// Row y of planes (count pixels) as interleaved RGB (3 bands) or RGBA (4,
// opaque).
void ConvertRow(const TPlanes& planes, int32_t y, int32_t count, int bands, uint8_t* out);

// Row y of planes that are YCbCr or grey as JPEG's YCbCr, three bytes a
// pixel.
void YccRow(const TPlanes& planes, int32_t y, int32_t count, uint8_t* out);

} // namespace ldk
