/*
 * Makes solid-colour test pictures in memory with libvips and returns them as encoded bytes,
 * starting the library on first use.
 */
#include "support/TestPictures.h"

#include <gtest/gtest.h>

namespace ldk::test {

std::string EncodePicture(const vips::VImage& image, const std::string& suffix) {
  void* buffer = nullptr;
  size_t size = 0;
  image.write_to_buffer(suffix.c_str(), &buffer, &size);
  std::string bytes(static_cast<const char*>(buffer), size);
  // The bytes have been copied by now; libvips allocates the buffer with GLib, so g_free must
  // release it.
  g_free(buffer);
  return bytes;
}

std::string FlatPicture(int width, int height, const std::string& suffix, const std::vector<double>& colour) {
  static const bool started = VIPS_INIT("leafdeck-test") == 0;
  EXPECT_TRUE(started);
  using vips::VImage;
  // Adding the colour to the black image gives float bands, hence the cast back to 8 bits.
  const VImage image = (VImage::black(width, height, VImage::option()->set("bands", 3)) + colour)
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  return EncodePicture(image, suffix);
}

} // namespace ldk::test
