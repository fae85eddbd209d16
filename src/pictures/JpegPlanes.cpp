#include "pictures/JpegPlanes.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ldk {

namespace {

// Reduction that a decoder's reduced decode must leave to the resampling
// kernel. Measured on text pages: a JPEG reduced in the decoder and then by
// a factor of about two differs from a full-size Lanczos reduction by
// 29-30 dB PSNR; with three and more left it stays above 35 dB.
constexpr double KernelShare = 3.0;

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

} // namespace

bool LooksLikeJpeg(const std::string& bytes) {
  return bytes.size() > 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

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

} // namespace ldk
