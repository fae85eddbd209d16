/*
 * Makes a page's picture into a JPEG of exactly the book's page size. A picture is first reduced
 * to opaque 8-bit sRGB, then embedded in a page of the background colour where it leaves a gap,
 * then encoded; a blank page is encoded from generated white rows. The two picture routes start
 * libvips before using it and turn its errors into Exception with the picture's name in front.
 */
#include "bookimport/PageCanvas.h"

#include "pictures/PictureEncoders.h"
#include "pictures/VipsRuntime.h"
#include "text/Errors.h"

#include <vips/vips8>

#include <vector>

namespace ldk {

namespace {

// Red comes first: 0xFF8000 gives 255, 128, 0.
std::vector<double> Rgb(uint32_t colour) {
  return {double((colour >> 16) & 0xff), double((colour >> 8) & 0xff), double(colour & 0xff)};
}

// Three 8-bit sRGB bands, transparency laid on background.
vips::VImage Opaque(vips::VImage image, uint32_t background) {
  if (image.has_alpha()) image = image.flatten(vips::VImage::option()->set("background", Rgb(background)));
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.bands() != 3)
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  // Colour conversion carries extra bands through, and the background OnPage fills with has just
  // three values.
  if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  return image.cast(VIPS_FORMAT_UCHAR);
}

std::string Jpeg(const vips::VImage& image, int32_t quality) {
  // libvips works lazily, so a damaged picture may fail only here, while the pixels are pulled
  // through; callers therefore encode inside their try.
  VipsBlob* blob = image.jpegsave_buffer(vips::VImage::option()->set("Q", quality)->set("strip", true));
  size_t length = 0;
  // The bytes are copied out before the unref gives up the blob that holds them.
  const void* data = vips_blob_get(blob, &length);
  std::string bytes(static_cast<const char*>(data), length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

vips::VImage OnPage(const vips::VImage& image, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint32_t background) {
  // A negative x or y cuts the picture on that side.
  return image.embed(x, y, width, height,
                     vips::VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", Rgb(background)));
}

} // namespace

std::string PictureOnPage(const std::string& jpeg, const TPagePlace& place, uint32_t background, int32_t quality,
                          const std::string& what) {
  EnsureVips();
  try {
    // libvips reads from jpeg's own memory without copying it, so encoding has to end before jpeg
    // goes away.
    const vips::VImage picture = Opaque(vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), ""), background);
    return Jpeg(OnPage(picture, place.X, place.Y, place.PageWidth, place.PageHeight, background), quality);
  } catch (const vips::VError& e) {
    throw Exception(what + ": " + VipsMessage(e));
  }
}

std::string FittedPicture(const std::string& file, int32_t pageWidth, int32_t pageHeight, uint32_t background,
                          int32_t quality) {
  EnsureVips();
  try {
    // thumbnail shrinks a large file as it loads it and turns it upright.
    vips::VImage picture = Opaque(
        vips::VImage::thumbnail(file.c_str(), pageWidth, vips::VImage::option()->set("height", pageHeight)),
        background);
    // A 4000 x 3000 picture on a 1237 x 1600 page comes out 1237 x 928, so x is 0 and y is 336.
    const int32_t x = (pageWidth - picture.width()) / 2, y = (pageHeight - picture.height()) / 2;
    // The offsets alone do not show an exact fit: a picture one pixel too narrow also gives x = 0.
    if (x != 0 || y != 0 || picture.width() != pageWidth || picture.height() != pageHeight)
      picture = OnPage(picture, x, y, pageWidth, pageHeight, background);
    return Jpeg(picture, quality);
  } catch (const vips::VError& e) {
    throw Exception(file + ": " + VipsMessage(e));
  }
}

std::string BlankPage(int32_t width, int32_t height, int32_t quality) {
  return EncodeJpeg(
      width, height, TJpegRows::Rgb, [width](int32_t, uint8_t* row) { std::fill(row, row + 3 * size_t(width), 0xff); },
      {}, "blank page", quality);
}

} // namespace ldk
