/*
 * Makes a plain grey picture in memory and encodes it in the format that the target's extension
 * selects.
 */
#include "pictures/PlaceholderPicture.h"

#include <vips/vips8>

#include <vector>

#include "pictures/PictureFallback.h"
#include "pictures/PictureSize.h"
#include "pictures/VipsEncoding.h"
#include "pictures/VipsRuntime.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

using vips::VImage;

std::string PlaceholderPicture(const std::string& target, int32_t width, int32_t height) {
  // Comes first, so that an impossible size is refused before libvips is involved.
  CheckCanvas(width, height, target);
  EnsureVips();
  VImage canvas;
  try {
    const double grey = PlaceholderGrey;
    // Adding the constant yields floating-point pixels, hence the cast back to 8 bits. Computing
    // inside the try block lets pixel errors get this function's message too.
    canvas = ComputeHere((VImage::black(width, height, VImage::option()->set("bands", 3)) +
                          std::vector<double>{grey, grey, grey})
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
  } catch (const vips::VError& e) {
    throw Exception("Cannot create a placeholder picture for " + Quoted(target) + ": " + VipsMessage(e));
  }
  return EncodeByExtension(canvas, target);
}

} // namespace ldk
