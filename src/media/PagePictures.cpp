#include "media/PagePictures.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>
#include <turbojpeg.h>
#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "media/GDIUtils.h"
#include "media/Lanczos.h"
#include "media/PictureEncoders.h"
#include "text/Errors.h"
#include "workfolder/VexaLog.h"
#include "text/Numbers.h"
#include "text/Text.h"

namespace ldk {

using vips::VImage;

namespace {


std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Reduction that a decoder's reduced decode must leave to the resampling
// kernel. Measured on text pages: a JPEG reduced in the decoder and then by
// a factor of about two differs from a full-size Lanczos reduction by
// 29-30 dB PSNR; with three and more left it stays above 35 dB.
constexpr double KernelShare = 3.0;

// Past this reduction libvips's fixed-point kernel loses brightness; a
// pre-shrink takes the excess (alpha pictures only; the planes have exact
// weights).
constexpr double MaxFullKernelFactor = 16.0;

void CheckCanvas(int32_t width, int32_t height, const std::string& target) {
  if (width < 1 || height < 1 || width > MaxCanvasSide || height > MaxCanvasSide ||
      int64_t(width) * height > MaxPicturePixels)
    throw Exception("Cannot create a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels for " + Quoted(target));
}

// JPEG flattens its canvas on white anyway; every other format keeps the
// alpha band of the canvas, as SaveByExtension does.
bool KeepsAlpha(const std::string& target) {
  const std::string ext = LowerAscii(ExtractFileExt(target));
  return ext != ".jpg" && ext != ".jpeg";
}

struct TRegion {
  VipsRegion* Region;
  explicit TRegion(VipsImage* image) : Region(vips_region_new(image)) {}
  ~TRegion() { g_object_unref(Region); }
  TRegion(const TRegion&) = delete;
  TRegion& operator=(const TRegion&) = delete;
};

// The image computed into memory here, on the calling thread, top to
// bottom: a sequential loader is read in order, and its warnings are logged
// from this thread, not from a worker of the library.
VImage ComputeHere(const VImage& in) {
  VipsImage* image = in.get_image();
  VImage out(vips_image_new_memory());
  if (vips_image_pipelinev(out.get_image(), VIPS_DEMAND_STYLE_THINSTRIP, image, nullptr) != 0)
    throw vips::VError();
  TRegion region(image);
  constexpr int Strip = 64;
  for (int top = 0; top < image->Ysize; top += Strip) {
    VipsRect rect{0, top, image->Xsize, std::min(Strip, image->Ysize - top)};
    if (vips_region_prepare(region.Region, &rect) != 0)
      throw vips::VError();
    for (int y = rect.top; y < rect.top + rect.height; ++y)
      if (vips_image_write_line(out.get_image(), y, VIPS_REGION_ADDR(region.Region, 0, y)) != 0)
        throw vips::VError();
  }
  return out;
}

// A new 8-bit sRGB picture of width x height with bands bands, its rows
// filled in place by fill(y, row), carrying the metadata of the source
// picture (colour profile, resolution, EXIF), as the canvases of GDIUtils do.
template <typename TFill>
VImage NewCanvas(const VImage& source, int32_t width, int32_t height, int bands, TFill fill) {
  VImage canvas(vips_image_new_memory());
  VipsImage* out = canvas.get_image();
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source.get_image(), nullptr) != 0)
    throw vips::VError();
  vips_image_init_fields(out, width, height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB,
                         source.xres(), source.yres());
  if (vips_image_write_prepare(out) != 0)
    throw vips::VError();
  for (int32_t y = 0; y < height; ++y)
    fill(y, VIPS_IMAGE_ADDR(out, 0, y));
  return canvas;
}

uint8_t ClampSample(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// JFIF's YCbCr to RGB: R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr,
// B = Y + 1.772 Cb, with Cb and Cr centred on 128.
void YccToRgbScalar(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, int32_t count, uint8_t* r,
                    uint8_t* g, uint8_t* b) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t l = luma[i];
    const int32_t cb = blue[i] - 128;
    const int32_t cr = red[i] - 128;
    r[i] = ClampSample(l + cr + ((13173 * cr + 16384) >> 15));
    g[i] = ClampSample(l + ((-11277 * cb + 16384) >> 15) + ((-23401 * cr + 16384) >> 15));
    b[i] = ClampSample(l + cb + ((25297 * cb + 16384) >> 15));
  }
}

#if defined(__x86_64__)
// Sixteen 16-bit values clamped to 0..255 and stored as bytes; the permute
// puts the lanes of the saturating pack back in order.
__attribute__((target("avx2"))) inline void StoreSixteen(uint8_t* to, __m256i v) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
}

// The same, sixteen pixels at a time; mulhrs rounds exactly as the scalar
// shifts above do.
__attribute__((target("avx2"))) void YccToRgbAvx2(const uint8_t* luma, const uint8_t* blue, const uint8_t* red,
                                                  int32_t count, uint8_t* r, uint8_t* g, uint8_t* b) {
  const __m256i centre = _mm256_set1_epi16(128);
  const __m256i kr = _mm256_set1_epi16(13173), kgb = _mm256_set1_epi16(-11277);
  const __m256i kgr = _mm256_set1_epi16(-23401), kb = _mm256_set1_epi16(25297);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i l = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i)));
    const __m256i cb =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + i))), centre);
    const __m256i cr =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(red + i))), centre);
    const __m256i vr = _mm256_add_epi16(_mm256_add_epi16(l, cr), _mm256_mulhrs_epi16(cr, kr));
    const __m256i vg = _mm256_add_epi16(l, _mm256_add_epi16(_mm256_mulhrs_epi16(cb, kgb), _mm256_mulhrs_epi16(cr, kgr)));
    const __m256i vb = _mm256_add_epi16(_mm256_add_epi16(l, cb), _mm256_mulhrs_epi16(cb, kb));
    StoreSixteen(r + i, vr);
    StoreSixteen(g + i, vg);
    StoreSixteen(b + i, vb);
  }
  YccToRgbScalar(luma + i, blue + i, red + i, count - i, r + i, g + i, b + i);
}
#endif

using TYccKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*, uint8_t*, uint8_t*);

TYccKernel PickYccKernel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    return YccToRgbAvx2;
#endif
  return YccToRgbScalar;
}

const TYccKernel YccToRgb = PickYccKernel();

// Interleaved RGB into three planes.
void SplitRgbScalar(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g, uint8_t* b) {
  for (int32_t i = 0; i < count; ++i) {
    r[i] = rgb[3 * i];
    g[i] = rgb[3 * i + 1];
    b[i] = rgb[3 * i + 2];
  }
}

#if defined(__x86_64__)
// Sixteen pixels at a time: each plane gathers its bytes from the three
// 16-byte loads with byte shuffles.
__attribute__((target("ssse3"))) void SplitRgbSsse3(const uint8_t* rgb, int32_t count, uint8_t* r, uint8_t* g,
                                                    uint8_t* b) {
  const __m128i r0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i b0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i + 16));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x, r0), _mm_shuffle_epi8(y, r1)),
                                  _mm_shuffle_epi8(z, r2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x, g0), _mm_shuffle_epi8(y, g1)),
                                  _mm_shuffle_epi8(z, g2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x, b0), _mm_shuffle_epi8(y, b1)),
                                  _mm_shuffle_epi8(z, b2)));
  }
  SplitRgbScalar(rgb + 3 * i, count - i, r + i, g + i, b + i);
}
#endif

using TSplitKernel = void (*)(const uint8_t*, int32_t, uint8_t*, uint8_t*, uint8_t*);

TSplitKernel PickSplitKernel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3"))
    return SplitRgbSsse3;
#endif
  return SplitRgbScalar;
}

const TSplitKernel SplitRgb = PickSplitKernel();

// The colour model of a set of planes.
enum class TColour {
  Grey,  // one plane
  YCbCr, // JPEG's full-range Y, Cb, Cr
  Rgb,
};

// Planes of one size: the whole picture, or a window of it.
struct TPlanes {
  TColour Colour = TColour::Rgb;
  std::vector<TPlane> Planes;
};

// One row of planes as interleaved RGB (3 bands) or RGBA (4, opaque).
void ConvertRow(const TPlanes& planes, int32_t y, int32_t count, int bands, uint8_t* out) {
  thread_local std::vector<uint8_t> scratch;
  const uint8_t* r;
  const uint8_t* g;
  const uint8_t* b;
  if (planes.Colour == TColour::YCbCr) {
    scratch.resize(size_t(count) * 3);
    uint8_t* rgb = scratch.data();
    YccToRgb(planes.Planes[0].Row(y), planes.Planes[1].Row(y), planes.Planes[2].Row(y), count, rgb, rgb + count,
             rgb + 2 * count);
    r = rgb;
    g = rgb + count;
    b = rgb + 2 * count;
  } else if (planes.Colour == TColour::Grey) {
    r = g = b = planes.Planes[0].Row(y);
  } else {
    r = planes.Planes[0].Row(y);
    g = planes.Planes[1].Row(y);
    b = planes.Planes[2].Row(y);
  }
  if (bands == 3) {
    for (int32_t i = 0; i < count; ++i) {
      out[3 * i] = r[i];
      out[3 * i + 1] = g[i];
      out[3 * i + 2] = b[i];
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      out[4 * i] = r[i];
      out[4 * i + 1] = g[i];
      out[4 * i + 2] = b[i];
      out[4 * i + 3] = 255;
    }
  }
}

// One row of planes as JPEG's YCbCr, three bytes a pixel (planes that are
// YCbCr or grey).
void YccRow(const TPlanes& planes, int32_t y, int32_t count, uint8_t* out) {
  const uint8_t* luma = planes.Planes[0].Row(y);
  if (planes.Colour == TColour::Grey) {
    for (int32_t i = 0; i < count; ++i) {
      out[3 * i] = luma[i];
      out[3 * i + 1] = 128;
      out[3 * i + 2] = 128;
    }
    return;
  }
  const uint8_t* blue = planes.Planes[1].Row(y);
  const uint8_t* red = planes.Planes[2].Row(y);
  for (int32_t i = 0; i < count; ++i) {
    out[3 * i] = luma[i];
    out[3 * i + 1] = blue[i];
    out[3 * i + 2] = red[i];
  }
}

// Fills count pixels of bytes bytes each with pixel.
void FillPixels(uint8_t* out, int32_t count, const uint8_t* pixel, int bytes) {
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(out + size_t(i) * size_t(bytes), pixel, size_t(bytes));
}

// The planes (width x height) drawn at left, top on a canvas of canvasWidth
// x canvasHeight, transparent around them, written for target by the
// page pictures' own encoders: a PNG with alpha, or a JPEG flattened on
// white as SaveByExtension writes it. None for the formats those do not
// write, and for a PNG too large for them.
std::optional<std::string> EncodePlanes(const TPlanes& planes, int32_t left, int32_t top, int32_t width,
                                        int32_t height, int32_t canvasWidth, int32_t canvasHeight,
                                        const std::string& target, const TPictureMetadata& metadata,
                                        const std::string& sourceName) {
  const std::string ext = LowerAscii(ExtractFileExt(target));
  const std::string context = "Cannot save picture " + Quoted(target) + " from " + Quoted(sourceName);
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
          FillPixels(row + size_t(left + width) * 3, canvasWidth - left - width, white, 3);
        },
        metadata, context);
  }
  if (ext == ".png" && (1 + uint64_t(canvasWidth) * 4) * uint64_t(canvasHeight) <= MaxFastPngBytes) {
    return EncodePng(
        canvasWidth, canvasHeight, 4,
        [&](int32_t y, uint8_t* row) {
          if (!inside(y)) {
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

// The whole picture at one size: its planes and, for each, the picture's
// extent in that plane's samples (smaller than the plane for subsampled
// chroma).
struct TLevel {
  int32_t Width = 0;
  int32_t Height = 0;
  TPlanes Planes;
  std::vector<double> ExtentWidth;
  std::vector<double> ExtentHeight;
};

struct TJpegDecoder {
  tjhandle Handle = tjInitDecompress();
  ~TJpegDecoder() {
    if (Handle != nullptr)
      tjDestroy(Handle);
  }
};

tjhandle ThreadJpegDecoder() {
  thread_local TJpegDecoder decoder;
  return decoder.Handle;
}

bool LooksLikeJpeg(const std::string& bytes) {
  return bytes.size() > 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

// The smallest of the decoder's reductions that leaves the kernel its share
// for the largest output; 1/1 when none does.
tjscalingfactor PickJpegScale(int32_t width, int32_t height, TImageSize largest) {
  tjscalingfactor best{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  if (factors == nullptr || largest.Width < 1 || largest.Height < 1)
    return best;
  int64_t bestArea = int64_t(width) * height;
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num >= f.denom)
      continue;
    const int64_t w = TJSCALED(width, f);
    const int64_t h = TJSCALED(height, f);
    if (w >= KernelShare * largest.Width && h >= KernelShare * largest.Height && w * h < bestArea) {
      best = f;
      bestArea = w * h;
    }
  }
  return best;
}

struct TJpegReadError {
  jpeg_error_mgr Manager; // first: libjpeg sees only this part
  std::jmp_buf Jump;
  bool Warned = false;
};

extern "C" void JpegReadFail(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegReadError*>(info->err)->Jump, 1); }

// Level -1 is a warning (damaged data, say); higher levels are traces.
extern "C" void JpegReadMessage(j_common_ptr info, int level) {
  if (level < 0)
    reinterpret_cast<TJpegReadError*>(info->err)->Warned = true;
}

struct TJpegReader {
  jpeg_decompress_struct Info{};
  TJpegReadError Error;
  bool Created = false;
  std::vector<JSAMPROW> Rows[3]; // per component: the plane rows of one iMCU row

  TJpegReader() {
    Info.err = jpeg_std_error(&Error.Manager);
    Error.Manager.error_exit = JpegReadFail;
    Error.Manager.emit_message = JpegReadMessage;
  }
  ~TJpegReader() {
    if (Created)
      jpeg_destroy_decompress(&Info);
  }
  TJpegReader(const TJpegReader&) = delete;
  TJpegReader& operator=(const TJpegReader&) = delete;
};

// The decoding proper: the components' samples written by libjpeg straight
// into level's planes, whole blocks at a time (the planes have room for the
// padding blocks). False when libjpeg fails, or the picture is one that the
// planes do not take; warnings are counted in reader. Holds nothing that a
// jump out of libjpeg would leak: what must be freed is in reader and level,
// which the caller holds.
bool ReadJpegPlanes(TJpegReader& reader, const std::string& bytes, int32_t width, int32_t height, TImageSize largest,
                    TLevel& level) {
  jpeg_decompress_struct& info = reader.Info;
  if (setjmp(reader.Error.Jump) != 0)
    return false;
  jpeg_create_decompress(&info);
  reader.Created = true;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    return false;
  if (int64_t(info.image_width) != width || int64_t(info.image_height) != height)
    return false;
  if (info.jpeg_color_space == JCS_YCbCr && info.num_components == 3)
    level.Planes.Colour = TColour::YCbCr;
  else if (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1)
    level.Planes.Colour = TColour::Grey;
  else
    return false; // RGB, CMYK, YCCK: libvips converts those
  // Chroma subsampled by whole factors only.
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    if (info.max_h_samp_factor % component.h_samp_factor != 0 ||
        info.max_v_samp_factor % component.v_samp_factor != 0)
      return false;
  }
  const tjscalingfactor scale = PickJpegScale(width, height, largest);
  info.scale_num = unsigned(scale.num);
  info.scale_denom = unsigned(scale.denom);
  info.raw_data_out = TRUE;
  // The fast inverse DCT: about 5 % of the page's time. Against a full-size
  // Lanczos reduction of the accurately decoded page it leaves the 800-box
  // picture at 44 instead of 49 dB, and the JPEG written from it at 31.8
  // instead of 31.9 dB (text pages; the encoder's own loss dominates).
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  level.Width = int32_t(info.output_width);
  level.Height = int32_t(info.output_height);
  const int imcuRows = info.max_v_samp_factor * info.min_DCT_scaled_size;
  std::vector<JSAMPROW>* rows = reader.Rows;
  JSAMPARRAY arrays[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const int blockRows = component.v_samp_factor * component.DCT_scaled_size;
    const int32_t paddedWidth = int32_t(component.width_in_blocks) * component.DCT_scaled_size;
    const int32_t paddedHeight = int32_t(info.total_iMCU_rows) * blockRows;
    TPlane& plane = level.Planes.Planes.emplace_back(paddedWidth, paddedHeight);
    rows[c].resize(size_t(blockRows));
    arrays[c] = rows[c].data();
    // The picture's own extent in this plane's samples, and the samples
    // that hold it (the rest is padding of the coded picture). A reduced
    // decode may give subsampled chroma larger blocks than the luma, so the
    // planes' ratio is that of samples times block sizes.
    const double across = double(info.max_h_samp_factor * info.min_DCT_scaled_size) /
                          (component.h_samp_factor * component.DCT_scaled_size);
    const double down = double(info.max_v_samp_factor * info.min_DCT_scaled_size) /
                        (component.v_samp_factor * component.DCT_scaled_size);
    level.ExtentWidth.push_back(level.Width / across);
    level.ExtentHeight.push_back(level.Height / down);
    plane.Width = std::min(paddedWidth, int32_t(std::ceil(level.Width / across)));
    plane.Height = std::min(paddedHeight, int32_t(std::ceil(level.Height / down)));
  }
  for (JDIMENSION imcu = 0; info.output_scanline < info.output_height; ++imcu) {
    for (int c = 0; c < info.num_components; ++c) {
      const size_t blockRows = rows[c].size();
      for (size_t r = 0; r < blockRows; ++r)
        rows[c][r] = level.Planes.Planes[size_t(c)].Row(int32_t(imcu * blockRows + r));
    }
    if (jpeg_read_raw_data(&info, arrays, JDIMENSION(imcuRows)) == 0)
      return false; // the data ended: a damaged picture
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The JPEG's Y, Cb and Cr planes (or its grey plane) straight from
// libjpeg-turbo; false when that decoder refuses the picture or warns about
// it, so that libvips, with its usual messages and warnings, takes over.
bool DecodeJpegPlanes(const std::string& bytes, int32_t width, int32_t height, TImageSize largest, TLevel& out) {
  if (!LooksLikeJpeg(bytes) || bytes.size() > std::numeric_limits<unsigned long>::max())
    return false;
  TLevel level;
  TJpegReader reader;
  if (!ReadJpegPlanes(reader, bytes, width, height, largest, level) || reader.Error.Warned)
    return false;
  out = std::move(level);
  return true;
}

// Any picture as 8-bit sRGB plus, when it has one, an alpha band; the same
// conversions as GDIUtils makes.
VImage ToSrgb(VImage in) {
  VipsInterpretation space = vips_image_guess_interpretation(in.get_image());
  if ((space != VIPS_INTERPRETATION_sRGB || in.format() != VIPS_FORMAT_UCHAR) &&
      vips_colourspace_issupported(in.get_image()))
    in = in.colourspace(VIPS_INTERPRETATION_sRGB, VImage::option()->set("source_space", space));
  if (in.format() != VIPS_FORMAT_UCHAR)
    in = in.cast(VIPS_FORMAT_UCHAR);
  if (in.bands() >= 4)
    return in.extract_band(0, VImage::option()->set("n", 4));
  if (in.bands() == 3)
    return in;
  VImage grey = in.extract_band(0);
  VImage rgb = grey.bandjoin(grey).bandjoin(grey);
  return in.bands() == 2 ? rgb.bandjoin(in.extract_band(1)) : rgb;
}

// libvips resampling of an RGBA picture, weighted by alpha (premultiplied),
// to exactly width x height.
VImage ScaledRgba(const VImage& rgba, int32_t width, int32_t height) {
  VImage in = rgba.premultiply();
  const double factor = std::max(double(in.width()) / width, double(in.height()) / height);
  auto options = VImage::option()
                     ->set("vscale", double(height) / in.height())
                     ->set("kernel", VIPS_KERNEL_LANCZOS3)
                     ->set("gap", factor <= MaxFullKernelFactor ? 0.0 : MaxFullKernelFactor / 2);
  VImage out = in.resize(double(width) / in.width(), options);
  if (out.width() != width || out.height() != height)
    out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return out.unpremultiply().cast(VIPS_FORMAT_UCHAR).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage TransparentCanvas(int32_t width, int32_t height) {
  return VImage::black(width, height, VImage::option()->set("bands", 4))
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace

namespace {

// The size of a JPEG from the markers in its first bytes, read by
// libjpeg-turbo as libvips would read them; none when the header does not
// lie within those bytes or the decoder has anything to say about it.
constexpr size_t JpegHeaderBytes = 256 * 1024;

std::optional<TImageSize> JpegHeaderSizeOf(const std::string& whole) {
  const std::string bytes = whole.substr(0, JpegHeaderBytes);
  if (bytes.empty())
    return std::nullopt;
  tjhandle decoder = ThreadJpegDecoder();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (!LooksLikeJpeg(bytes) || decoder == nullptr ||
      tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &width,
                          &height, &subsampling, &colourspace) != 0 ||
      width < 1 || height < 1)
    return std::nullopt;
  return TImageSize{width, height};
}

std::optional<TImageSize> JpegHeaderSize(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return std::nullopt;
  std::string bytes(JpegHeaderBytes, '\0');
  const ssize_t n = ::pread(file, bytes.data(), bytes.size(), 0);
  ::close(file);
  if (n <= 0)
    return std::nullopt;
  bytes.resize(size_t(n));
  return JpegHeaderSizeOf(bytes);
}

TImageSize CheckedPictureSize(TImageSize size, const std::string& name) {
  if (int64_t(size.Width) * size.Height > MaxPicturePixels)
    throw Exception("Cannot load picture " + Quoted(name) + ": " + std::to_string(size.Width) + " x " +
                    std::to_string(size.Height) + " pixels is too large");
  return size;
}

} // namespace

namespace {

// The size from a JPEG's header when there is one, else from libvips'
// reading of source; pictures beyond the pixel limit are refused.
TImageSize PictureSize(const std::optional<TImageSize>& jpeg, const std::function<vips::VSource()>& source,
                       const std::string& name) {
  EnsureVips();
  if (jpeg) return CheckedPictureSize(*jpeg, name);
  try {
    VImage image =
        VImage::new_from_source(source(), "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    return CheckedPictureSize({image.width(), image.height()}, name);
  } catch (const vips::VError& e) {
    throw Exception("Cannot load picture " + Quoted(name) + ": " + VipsMessage(e));
  }
}

} // namespace

TImageSize ReadPictureSize(const std::string& bytes, const std::string& name) {
  return PictureSize(JpegHeaderSizeOf(bytes), [&] { return vips::VSource::new_from_memory(bytes.data(), bytes.size()); },
                     name);
}

TImageSize ReadPictureSize(const std::string& path) {
  // Most first elements are JPEGs: their size without libvips's search
  // through every loader. A source, not a file name: libvips would read
  // "[...]" in a name as options.
  return PictureSize(JpegHeaderSize(path), [&] { return vips::VSource::new_from_file(path.c_str()); }, path);
}

struct TPagePicture::TData {
  std::string Name;
  std::string Bytes; // the header picture may read from these; kept until the end
  VImage Header;     // lazily loaded: size and metadata without decoding
  VImage Metadata;   // what the canvases carry over: the header, or the converted picture
  std::optional<TPictureMetadata> Carried; // the same, for the page pictures' own encoders
  // Pictures with alpha: the whole picture as RGBA, resampled by libvips.
  VImage Rgba;
  // All others: the decoded picture first, then each size made from it.
  std::vector<TLevel> Levels;

  // The smallest level at least width x height, else the largest.
  const TLevel& Source(int32_t width, int32_t height) const {
    const TLevel* best = &Levels.front();
    for (const TLevel& level : Levels)
      if (level.Width >= width && level.Height >= height &&
          (best->Width < width || best->Height < height ||
           int64_t(level.Width) * level.Height < int64_t(best->Width) * best->Height))
        best = &level;
    return *best;
  }

  // The window of the whole picture scaled to width x height.
  TPlanes Resampled(int32_t width, int32_t height, const TWindow& window) const {
    const TLevel& source = Source(width, height);
    TPlanes planes;
    planes.Colour = source.Planes.Colour;
    for (size_t i = 0; i < source.Planes.Planes.size(); ++i)
      planes.Planes.push_back(LanczosResample(source.Planes.Planes[i], source.ExtentWidth[i],
                                              source.ExtentHeight[i], width, height, window));
    return planes;
  }

  // The whole picture at width x height, kept as a source for smaller ones.
  const TLevel& Level(int32_t width, int32_t height) {
    // Only a level whose every plane has that size (not a decoded one with
    // subsampled chroma) can be taken as it is.
    for (const TLevel& level : Levels)
      if (level.Width == width && level.Height == height &&
          std::all_of(level.Planes.Planes.begin(), level.Planes.Planes.end(),
                      [&](const TPlane& p) { return p.Width == width && p.Height == height; }))
        return level;
    TLevel level;
    level.Width = width;
    level.Height = height;
    level.Planes = Resampled(width, height, TWindow{0, 0, width, height});
    level.ExtentWidth.assign(level.Planes.Planes.size(), width);
    level.ExtentHeight.assign(level.Planes.Planes.size(), height);
    Levels.push_back(std::move(level));
    return Levels.back();
  }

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
  if (int64_t(data.Header.width()) * data.Header.height() > MaxPicturePixels)
    throw Exception("Cannot load picture " + Quoted(name) + ": " + std::to_string(data.Header.width()) + " x " +
                    std::to_string(data.Header.height()) + " pixels is too large");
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
  if (!data.Levels.empty() || !data.Rgba.is_null())
    return;
  const int32_t width = data.Header.width();
  const int32_t height = data.Header.height();
  TLevel decoded;
  if (DecodeJpegPlanes(data.Bytes, width, height, largest, decoded)) {
    data.Levels.push_back(std::move(decoded));
    return;
  }
  try {
    const VImage picture = ToSrgb(data.Header);
    data.Metadata = picture;
    if (picture.bands() == 4) {
      data.Rgba = ComputeHere(picture);
      return;
    }
    // Opaque: computed here in strips, straight into planes for the fast
    // resampler.
    decoded.Width = width;
    decoded.Height = height;
    decoded.Planes.Colour = TColour::Rgb;
    for (int band = 0; band < 3; ++band)
      decoded.Planes.Planes.emplace_back(width, height);
    TRegion region(picture.get_image());
    constexpr int Strip = 64;
    for (int top = 0; top < height; top += Strip) {
      VipsRect rect{0, top, width, std::min(Strip, height - top)};
      if (vips_region_prepare(region.Region, &rect) != 0)
        throw vips::VError();
      for (int y = rect.top; y < rect.top + rect.height; ++y)
        SplitRgb(reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region.Region, 0, y)), width,
                 decoded.Planes.Planes[0].Row(y), decoded.Planes.Planes[1].Row(y), decoded.Planes.Planes[2].Row(y));
    }
    decoded.ExtentWidth.assign(3, width);
    decoded.ExtentHeight.assign(3, height);
    data.Levels.push_back(std::move(decoded));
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
      const TLevel& level = data.Level(boxWidth, boxHeight);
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
      const TPlanes planes = data.Resampled(width, height, window);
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

void WritePictureFile(const std::string& path, const std::string& bytes) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (file < 0)
    throw Exception("Cannot save picture " + Quoted(path) + ": " + std::strerror(errno));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  if (::close(file) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    throw Exception("Cannot save picture " + Quoted(path) + ": " + std::strerror(error));
  }
}

} // namespace ldk
