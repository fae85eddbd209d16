/*
 * Draws planes onto a larger canvas row by row while the encoder asks for rows, so the canvas is
 * never built as a whole here. The extension of the target picks JPEG or PNG, and each row
 * callback writes the margin left of the picture, the converted samples and the margin right of
 * them. An empty result leaves the encoding to the caller.
 */
#include "pictures/PlaneEncoding.h"

#include <cstring>

#include "text/Text.h"

namespace ldk {

namespace {

// Fills count pixels of bytes bytes each with pixel.
void FillPixels(uint8_t* out, int32_t count, const uint8_t* pixel, int bytes) {
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(out + size_t(i) * size_t(bytes), pixel, size_t(bytes));
}

} // namespace

std::optional<std::string> EncodePlanes(const TPlanes& planes, int32_t left, int32_t top, int32_t width,
                                        int32_t height, int32_t canvasWidth, int32_t canvasHeight,
                                        const std::string& target, const TPictureMetadata& metadata,
                                        const std::string& sourceName) {
  const std::string ext = LowerAscii(ExtractFileExt(target));
  const std::string context = "Cannot save picture " + Quoted(target) + " from " + Quoted(sourceName);
  // Canvas rows that the picture covers: with top 20 and height 50 these are 20 to 69, and canvas
  // row 25 is plane row 5.
  const auto inside = [&](int32_t y) { return y >= top && y < top + height; };
  if (ext == ".jpg" || ext == ".jpeg") {
    // Planes in YCbCr go in as they are; white in YCbCr is 255, 128, 128.
    const bool ycc = planes.Colour != TColour::Rgb;
    const uint8_t white[3] = {255, uint8_t(ycc ? 128 : 255), uint8_t(ycc ? 128 : 255)};
    return EncodeJpeg(
        canvasWidth, canvasHeight, ycc ? TJpegRows::YCbCr : TJpegRows::Rgb,
        [&](int32_t y, uint8_t* row) {
          if (!inside(y)) {
            FillPixels(row, canvasWidth, white, 3);
            return;
          }
          FillPixels(row, left, white, 3);
          if (ycc)
            YccRow(planes, y - top, width, row + size_t(left) * 3);
          else
            ConvertRow(planes, y - top, width, 3, row + size_t(left) * 3);
          // The three pieces must fill the row exactly: left 10 and width 80 on a canvas of 100
          // leave 10 white pixels here. This needs left + width to be at most canvasWidth.
          FillPixels(row + size_t(left + width) * 3, canvasWidth - left - width, white, 3);
        },
        metadata, context);
  }
  // The extra 1 is the filter byte that PNG puts before every row, so 1000 x 1000 pixels count as
  // 4,001,000 bytes. The product is taken in 64 bits because a large canvas would overflow 32.
  if (ext == ".png" && (1 + uint64_t(canvasWidth) * 4) * uint64_t(canvasHeight) <= MaxFastPngBytes) {
    return EncodePng(
        canvasWidth, canvasHeight, 4,
        [&](int32_t y, uint8_t* row) {
          if (!inside(y)) {
            // Zero in all four channels includes alpha, which makes the margin transparent.
            std::memset(row, 0, size_t(canvasWidth) * 4);
            return;
          }
          std::memset(row, 0, size_t(left) * 4);
          ConvertRow(planes, y - top, width, 4, row + size_t(left) * 4);
          std::memset(row + size_t(left + width) * 4, 0, size_t(canvasWidth - left - width) * 4);
        },
        metadata, context);
  }
  return std::nullopt;
}

} // namespace ldk
