/*
 * Gets pictures ready for the PDF in one of two ways. ReadJpegHeader walks a JPEG's segments up to
 * the frame header and decodes nothing, so the bytes can go into the document unchanged. Whatever
 * it refuses is meant for DecodePicture, which has libvips turn it into four bytes per pixel. The
 * two share no state.
 */
#include "document/PdfPictures.h"

#include "pictures/PictureSize.h"
#include "pictures/VipsRuntime.h"
#include "text/Errors.h"

#include <vips/vips8>

#include <cstring>

namespace ldk {

namespace {

uint16_t Big16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

// The frames that PDF readers decode: Huffman-coded baseline, extended
// sequential and progressive ones. Lossless and arithmetic-coded frames are
// decoded here instead.
bool IsPdfFrame(uint8_t marker) { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2; }

// C4, C8 and CC lie in this range but start no frame, so the walk steps over them like any other
// segment.
bool IsOtherFrame(uint8_t marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<TJpegHeader> ReadJpegHeader(const std::string& bytes) {
  if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) return std::nullopt;
  TJpegHeader header;
  size_t at = 2;
  // Four bytes cover a marker and its length field, so both can be read without a further check.
  while (at + 4 <= bytes.size()) {
    if (uint8_t(bytes[at]) != 0xFF) return std::nullopt;
    const uint8_t marker = uint8_t(bytes[at + 1]);
    if (marker == 0xFF) { // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt; // image data before any frame header
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    const size_t length = Big16(bytes, at + 2);
    if (length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
    const size_t body = at + 4;
    if (marker == 0xE0 && length >= 16 && std::memcmp(bytes.data() + body, "JFIF\0", 5) == 0) {
      const uint8_t units = uint8_t(bytes[body + 7]);
      const double x = Big16(bytes, body + 8);
      if (x > 0 && units == 1) header.Dpi = x;
      // Units of 2 mean dots per centimetre: 118 becomes 299.72 dpi.
      if (x > 0 && units == 2) header.Dpi = x * 2.54;
    }
    if (IsOtherFrame(marker)) return std::nullopt;
    if (IsPdfFrame(marker)) {
      // Two length bytes and six of the frame: precision, height, width and component count.
      if (length < 8) return std::nullopt;
      header.Height = Big16(bytes, body + 1);
      header.Width = Big16(bytes, body + 3);
      header.Components = uint8_t(bytes[body + 5]);
      if (header.Width == 0 || header.Height == 0) return std::nullopt;
      if (header.Components != 1 && header.Components != 3 && header.Components != 4) return std::nullopt;
      return header;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

TRgbaPixels DecodePicture(const std::string& bytes, const std::string& name) {
  EnsureVips();
  try {
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                                      vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    CheckedPictureSize({image.width(), image.height()}, name);
    // Comes before the bands are counted: a grey picture's single band becomes three here, and the
    // added alpha then makes four.
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    const bool alpha = image.has_alpha();
    if (image.bands() > (alpha ? 4 : 3)) image = image.extract_band(0, vips::VImage::option()->set("n", alpha ? 4 : 3));
    // Opaque alpha keeps the layout at four bytes, while HasAlpha stays false so that the writer
    // can pick a surface without alpha.
    if (!alpha) image = image.bandjoin_const({255});
    TRgbaPixels pixels;
    pixels.Width = image.width();
    pixels.Height = image.height();
    pixels.HasAlpha = alpha;
    size_t size = 0;
    // Access is sequential, so the pixels are computed here, and a picture damaged past its header
    // fails here, inside the try.
    void* memory = image.write_to_memory(&size);
    const auto* data = static_cast<const uint8_t*>(memory);
    pixels.Rgba.assign(data, data + size);
    g_free(memory);
    if (pixels.Rgba.size() != size_t(pixels.Width) * size_t(pixels.Height) * 4)
      throw Exception("Cannot load picture \"" + name + "\": its pixels are not RGBA");
    return pixels;
  } catch (const vips::VError& e) {
    throw Exception("Cannot load picture \"" + name + "\": " + VipsMessage(e));
  }
}

} // namespace ldk
