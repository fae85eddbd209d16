/*
 * Wraps the libvips operations that page pictures need: conversion to 8-bit sRGB, scaling with
 * alpha, empty canvases and reading pixels into memory or planes. Most libvips calls here only
 * describe work, and the pixels are computed when a region is prepared. The two functions that do
 * so walk the picture from top to bottom in strips. Failures there leave as vips::VError.
 */
#include "pictures/PictureFallback.h"

#include <algorithm>

#include "pictures/ColourKernels.h"
#include "pictures/VipsRuntime.h"

namespace ldk {

using vips::VImage;

namespace {

// Owns one reference to a region and gives it up on every way out, exceptions included.
struct TRegion {
  VipsRegion* Region;
  explicit TRegion(VipsImage* image) : Region(vips_region_new(image)) {}
  ~TRegion() { g_object_unref(Region); }
  TRegion(const TRegion&) = delete;
  TRegion& operator=(const TRegion&) = delete;
};

constexpr int Strip = 64;

} // namespace

VImage ComputeHere(const VImage& in) {
  VipsImage* image = in.get_image();
  VImage out(vips_image_new_memory());
  // Takes over size, format and metadata from the input; the lines written below rely on that
  // layout.
  if (vips_image_pipelinev(out.get_image(), VIPS_DEMAND_STYLE_THINSTRIP, image, nullptr) != 0)
    throw vips::VError();
  TRegion region(image);
  for (int top = 0; top < image->Ysize; top += Strip) {
    // The last strip is cut to the picture: a height of 150 is read as 64, 64 and 22 rows.
    VipsRect rect{0, top, image->Xsize, std::min(Strip, image->Ysize - top)};
    if (vips_region_prepare(region.Region, &rect) != 0)
      throw vips::VError();
    for (int y = rect.top; y < rect.top + rect.height; ++y)
      if (vips_image_write_line(out.get_image(), y, VIPS_REGION_ADDR(region.Region, 0, y)) != 0)
        throw vips::VError();
  }
  return out;
}

VImage ToSrgb(VImage in) {
  // The guess is passed on as source_space, so the conversion does not depend on a header tag that
  // disagrees with bands or format.
  VipsInterpretation space = vips_image_guess_interpretation(in.get_image());
  if ((space != VIPS_INTERPRETATION_sRGB || in.format() != VIPS_FORMAT_UCHAR) &&
      vips_colourspace_issupported(in.get_image()))
    in = in.colourspace(VIPS_INTERPRETATION_sRGB, VImage::option()->set("source_space", space));
  if (in.format() != VIPS_FORMAT_UCHAR)
    in = in.cast(VIPS_FORMAT_UCHAR);
  // Bands after the fourth are dropped.
  if (in.bands() >= 4)
    return in.extract_band(0, VImage::option()->set("n", 4));
  if (in.bands() == 3)
    return in;
  // One or two bands remain here: grey is repeated for red, green and blue, and a second band is
  // taken as alpha.
  VImage grey = in.extract_band(0);
  VImage rgb = grey.bandjoin(grey).bandjoin(grey);
  return in.bands() == 2 ? rgb.bandjoin(in.extract_band(1)) : rgb;
}

// The picture must already have three 8-bit bands, since its rows are read as packed RGB bytes.
TLevel RgbPlanes(const VImage& picture) {
  const int32_t width = picture.width();
  const int32_t height = picture.height();
  TLevel decoded;
  decoded.Width = width;
  decoded.Height = height;
  decoded.Planes.Colour = TColour::Rgb;
  for (int band = 0; band < 3; ++band)
    decoded.Planes.Planes.emplace_back(width, height);
  TRegion region(picture.get_image());
  for (int top = 0; top < height; top += Strip) {
    VipsRect rect{0, top, width, std::min(Strip, height - top)};
    if (vips_region_prepare(region.Region, &rect) != 0)
      throw vips::VError();
    for (int y = rect.top; y < rect.top + rect.height; ++y)
      SplitRgb(reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region.Region, 0, y)), width,
               decoded.Planes.Planes[0].Row(y), decoded.Planes.Planes[1].Row(y), decoded.Planes.Planes[2].Row(y));
  }
  // No plane is subsampled, so each extent equals the full size.
  decoded.ExtentWidth.assign(3, width);
  decoded.ExtentHeight.assign(3, height);
  return decoded;
}

VImage ScaledRgba(const VImage& rgba, int32_t width, int32_t height) {
  // Weighting by alpha keeps the colour of transparent pixels from bleeding into their neighbours.
  VImage in = rgba.premultiply();
  // The stronger of the two reductions decides: 4000 x 3000 to 400 x 200 gives 15, not 10. A gap
  // of 0 makes libvips use the kernel alone, without a coarse shrink first.
  const double factor = std::max(double(in.width()) / width, double(in.height()) / height);
  auto options = VImage::option()
                     ->set("vscale", double(height) / in.height())
                     ->set("kernel", VIPS_KERNEL_LANCZOS3)
                     ->set("gap", factor <= MaxFullKernelFactor ? 0.0 : MaxFullKernelFactor / 2);
  VImage out = in.resize(double(width) / in.width(), options);
  // The resize rounds its own output size; this forces the exact one, repeating the edge pixels
  // where a row or column is short.
  if (out.width() != width || out.height() != height)
    out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return out.unpremultiply().cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage TransparentCanvas(int32_t width, int32_t height) {
  return VImage::black(width, height, VImage::option()->set("bands", 4))
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace ldk
