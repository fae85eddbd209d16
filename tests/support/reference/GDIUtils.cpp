#include "reference/GDIUtils.h"

#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "pictures/VipsEncoding.h"
#include "pictures/VipsRuntime.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

using vips::VImage;

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Exception("Cannot load picture " + Quoted(path) + ": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad())
    throw Exception("Cannot load picture " + Quoted(path) + ": read error");
  return std::move(bytes).str();
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw Exception("Cannot save picture " + Quoted(path) + ": " + std::strerror(errno));
  bool ok = std::fwrite(data, 1, size, file) == size;
  int error = ok ? 0 : errno;
  // A full disk often shows only when the buffered bytes are flushed.
  if (std::fclose(file) != 0) {
    if (ok) error = errno;
    ok = false;
  }
  if (!ok) {
    std::remove(path.c_str());
    throw Exception("Cannot save picture " + Quoted(path) + ": " + std::strerror(error));
  }
}

// Any picture as 8-bit sRGB; alpha stays separate so that resampling can
// weigh colours by it.
struct TRgb {
  VImage Colour; // 3 bands, uchar
  VImage Alpha;  // 1 band, uchar; empty when the picture is opaque
};

TRgb SplitRgb(VImage in) {
  VipsInterpretation space = vips_image_guess_interpretation(in.get_image());
  // Spaces the library cannot convert (plain multiband data) are taken as they are.
  if ((space != VIPS_INTERPRETATION_sRGB || in.format() != VIPS_FORMAT_UCHAR) &&
      vips_colourspace_issupported(in.get_image()))
    in = in.colourspace(VIPS_INTERPRETATION_sRGB, VImage::option()->set("source_space", space));
  if (in.format() != VIPS_FORMAT_UCHAR)
    in = in.cast(VIPS_FORMAT_UCHAR);
  TRgb rgb;
  if (in.bands() >= 4) {
    rgb.Colour = in.extract_band(0, VImage::option()->set("n", 3));
    rgb.Alpha = in.extract_band(3);
  } else if (in.bands() == 3) {
    rgb.Colour = in;
  } else {
    // Grey that colourspace left alone: first band is the level, second alpha.
    VImage grey = in.extract_band(0);
    rgb.Colour = grey.bandjoin(grey).bandjoin(grey);
    if (in.bands() == 2)
      rgb.Alpha = in.extract_band(1);
  }
  return rgb;
}

VImage ResizeTo(const VImage& in, int32_t width, int32_t height, int32_t mode) {
  if (in.width() == width && in.height() == height)
    return in;
  VipsKernel kernel = VIPS_KERNEL_CUBIC;
  if (mode == InterpolationLowQuality)
    kernel = VIPS_KERNEL_LINEAR;
  else if (mode == InterpolationHighQuality)
    kernel = VIPS_KERNEL_LANCZOS3;
  // The kernel does the whole reduction (gap 0): in this libvips that is both
  // sharper and faster than its box pre-shrink. Past a factor of 16 the
  // fixed-point weights lose brightness, so there a pre-shrink takes over
  // and leaves the kernel 8 to 16.
  const double factor = std::max(double(in.width()) / width, double(in.height()) / height);
  auto options = VImage::option()
                     ->set("vscale", double(height) / in.height())
                     ->set("kernel", kernel)
                     ->set("gap", factor <= MaxFullKernelFactor ? 0.0 : MaxFullKernelFactor / 2);
  VImage out = in.resize(double(width) / in.width(), options);
  // The library rounds its own output size; the canvas size is ours.
  if (out.width() != width || out.height() != height)
    out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return out;
}

// The whole picture scaled to width x height, as 8-bit RGBA.
VImage ScaledRgba(const VImage& picture, int32_t width, int32_t height, int32_t mode) {
  TRgb rgb = SplitRgb(picture);
  if (rgb.Alpha.is_null()) {
    VImage colour = ResizeTo(rgb.Colour, width, height, mode);
    if (colour.format() != VIPS_FORMAT_UCHAR)
      colour = colour.cast(VIPS_FORMAT_UCHAR);
    return colour.bandjoin_const({255.0}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }
  // Premultiplied, so transparent pixels lend no colour to their neighbours.
  VImage rgba = rgb.Colour.bandjoin(rgb.Alpha).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  VImage scaled = ResizeTo(rgba.premultiply(), width, height, mode).unpremultiply();
  return scaled.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

bool SourceExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

void SaveCanvas(const VImage& canvas, const std::string& path, const std::string& sourceName) {
  const std::string bytes = EncodeByExtension(canvas, path, sourceName);
  WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace

void SaveByExtension(const VImage& canvas, const std::string& path) { SaveCanvas(canvas, path, ""); }

struct TPicture::TData {
  std::string Name;
  std::string Bytes; // the loaded image reads from these; declared first, freed last
  VImage Image;
};

TPicture::TPicture(std::unique_ptr<TData> data) : FData(std::move(data)) {}
TPicture::TPicture(TPicture&&) noexcept = default;
TPicture& TPicture::operator=(TPicture&&) noexcept = default;
TPicture::~TPicture() = default;

TPicture TPicture::FromFile(const std::string& path) { return FromBytes(ReadWholeFile(path), path); }

TPicture TPicture::FromBytes(std::string bytes, const std::string& name) {
  EnsureVips();
  auto data = std::make_unique<TData>();
  data->Name = name;
  data->Bytes = std::move(bytes);
  try {
    data->Image = VImage::new_from_buffer(data->Bytes.data(), data->Bytes.size(), "");
  } catch (const vips::VError& e) {
    throw Exception("Cannot load picture " + Quoted(name) + ": " + VipsMessage(e));
  }
  CheckedPictureSize({data->Image.width(), data->Image.height()}, name);
  return TPicture(std::move(data));
}

int32_t TPicture::Width() const { return FData->Image.width(); }
int32_t TPicture::Height() const { return FData->Image.height(); }

void TPicture::ScaleToFit(const std::string& target, int32_t boxWidth, int32_t boxHeight, int32_t mode) const {
  TImageSize size{Width(), Height()};
  if (boxWidth > 0 || boxHeight > 0)
    size = FitSize(Width(), Height(), boxWidth, boxHeight);
  ScaleToBox(target, size.Width, size.Height, mode);
}

void TPicture::ScaleToBox(const std::string& target, int32_t boxWidth, int32_t boxHeight, int32_t mode) const {
  CheckCanvas(boxWidth, boxHeight, target);
  VImage canvas;
  try {
    canvas = ScaledRgba(FData->Image, boxWidth, boxHeight, mode);
  } catch (const vips::VError& e) {
    throw Exception("Cannot scale picture " + Quoted(FData->Name) + ": " + VipsMessage(e));
  }
  SaveCanvas(canvas, target, FData->Name);
}

void TPicture::DrawIntoRegion(const std::string& target, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t canvasWidth, int32_t canvasHeight, int32_t mode) const {
  CheckCanvas(canvasWidth, canvasHeight, target);
  VImage canvas;
  try {
    // The part of the region that lies on the canvas.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, canvasWidth);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, canvasHeight);
    if (width < 1 || height < 1 || left >= right || top >= bottom) {
      canvas = VImage::black(canvasWidth, canvasHeight, VImage::option()->set("bands", 4))
                   .cast(VIPS_FORMAT_UCHAR)
                   .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    } else {
      // Only the visible part of the scaled source is ever computed. Embedding
      // pads with zero in every band, alpha included: transparent.
      canvas = ScaledRgba(FData->Image, width, height, mode)
                   .crop(int(left - x), int(top - y), int(right - left), int(bottom - top))
                   .embed(int(left), int(top), canvasWidth, canvasHeight,
                          VImage::option()->set("extend", VIPS_EXTEND_BLACK));
    }
  } catch (const vips::VError& e) {
    throw Exception("Cannot scale picture " + Quoted(FData->Name) + ": " + VipsMessage(e));
  }
  SaveCanvas(canvas, target, FData->Name);
}

void ScaleToFit(const std::string& source, const std::string& target, int32_t boxWidth, int32_t boxHeight,
                int32_t mode) {
  TPicture::FromFile(source).ScaleToFit(target, boxWidth, boxHeight, mode);
}

void ScaleToBox(const std::string& source, const std::string& target, int32_t boxWidth, int32_t boxHeight,
                int32_t mode) {
  TPicture::FromFile(source).ScaleToBox(target, boxWidth, boxHeight, mode);
}

TMediaWarning DrawIntoRegion(const std::string& source, const std::string& target, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t canvasWidth, int32_t canvasHeight, int32_t mode,
                             uint32_t colour) {
  (void)colour;
  if (!SourceExists(source)) return "File do not exist:" + source;
  TPicture::FromFile(source).DrawIntoRegion(target, x, y, width, height, canvasWidth, canvasHeight, mode);
  return std::nullopt;
}

TImageSize GetImageSize(const std::string& path) {
  TPicture picture = TPicture::FromFile(path);
  return {picture.Width(), picture.Height()};
}

} // namespace ldk
