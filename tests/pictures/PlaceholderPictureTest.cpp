// The placeholder of a page picture that cannot be decoded: the size asked
// for, the page view's missing-page grey all over, encoded by the target's
// extension, and the errors of the page pictures for what they refuse.
#include "pictures/PlaceholderPicture.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <string>

using namespace ldk;
using ldk::test::MessageOf;
using vips::VImage;

namespace {

TEST(PlaceholderPicture, IsThePageViewsMissingPageGreyInEveryFormat) {
  struct TCase {
    const char* Target;
    int32_t Width, Height;
    const char* Loader; // that libvips reads it back with
    double Tolerance;   // JPEG's rounding
  };
  const TCase cases[] = {
      {"files/res/mobile/page0001_i1.jpg", 800, 533, "jpegload_buffer", 1},
      {"thumb_0001.JPEG", 133, 200, "jpegload_buffer", 1},
      {"files/res/thumbnails/thumb_0.png", 113, 160, "pngload_buffer", 0},
      {"p.gif", 1, 1, "gifload_buffer", 0},
      {"p.tif", 7, 3, "tiffload_buffer", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    const std::string bytes = PlaceholderPicture(c.Target, c.Width, c.Height);
    const VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
    EXPECT_EQ(image.get_string("vips-loader"), std::string(c.Loader));
    EXPECT_EQ(image.width(), c.Width);
    EXPECT_EQ(image.height(), c.Height);
    // Opaque everywhere.
    EXPECT_FALSE(image.has_alpha() && image.extract_band(image.bands() - 1).min() < 255);
    const VImage colour = image.extract_band(0, VImage::option()->set("n", std::min(image.bands(), 3)));
    EXPECT_NEAR(colour.min(), 0xf4, c.Tolerance);
    EXPECT_NEAR(colour.max(), 0xf4, c.Tolerance);
  }
}

TEST(PlaceholderPicture, RefusesWhatThePagePicturesRefuse) {
  EXPECT_EQ(MessageOf([] { PlaceholderPicture("p.png", 0, 5); }),
            "Cannot create a picture of 0 x 5 pixels for \"p.png\"");
  EXPECT_EQ(MessageOf([] { PlaceholderPicture("p.png", 70000, 1); }),
            "Cannot create a picture of 70000 x 1 pixels for \"p.png\"");
  EXPECT_EQ(MessageOf([] { PlaceholderPicture("thumb_0001.xyz", 20, 20); }),
            "Cannot save picture \"thumb_0001.xyz\": no encoder for the extension \".xyz\"");
}

} // namespace
