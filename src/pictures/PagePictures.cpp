#include "pictures/PagePictures.h"

#include <vips/vips8>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "pictures/JpegPlanes.h"
#include "pictures/PictureEncoders.h"
#include "pictures/PictureFallback.h"
#include "pictures/PlaneEncoding.h"
#include "pictures/PlaneLevels.h"
#include "pictures/VipsEncoding.h"
#include "pictures/VipsRuntime.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

using vips::VImage;

namespace {

// JPEG flattens its canvas on white anyway; every other format keeps the
// alpha band of the canvas, as SaveByExtension does.
bool KeepsAlpha(const std::string& target) {
  const std::string ext = LowerAscii(ExtractFileExt(target));
  return ext != ".jpg" && ext != ".jpeg";
}

} // namespace

struct TPagePicture::TData {
  std::string Name;
  std::string Bytes; // the header picture may read from these; kept until the end
  VImage Header;     // lazily loaded: size and metadata without decoding
  VImage Metadata;   // what the canvases carry over: the header, or the converted picture
  std::optional<TPictureMetadata> Carried; // the same, for the page pictures' own encoders
  // Pictures with alpha: the whole picture as RGBA, resampled by libvips.
  VImage Rgba;
  // All others: the decoded picture first, then each size made from it.
  TPlaneLevels Levels;

  const TPictureMetadata& CarriedMetadata() {
    if (!Carried)
      Carried = MetadataOf(Metadata);
    return *Carried;
  }

  [[noreturn]] void ScaleFailed(const std::exception& e) const {
    throw Exception("Cannot scale picture " + Quoted(Name) + ": " + VipsMessage(e));
  }
};

TPagePicture::TPagePicture(std::string bytes, const std::string& name) : FData(std::make_unique<TData>()) {
  EnsureVips();
  TData& data = *FData;
  data.Name = name;
  data.Bytes = std::move(bytes);
  try {
    data.Header = VImage::new_from_buffer(data.Bytes.data(), data.Bytes.size(), "",
                                          VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  } catch (const vips::VError& e) {
    throw Exception("Cannot load picture " + Quoted(name) + ": " + VipsMessage(e));
  }
  CheckedPictureSize({data.Header.width(), data.Header.height()}, name);
  data.Metadata = data.Header;
}

TPagePicture::TPagePicture(std::string bytes, const std::string& name, TImageSize largest)
    : TPagePicture(std::move(bytes), name) {
  Decode(largest);
}

std::string TPagePicture::ReleaseBytes() {
  std::string bytes = std::move(FData->Bytes);
  // What might still read the moved buffer goes first.
  FData = std::make_unique<TData>();
  return bytes;
}

void TPagePicture::Decode(TImageSize largest) {
  TData& data = *FData;
  if (!data.Levels.Empty() || !data.Rgba.is_null())
    return;
  TLevel decoded;
  if (DecodeJpegPlanes(data.Bytes, data.Header.width(), data.Header.height(), largest, decoded)) {
    data.Levels.Add(std::move(decoded));
    return;
  }
  try {
    const VImage picture = ToSrgb(data.Header);
    data.Metadata = picture;
    if (picture.bands() == 4) {
      data.Rgba = ComputeHere(picture);
      return;
    }
    data.Levels.Add(RgbPlanes(picture));
  } catch (const vips::VError& e) {
    throw Exception("Cannot load picture " + Quoted(data.Name) + ": " + VipsMessage(e));
  }
}

TPagePicture::TPagePicture(TPagePicture&&) noexcept = default;
TPagePicture& TPagePicture::operator=(TPagePicture&&) noexcept = default;
TPagePicture::~TPagePicture() = default;

int32_t TPagePicture::Width() const { return FData->Header.width(); }
int32_t TPagePicture::Height() const { return FData->Header.height(); }

std::string TPagePicture::ScaleToFit(const std::string& target, int32_t boxWidth, int32_t boxHeight) {
  TImageSize size{Width(), Height()};
  if (boxWidth > 0 || boxHeight > 0)
    size = FitSize(Width(), Height(), boxWidth, boxHeight);
  return ScaleToBox(target, size.Width, size.Height);
}

std::string TPagePicture::ScaleToBox(const std::string& target, int32_t boxWidth, int32_t boxHeight) {
  CheckCanvas(boxWidth, boxHeight, target);
  Decode({Width(), Height()});
  TData& data = *FData;
  VImage canvas;
  try {
    if (!data.Rgba.is_null()) {
      canvas = ComputeHere(ScaledRgba(data.Rgba, boxWidth, boxHeight));
    } else {
      const TLevel& level = data.Levels.Level(boxWidth, boxHeight);
      if (std::optional<std::string> bytes = EncodePlanes(level.Planes, 0, 0, boxWidth, boxHeight, boxWidth,
                                                          boxHeight, target, data.CarriedMetadata(), data.Name))
        return std::move(*bytes);
      const int bands = KeepsAlpha(target) ? 4 : 3;
      canvas = NewCanvas(data.Metadata, boxWidth, boxHeight, bands,
                         [&](int32_t y, uint8_t* row) { ConvertRow(level.Planes, y, boxWidth, bands, row); });
    }
  } catch (const vips::VError& e) {
    data.ScaleFailed(e);
  }
  return EncodeByExtension(canvas, target, data.Name);
}

std::string TPagePicture::DrawIntoRegion(const std::string& target, int32_t x, int32_t y, int32_t width,
                                         int32_t height, int32_t canvasWidth, int32_t canvasHeight) {
  CheckCanvas(canvasWidth, canvasHeight, target);
  Decode({Width(), Height()});
  TData& data = *FData;
  // The part of the region that lies on the canvas.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + width, canvasWidth);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + height, canvasHeight);
  VImage canvas;
  try {
    if (width < 1 || height < 1 || left >= right || top >= bottom) {
      canvas = TransparentCanvas(canvasWidth, canvasHeight);
    } else if (!data.Rgba.is_null()) {
      // Embedding pads with zero in every band, alpha included: transparent.
      canvas = ComputeHere(ScaledRgba(data.Rgba, width, height)
                               .crop(int(left - x), int(top - y), int(right - left), int(bottom - top))
                               .embed(int(left), int(top), canvasWidth, canvasHeight,
                                      VImage::option()->set("extend", VIPS_EXTEND_BLACK)));
    } else {
      // Only the visible window of the scaled picture is computed.
      const TWindow window{int32_t(left - x), int32_t(top - y), int32_t(right - left), int32_t(bottom - top)};
      const TPlanes planes = data.Levels.Resampled(width, height, window);
      if (std::optional<std::string> bytes =
              EncodePlanes(planes, int32_t(left), int32_t(top), window.Width, window.Height, canvasWidth,
                           canvasHeight, target, data.CarriedMetadata(), data.Name))
        return std::move(*bytes);
      canvas = NewCanvas(data.Metadata, canvasWidth, canvasHeight, 4, [&](int32_t row, uint8_t* out) {
        std::memset(out, 0, size_t(canvasWidth) * 4);
        if (row >= top && row < bottom)
          ConvertRow(planes, int32_t(row - top), window.Width, 4, out + size_t(left) * 4);
      });
    }
  } catch (const vips::VError& e) {
    data.ScaleFailed(e);
  }
  return EncodeByExtension(canvas, target, data.Name);
}

void EndPictureThread() {
  // Nothing to free where no picture was ever made.
  if (VipsStarted())
    vips_thread_shutdown();
}

} // namespace ldk
