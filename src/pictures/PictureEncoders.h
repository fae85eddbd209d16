#pragma once
// JPEG and PNG writers for pictures computed row by row in memory: the page
// pictures' encoders. They run on the calling thread, straight from the
// rows, with the settings that libvips uses by default for JPEG (quality 75,
// 4:2:0, baseline) and a fast deflate for PNG; the metadata of the source
// picture (resolution, colour profile, EXIF, XMP) travels into the file.
#include <cstdint>
#include <functional>
#include <string>

namespace vips {
class VImage;
}

namespace ldk {

// What a picture carries besides its pixels.
struct TPictureMetadata {
  double XRes = 0; // pixels per millimetre, as libvips keeps it; 0 when unknown
  double YRes = 0;
  bool Inches = true; // the resolution was given per inch (else per centimetre)
  std::string Icc;    // ICC profile
  std::string Exif;   // EXIF block, with or without the "Exif\0\0" of a JPEG's APP1
  std::string Xmp;    // XMP packet
};

// The metadata of a libvips image.
TPictureMetadata MetadataOf(const vips::VImage& image);

// Fills row y of the picture: width x (3 or 4) bytes.
using TRowSource = std::function<void(int32_t y, uint8_t* row)>;

// The colour model of a JPEG's input rows: RGB, or JPEG's own full-range
// YCbCr (which the encoder then takes without converting).
enum class TJpegRows { Rgb, YCbCr };

// A baseline JPEG of quality 75 (or the quality given, 1 to 100) with
// 4:2:0 chroma from rows of three bytes per pixel. Raises
// Exception(context + ": " + the encoder's message).
std::string EncodeJpeg(int32_t width, int32_t height, TJpegRows colours, const TRowSource& rows,
                       const TPictureMetadata& metadata, const std::string& context, int quality = 75);

// The largest picture EncodePng takes: its rows are compressed in one piece.
constexpr uint64_t MaxFastPngBytes = uint64_t(64) << 20;

// An 8-bit RGB (bands 3) or RGBA (bands 4) PNG, no row filter, compressed
// with deflate's fastest level. The rows' bytes (height x (1 + width x
// bands)) must not exceed MaxFastPngBytes.
std::string EncodePng(int32_t width, int32_t height, int bands, const TRowSource& rows,
                      const TPictureMetadata& metadata, const std::string& context);

} // namespace ldk
