// The page pictures' own JPEG and PNG writers: pictures that libvips reads
// back as written, JPEGs made as libvips makes them by default, the source's
// metadata carried into both formats, and their errors.
#include "pictures/PictureEncoders.h"

#include "text/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace ldk;
using ldk::test::MessageOf;
using vips::VImage;

namespace {

void StartVips() {
  static const bool started = VIPS_INIT("leafdeck-test") == 0;
  ASSERT_TRUE(started);
}

// Gradients, a hard edge, stripes and (with four bands) graded alpha.
VImage Scene(int width, int height, int bands) {
  VImage xy = VImage::xyz(width, height);
  VImage x = xy.extract_band(0), y = xy.extract_band(1);
  VImage image = (x * (200.0 / width) + 30)
                     .bandjoin((y * (9.4 / height)).sin() * 80 + 120)
                     .bandjoin(((x + y) > (width + height) / 2.0).ifthenelse(220, 40) + (x % 6 < 3).ifthenelse(15, 0));
  if (bands == 4) image = image.bandjoin(x * (255.0 / width));
  return image.cast(VIPS_FORMAT_UCHAR).copy_memory();
}

// Rows straight from a picture in memory.
TRowSource RowsOf(const VImage& image) {
  return [image](int32_t y, uint8_t* row) {
    const size_t bytes = size_t(image.width()) * size_t(image.bands());
    std::memcpy(row, static_cast<const uint8_t*>(image.data()) + size_t(y) * bytes, bytes);
  };
}

// JPEG's full-range YCbCr of an RGB picture, rounded as libjpeg rounds it.
VImage Ycc(const VImage& rgb) {
  const VImage f = rgb.cast(VIPS_FORMAT_FLOAT);
  const VImage r = f.extract_band(0), g = f.extract_band(1), b = f.extract_band(2);
  const VImage y = r * 0.299 + g * 0.587 + b * 0.114;
  const VImage cb = r * -0.168736 + g * -0.331264 + b * 0.5 + 128;
  const VImage cr = r * 0.5 + g * -0.418688 + b * -0.081312 + 128;
  return y.bandjoin(cb).bandjoin(cr).round(VIPS_OPERATION_ROUND_RINT).cast(VIPS_FORMAT_UCHAR).copy_memory();
}

// The JPEG that libvips writes with its default settings.
std::string LibvipsJpeg(const VImage& image) {
  VipsBlob* blob = image.jpegsave_buffer();
  size_t size = 0;
  const void* data = vips_blob_get(blob, &size);
  std::string bytes(static_cast<const char*>(data), size);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

VImage Decode(const std::string& bytes) {
  return VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
}

double MaxDifference(const VImage& a, const VImage& b) {
  return (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT)).abs().max();
}

double Psnr(const VImage& a, const VImage& b) {
  const VImage d = a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT);
  const double mse = (d * d).avg();
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string BlobOf(const VImage& image, const char* name) {
  if (vips_image_get_typeof(image.get_image(), name) == 0) return {};
  size_t length = 0;
  const void* data = image.get_blob(name, &length);
  return std::string(static_cast<const char*>(data), length);
}

class PictureEncodersTest : public ::testing::Test {
protected:
  void SetUp() override { StartVips(); }
};

TEST_F(PictureEncodersTest, JpegIsWhatLibvipsWritesByDefault) {
  // Odd sizes: partial blocks and chroma samples at the edges.
  const VImage rgb = Scene(101, 67, 3);
  const VImage theirs = Decode(LibvipsJpeg(rgb));
  const VImage ours = Decode(EncodeJpeg(101, 67, TJpegRows::Rgb, RowsOf(rgb), {}, "test"));
  ASSERT_EQ(ours.width(), 101);
  ASSERT_EQ(ours.height(), 67);
  ASSERT_EQ(ours.bands(), 3);
  // Same quality, subsampling and transform: the same pixels.
  EXPECT_EQ(MaxDifference(ours, theirs), 0);
  EXPECT_GT(Psnr(ours, rgb), 30);

  // YCbCr rows skip the colour conversion but give the same picture, up to
  // rounding that quantisation carries a little further.
  const VImage fromYcc = Decode(EncodeJpeg(101, 67, TJpegRows::YCbCr, RowsOf(Ycc(rgb)), {}, "test"));
  EXPECT_GT(Psnr(fromYcc, ours), 45);
  EXPECT_LE(MaxDifference(fromYcc, ours), 6);
}

TEST_F(PictureEncodersTest, JpegQualityIsTheOneAsked) {
  const VImage rgb = Scene(101, 67, 3);
  const auto jpeg = [&](int quality) { return EncodeJpeg(101, 67, TJpegRows::Rgb, RowsOf(rgb), {}, "test", quality); };
  EXPECT_EQ(EncodeJpeg(101, 67, TJpegRows::Rgb, RowsOf(rgb), {}, "test"), jpeg(75)) << "75 unless asked";
  const std::string low = jpeg(30), high = jpeg(95);
  EXPECT_LT(low.size(), jpeg(75).size());
  EXPECT_GT(high.size(), jpeg(75).size());
  EXPECT_GT(Psnr(Decode(high), rgb), Psnr(Decode(low), rgb) + 3);
  // Out of range, the nearest quality there is.
  EXPECT_EQ(jpeg(0), jpeg(1));
  EXPECT_EQ(jpeg(250), jpeg(100));
}

TEST_F(PictureEncodersTest, PngKeepsEveryPixelAndAlpha) {
  for (int bands : {3, 4}) {
    SCOPED_TRACE(bands);
    const VImage source = Scene(97, 53, bands);
    const VImage ours = Decode(EncodePng(97, 53, bands, RowsOf(source), {}, "test"));
    ASSERT_EQ(ours.width(), 97);
    ASSERT_EQ(ours.height(), 53);
    ASSERT_EQ(ours.bands(), bands);
    EXPECT_EQ(MaxDifference(ours, source), 0);
  }
}

TEST_F(PictureEncodersTest, CarriesTheSourcesMetadata) {
  VipsBlob* srgb = VImage::profile_load("srgb");
  size_t profileLength = 0;
  const void* profileData = vips_blob_get(srgb, &profileLength);
  const std::string profile(static_cast<const char*>(profileData), profileLength);
  vips_area_unref(VIPS_AREA(srgb));
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";

  // A source as a loader leaves it: EXIF read from a file that has it.
  VImage made = Scene(40, 30, 3).copy(VImage::option()->set("xres", 11.811)->set("yres", 5.905));
  made.set("exif-ifd0-Artist", "Leafdeck");
  const VImage source = Decode(LibvipsJpeg(made));
  TPictureMetadata metadata = MetadataOf(source);
  ASSERT_FALSE(metadata.Exif.empty());
  metadata.Icc = profile;
  metadata.Xmp = xmp;

  struct TCase {
    const char* Format;
    bool Inches;
    double Tolerance; // pixels per mm: written as whole dots per inch or centimetre, or pixels per metre
  };
  for (const TCase& c : {TCase{"jpeg", true, 0.5 / 25.4}, TCase{"jpeg", false, 0.05}, TCase{"png", true, 0.0005}}) {
    SCOPED_TRACE(std::string(c.Format) + (c.Inches ? " per inch" : " per cm"));
    metadata.Inches = c.Inches;
    // Without the EXIF block the resolution comes from the format's own field.
    TPictureMetadata plain = metadata;
    plain.Exif.clear();
    for (const TPictureMetadata* m : {&metadata, &plain}) {
      const VImage ours = Decode(std::string(c.Format) == "png"
                                     ? EncodePng(40, 30, 3, RowsOf(Scene(40, 30, 3)), *m, "test")
                                     : EncodeJpeg(40, 30, TJpegRows::Rgb, RowsOf(Scene(40, 30, 3)), *m, "test"));
      EXPECT_NEAR(ours.xres(), 11.811, m->Exif.empty() ? c.Tolerance : 0.001);
      EXPECT_NEAR(ours.yres(), 5.905, m->Exif.empty() ? c.Tolerance : 0.001);
      EXPECT_EQ(BlobOf(ours, VIPS_META_ICC_NAME), profile);
      EXPECT_EQ(BlobOf(ours, VIPS_META_XMP_NAME), xmp);
      if (!m->Exif.empty()) {
        const char* artist = nullptr;
        ASSERT_EQ(vips_image_get_string(ours.get_image(), "exif-ifd0-Artist", &artist), 0);
        EXPECT_NE(std::string(artist).find("Leafdeck"), std::string::npos);
      }
    }
  }
}

TEST_F(PictureEncodersTest, RaisesWithTheCallersContext) {
  const TRowSource grey = [](int32_t, uint8_t* row) { row[0] = 128; };
  EXPECT_EQ(MessageOf([&] { EncodeJpeg(0, 5, TJpegRows::Rgb, grey, {}, "Cannot save picture \"a.jpg\""); }),
            "Cannot save picture \"a.jpg\": a picture of 0 x 5 pixels");
  EXPECT_EQ(MessageOf([&] { EncodePng(5, 5, 2, grey, {}, "Cannot save picture \"a.png\""); }),
            "Cannot save picture \"a.png\": a picture of 5 x 5 pixels and 2 bands");
  // Too large for one piece: refused before a row is made.
  EXPECT_EQ(MessageOf([&] { EncodePng(65535, 300, 4, grey, {}, "Cannot save picture \"a.png\""); }),
            "Cannot save picture \"a.png\": the picture is too large to be written in one piece");
  // Past what JPEG can hold: libjpeg's own words, after the context.
  const std::string wide = MessageOf([&] {
    EncodeJpeg(65501, 1, TJpegRows::Rgb, [](int32_t, uint8_t* row) { std::memset(row, 0, 65501 * 3); }, {},
               "Cannot save picture \"b.jpg\"");
  });
  EXPECT_EQ(wide.rfind("Cannot save picture \"b.jpg\": ", 0), 0u) << wide;
  EXPECT_NE(wide.find("65500"), std::string::npos) << wide;
}

} // namespace
