/*
 * Interleaves one row of separate channel planes into the packed pixels that encoders and canvases
 * take, either as RGB or RGBA or as JPEG's own YCbCr. Each call handles a single row and trusts
 * the caller that the planes hold at least count samples there.
 */
#include "pictures/PicturePlanes.h"

#include "pictures/ColourKernels.h"

namespace ldk {

void ConvertRow(const TPlanes& planes, int32_t y, int32_t count, int bands, uint8_t* out) {
  // Kept per thread to spare an allocation per row. It holds three runs of count bytes: red at 0,
  // green at count, blue at twice count.
  thread_local std::vector<uint8_t> scratch;
  const uint8_t* r;
  const uint8_t* g;
  const uint8_t* b;
  if (planes.Colour == TColour::YCbCr) {
    scratch.resize(size_t(count) * 3);
    uint8_t* rgb = scratch.data();
    YccToRgb(planes.Planes[0].Row(y), planes.Planes[1].Row(y), planes.Planes[2].Row(y), count, rgb, rgb + count,
             rgb + 2 * count);
    r = rgb;
    g = rgb + count;
    b = rgb + 2 * count;
  } else if (planes.Colour == TColour::Grey) {
    // All three pointers share the one plane, so the loops below need no case for grey.
    r = g = b = planes.Planes[0].Row(y);
  } else {
    r = planes.Planes[0].Row(y);
    g = planes.Planes[1].Row(y);
    b = planes.Planes[2].Row(y);
  }
  if (bands == 3) {
    for (int32_t i = 0; i < count; ++i) {
      out[3 * i] = r[i];
      out[3 * i + 1] = g[i];
      out[3 * i + 2] = b[i];
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      out[4 * i] = r[i];
      out[4 * i + 1] = g[i];
      out[4 * i + 2] = b[i];
      out[4 * i + 3] = 255;
    }
  }
}

void YccRow(const TPlanes& planes, int32_t y, int32_t count, uint8_t* out) {
  const uint8_t* luma = planes.Planes[0].Row(y);
  if (planes.Colour == TColour::Grey) {
    for (int32_t i = 0; i < count; ++i) {
      out[3 * i] = luma[i];
      // 128 is the zero point of both chroma channels, that is, no colour.
      out[3 * i + 1] = 128;
      out[3 * i + 2] = 128;
    }
    return;
  }
  const uint8_t* blue = planes.Planes[1].Row(y);
  const uint8_t* red = planes.Planes[2].Row(y);
  for (int32_t i = 0; i < count; ++i) {
    out[3 * i] = luma[i];
    out[3 * i + 1] = blue[i];
    out[3 * i + 2] = red[i];
  }
}

} // namespace ldk
