// Which pictures pass into the document as they are: JPEGs whose frame PDF
// readers decode, read from their header only; everything else decoded.
#include "document/PdfPictures.h"

#include "support/TestPictures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vips/vips8>

using namespace ldk;
using namespace ldk::test;
using vips::VImage;

namespace {

// Checks the two ways a picture can enter a document: ReadJpegHeader, which accepts or refuses
// encoded bytes and reports size, components and resolution, and DecodePicture, which turns other
// pictures into RGBA pixels. The inputs are made in memory with libvips, and some are then patched
// byte by byte to get frames the encoder would not write. The fixture has to start libvips before
// an image is made.
class PdfPicturesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0); }
};

std::string Jpeg(const VImage& image, vips::VOption* options) {
  void* buffer = nullptr;
  size_t size = 0;
  // libvips allocates the buffer and leaves it to the caller, hence the copy and the g_free below.
  // The call also consumes options, so each call needs a fresh VImage::option().
  image.write_to_buffer(".jpg", &buffer, &size, options);
  std::string bytes(static_cast<char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

// jpeg with a JFIF header of a density of value in the given units (1 dots
// per inch, 2 per centimetre, 0 an aspect ratio) after its SOI.
std::string WithDensity(const std::string& jpeg, uint8_t units, uint16_t value) {
  // JPEG stores numbers with the high byte first: 300 is 0x012c and becomes 01 2c.
  const char v[2] = {char(value >> 8), char(value & 0xff)};
  // The lengths are passed explicitly because the literals contain zero bytes, which would end a
  // plain C string. The segment's own length is 16: 2 for the length itself, 5 for the name with
  // its zero, 2 for the version, 1 for the units, 4 for the two densities and 2 for an empty
  // thumbnail.
  const std::string app0 = std::string("\xff\xe0\x00\x10JFIF\x00\x01\x02", 11) + char(units) + std::string(v, 2) +
                           std::string(v, 2) + std::string("\x00\x00", 2);
  // The first two bytes are the SOI marker, which has to stay in front.
  return jpeg.substr(0, 2) + app0 + jpeg.substr(2);
}

} // namespace

TEST_F(PdfPicturesTest, JpegHeadersReadAndRefused) {
  // Width and height differ, so a reader that swapped them would fail.
  const VImage colour = VImage::black(33, 21, VImage::option()->set("bands", 3)) + 90;
  const std::string baseline = Jpeg(colour, VImage::option());
  const std::string progressive = Jpeg(colour, VImage::option()->set("interlace", true));
  const std::string grey = Jpeg(VImage::black(8, 9) + 40, VImage::option());
  const std::string cmyk = Jpeg(colour.colourspace(VIPS_INTERPRETATION_CMYK), VImage::option());
  // The marker of a baseline frame. Changing its second byte below turns the same file into
  // another kind of frame, with the rest untouched.
  const size_t frame = baseline.find("\xff\xc0");
  ASSERT_NE(frame, std::string::npos);
  std::string lossless = baseline;
  lossless[frame + 1] = char(0xc3);
  std::string arithmetic = baseline;
  arithmetic[frame + 1] = char(0xc9);
  // A Dpi of 0 means the picture states no resolution. 118 dots a centimetre are 118 * 2.54 =
  // 299.72 an inch. The file cut at frame + 4 keeps the marker and the length field but loses the
  // dimensions.
  const struct {
    const char* Name;
    std::string Bytes;
    bool Read;
    int Width, Height, Components;
    double Dpi;
  } cases[] = {
      {"baseline", baseline, true, 33, 21, 3, 0},
      {"progressive", progressive, true, 33, 21, 3, 0},
      {"grey", grey, true, 8, 9, 1, 0},
      {"CMYK", cmyk, true, 33, 21, 4, 0},
      {"300 dpi", WithDensity(baseline, 1, 300), true, 33, 21, 3, 300},
      {"118 dots a centimetre", WithDensity(baseline, 2, 118), true, 33, 21, 3, 299.72},
      {"density without units (an aspect ratio)", WithDensity(baseline, 0, 300), true, 33, 21, 3, 0},
      {"cut off before the frame", baseline.substr(0, frame + 4), false, 0, 0, 0, 0},
      {"lossless frame", lossless, false, 0, 0, 0, 0},
      {"arithmetic-coded frame", arithmetic, false, 0, 0, 0, 0},
      {"PNG", FlatPicture(4, 4, ".png", {1, 2, 3}), false, 0, 0, 0, 0},
      {"SOI alone", std::string("\xff\xd8\xff\xd9", 4), false, 0, 0, 0, 0},
      {"nothing", "", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<TJpegHeader> header = ReadJpegHeader(c.Bytes);
    ASSERT_EQ(header.has_value(), c.Read) << c.Name;
    // A refused picture has no header to compare.
    if (!header) continue;
    EXPECT_EQ(header->Width, c.Width) << c.Name;
    EXPECT_EQ(header->Height, c.Height) << c.Name;
    EXPECT_EQ(header->Components, c.Components) << c.Name;
    EXPECT_NEAR(header->Dpi, c.Dpi, 0.01) << c.Name;
  }
}

TEST_F(PdfPicturesTest, OtherPicturesDecodeToRgba) {
  // The addition yields float pixels, so they are cast back to bytes before an alpha band of 128
  // is joined on.
  const VImage half = (VImage::black(3, 2, VImage::option()->set("bands", 3)) + std::vector<double>{10, 20, 30})
                          .cast(VIPS_FORMAT_UCHAR)
                          .bandjoin_const({128})
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const TRgbaPixels withAlpha = DecodePicture(EncodePicture(half, ".png"), "a.png");
  EXPECT_EQ(withAlpha.Width, 3);
  EXPECT_EQ(withAlpha.Height, 2);
  EXPECT_TRUE(withAlpha.HasAlpha);
  // Six pixels of four bytes. The colours stay 10, 20, 30 beside an alpha of 128, so they are not
  // multiplied by it.
  EXPECT_EQ(withAlpha.Rgba, std::vector<uint8_t>({10, 20, 30, 128, 10, 20, 30, 128, 10, 20, 30, 128, 10, 20, 30, 128,
                                                  10, 20, 30, 128, 10, 20, 30, 128}));
  const TRgbaPixels grey = DecodePicture(EncodePicture((VImage::black(1, 1) + 77).cast(VIPS_FORMAT_UCHAR), ".png"), "g.png");
  EXPECT_FALSE(grey.HasAlpha);
  // A single grey band is spread over red, green and blue, and the missing alpha is filled with
  // 255.
  EXPECT_EQ(grey.Rgba, std::vector<uint8_t>({77, 77, 77, 255}));
  // Finding the text at position 0 means the message starts with it; what follows is the cause,
  // whose wording is left open.
  EXPECT_EQ(MessageOf([] { DecodePicture("not a picture", "page 3"); }).rfind("Cannot load picture \"page 3\": ", 0),
            0u);
}
