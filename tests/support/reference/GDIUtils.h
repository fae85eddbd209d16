#pragma once
// The reference picture pipeline: the classic GDI-like operations, each
// loading its source and writing its target through libvips. Fitting into a
// box, stretching to a size, drawing into a region of a transparent canvas,
// and encoding by the target's extension. Every canvas is 8-bit RGBA and
// starts fully transparent; PNG, GIF, BMP and TIFF keep the alpha, JPEG is
// flattened on white.
//
// The page step makes its pictures with TPagePicture (PagePictures.h),
// which gives the sizes, forms and errors of these operations faster; tests
// and benchmarks hold it against this pipeline.
#include <cstdint>
#include <memory>
#include <string>

#include "pictures/PictureSize.h"
#include "swf/MediaWarning.h"

namespace vips {
class VImage;
}

namespace ldk {

// Interpolation modes of the drawing operations. Any other value draws as
// the default.
constexpr int32_t InterpolationDefault = 0;     // bicubic (Catmull-Rom) filter: sharp, no aliasing
constexpr int32_t InterpolationLowQuality = 1;  // linear (triangle) filter: fastest
constexpr int32_t InterpolationHighQuality = 2; // Lanczos-3 filter: slowest

// Encodes the canvas into path by its lower-cased extension (see
// EncodeByExtension in VipsEncoding.h).
void SaveByExtension(const vips::VImage& canvas, const std::string& path);

// The source fitted into the box, aspect ratio kept; with both box sides 0
// or less, the source at its own size. A box that gives an empty picture
// (one side 0) raises.
void ScaleToFit(const std::string& source, const std::string& target, int32_t boxWidth, int32_t boxHeight,
                int32_t mode);
// The source stretched to exactly boxWidth x boxHeight.
void ScaleToBox(const std::string& source, const std::string& target, int32_t boxWidth, int32_t boxHeight,
                int32_t mode);
// A transparent canvas of canvasWidth x canvasHeight with the whole source
// scaled into the rectangle x, y, width, height; what falls outside the
// canvas is cut, and a region with a side of 0 or less leaves the canvas
// empty. A missing source writes nothing and returns the warning
// "File do not exist:" + path. colour is accepted and not used: the
// uncovered canvas stays transparent.
TMediaWarning DrawIntoRegion(const std::string& source, const std::string& target, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t canvasWidth, int32_t canvasHeight, int32_t mode,
                             uint32_t colour);
// Width and height of a picture file; raises when it cannot be loaded.
TImageSize GetImageSize(const std::string& path);

// One loaded picture from which several outputs can be drawn without
// loading it again. Errors carry the library's message and the picture's
// name.
class TPicture {
public:
  static TPicture FromFile(const std::string& path);
  // name only labels error messages.
  static TPicture FromBytes(std::string bytes, const std::string& name);

  TPicture(TPicture&&) noexcept;
  TPicture& operator=(TPicture&&) noexcept;
  ~TPicture();

  int32_t Width() const;
  int32_t Height() const;

  void ScaleToFit(const std::string& target, int32_t boxWidth, int32_t boxHeight, int32_t mode) const;
  void ScaleToBox(const std::string& target, int32_t boxWidth, int32_t boxHeight, int32_t mode) const;
  void DrawIntoRegion(const std::string& target, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t canvasWidth, int32_t canvasHeight, int32_t mode) const;

private:
  struct TData;
  explicit TPicture(std::unique_ptr<TData> data);
  std::unique_ptr<TData> FData;
};

} // namespace ldk
