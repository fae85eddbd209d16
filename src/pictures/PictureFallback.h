#pragma once
// The libvips side of the page pictures: what the planes do not take.
// Pictures with alpha are resampled by libvips as a whole; other formats,
// and JPEGs the fast decoder refuses or warns about, are decoded by libvips
// into planes; canvases for the targets the pictures' own encoders do not
// write are filled here. Everything is computed on the calling thread, so
// library warnings are logged on it.
#include <cstdint>

#include <vips/vips8>

#include "pictures/PicturePlanes.h"

namespace ldk {

// The image computed into memory here, on the calling thread, top to
// bottom: a sequential loader is read in order, and its warnings are logged
// from this thread, not from a worker of the library.
vips::VImage ComputeHere(const vips::VImage& in);

// Any picture as 8-bit sRGB plus, when it has one, an alpha band; the same
// conversions as GDIUtils makes.
vips::VImage ToSrgb(vips::VImage in);

// An opaque 8-bit sRGB picture (three bands) decoded here in strips,
// straight into RGB planes for the fast resampler.
TLevel RgbPlanes(const vips::VImage& picture);

// libvips resampling of an RGBA picture, weighted by alpha (premultiplied),
// to exactly width x height.
vips::VImage ScaledRgba(const vips::VImage& rgba, int32_t width, int32_t height);

// A fully transparent RGBA canvas.
vips::VImage TransparentCanvas(int32_t width, int32_t height);

// A new 8-bit sRGB picture of width x height with bands bands, its rows
// filled in place by fill(y, row), carrying the metadata of the source
// picture (colour profile, resolution, EXIF), as the canvases of GDIUtils do.
template <typename TFill>
vips::VImage NewCanvas(const vips::VImage& source, int32_t width, int32_t height, int bands, TFill fill) {
  vips::VImage canvas(vips_image_new_memory());
  VipsImage* out = canvas.get_image();
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source.get_image(), nullptr) != 0)
    throw vips::VError();
  vips_image_init_fields(out, width, height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB,
                         source.xres(), source.yres());
  if (vips_image_write_prepare(out) != 0)
    throw vips::VError();
  for (int32_t y = 0; y < height; ++y)
    fill(y, VIPS_IMAGE_ADDR(out, 0, y));
  return canvas;
}

} // namespace ldk
