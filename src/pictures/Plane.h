#pragma once
// One channel of a picture as 8-bit samples, and the store of sample
// buffers that planes give back for the next planes of about their size.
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

} // namespace ldk
