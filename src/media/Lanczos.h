#pragma once
// Lanczos-3 resampling of 8-bit picture planes, one channel at a time: the
// fast core of the page pictures. Separable, with 14-bit fixed-point weights
// whose sum is exact (no brightness drift at large reductions), vectorised
// where the processor allows. Samples beyond the edges repeat the edge.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ldk {

// Hands a plane's samples back to the store of free sample buffers.
struct TSamplesRelease {
  std::size_t Capacity = 0;
  void operator()(uint8_t* samples) const;
};

// One channel of a picture: Width x Height samples, rows Stride bytes apart.
struct TPlane {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
  // Left uninitialised: every sample is written before it is read. Taken
  // from the store of buffers that earlier planes gave back, when one fits.
  std::unique_ptr<uint8_t[], TSamplesRelease> Samples;

  TPlane() = default;
  // Room for width x height samples; a stride of 0 packs the rows.
  TPlane(int32_t width, int32_t height, int32_t stride = 0);

  uint8_t* Data() { return Samples.get(); }
  uint8_t* Row(int32_t y) { return Samples.get() + std::size_t(y) * std::size_t(Stride); }
  const uint8_t* Row(int32_t y) const { return Samples.get() + std::size_t(y) * std::size_t(Stride); }
};

// Frees the sample buffers that planes gave back. Planes keep them for the
// next planes (fresh memory costs a page fault for every 4 KiB written to
// it the first time), up to a bound; this hands them to the system, at the
// end of a run of pictures.
void ReleaseSampleBuffers();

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
