#pragma once
// Picture scaling for the derived page pictures: fitting into a box,
// stretching to a size, drawing into a region of a transparent canvas, and
// encoding by the target's extension. Every canvas is 8-bit RGBA and starts
// fully transparent; PNG, GIF, BMP and TIFF keep the alpha, JPEG is
// flattened on white.
#include <cstdint>
#include <memory>
#include <exception>
#include <optional>
#include <string>

namespace vips {
class VImage;
}

namespace ldk {

// A text for the user that a media operation returns instead of showing it;
// the caller decides where it goes (a dialog, standard error, the log).
using TMediaWarning = std::optional<std::string>;

// Interpolation modes of the drawing operations. Any other value draws as
// the default.
constexpr int32_t InterpolationDefault = 0;     // bicubic (Catmull-Rom) filter: sharp, no aliasing
constexpr int32_t InterpolationLowQuality = 1;  // linear (triangle) filter: fastest
constexpr int32_t InterpolationHighQuality = 2; // Lanczos-3 filter: slowest

// Limits that keep a damaged or hostile picture from taking all memory.
constexpr int64_t MaxPicturePixels = int64_t(1) << 28;
constexpr int32_t MaxCanvasSide = 65535;

struct TImageSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TImageSize&) const = default;
};

// Largest size with the source's aspect ratio that fits the box; a source
// smaller than the box is enlarged to touch it. Rounding: halves to even.
TImageSize FitSize(int32_t srcWidth, int32_t srcHeight, int32_t boxWidth, int32_t boxHeight);

// Encodes the canvas into path by its lower-cased extension: ".png", ".jpg",
// ".jpeg", ".gif", ".bmp", ".tif". Anything else raises.
void SaveByExtension(const vips::VImage& canvas, const std::string& path);
// The bytes SaveByExtension writes for canvas at path, without writing them;
// sourceName, when not empty, names the picture the canvas came from in
// error messages.
// Starts libvips once per process (warnings into the log, no operation
// cache); raises when it cannot start. Every user of libvips calls it first.
void EnsureVips();
// Whether EnsureVips has started libvips in this process.
bool VipsStarted();
// A libvips error's message on one line, its error buffer cleared.
std::string VipsMessage(const std::exception& e);

std::string EncodeByExtension(const vips::VImage& canvas, const std::string& path,
                              const std::string& sourceName = "");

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
