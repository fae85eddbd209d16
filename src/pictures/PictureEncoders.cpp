/*
 * Turns pictures that a callback delivers row by row into complete JPEG or PNG files held in a
 * string. The JPEG path feeds one reused row at a time to libjpeg, whose errors jump back into the
 * compression function and become exceptions only after it has returned. The PNG path gathers the
 * whole picture first, compresses it in one call and then assembles the chunks by hand. Both take
 * the same metadata, read from a libvips image, and leave out parts that are empty or do not fit
 * the format.
 */
#include "pictures/PictureEncoders.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <libdeflate.h>
#include <vips/vips8>

#include "text/Errors.h"

namespace ldk {

namespace {

constexpr char ExifPrefix[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr char XmpNamespace[] = "http://ns.adobe.com/xap/1.0/"; // with its terminating zero
// The most that one JPEG marker holds.
constexpr size_t MaxMarkerBytes = 65533;

// A missing field and an unreadable one both give an empty string. The error text is cleared so
// that it does not turn up in the message of a later libvips failure.
std::string BlobOf(const vips::VImage& image, const char* name) {
  VipsImage* in = image.get_image();
  if (vips_image_get_typeof(in, name) == 0)
    return {};
  const void* data = nullptr;
  size_t length = 0;
  if (vips_image_get_blob(in, name, &data, &length) != 0) {
    vips_error_clear();
    return {};
  }
  return std::string(static_cast<const char*>(data), length);
}

// The length is passed separately because the prefixes contain zero bytes, at which a C string
// comparison would stop.
bool StartsWith(const std::string& bytes, const char* prefix, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// An EXIF block as TIFF data (PNG's eXIf), or empty when it is neither that
// nor a JPEG's APP1 payload.
std::string ExifTiff(const std::string& exif) {
  if (StartsWith(exif, ExifPrefix, sizeof ExifPrefix))
    return exif.substr(sizeof ExifPrefix);
  if (StartsWith(exif, "II*\0", 4) || StartsWith(exif, "MM\0*", 4))
    return exif;
  return {};
}

// ---------------------------------------------------------------------------
// JPEG

struct TJpegError {
  jpeg_error_mgr Manager; // first: libjpeg sees only this part
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while the error state that libjpeg filled in is still at hand.
extern "C" void JpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  (*info->err->format_message)(info, error->Message);
  std::longjmp(error->Jump, 1);
}

// Warnings of the compressor (there are hardly any) are not printed.
extern "C" void JpegSilent(j_common_ptr) {}

struct TJpegState {
  jpeg_compress_struct Info{};
  TJpegError Error;
  // Set once jpeg_create_compress has returned, so the destructor does not destroy a compressor
  // that was never set up.
  bool Created = false;
  // Null and a zero size make jpeg_mem_dest allocate the buffer itself with malloc, hence the free
  // in the destructor.
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;

  TJpegState() {
    Info.err = jpeg_std_error(&Error.Manager);
    Error.Manager.error_exit = JpegFail;
    Error.Manager.output_message = JpegSilent;
  }
  ~TJpegState() {
    if (Created)
      jpeg_destroy_compress(&Info);
    std::free(Buffer);
  }
  TJpegState(const TJpegState&) = delete;
  TJpegState& operator=(const TJpegState&) = delete;
};

UINT16 Density(double perUnit) { return UINT16(std::clamp(std::lround(perUnit), 1L, 65535L)); }

// The whole compression; false when libjpeg fails, with its message in
// state.Error. Holds nothing that a jump out of libjpeg would leak: what
// must be freed is in state, and rows runs to its end before libjpeg does.
bool CompressJpeg(TJpegState& state, int32_t width, int32_t height, TJpegRows colours, const TRowSource& rows,
                  const TPictureMetadata& metadata, const std::string& exif, int quality, uint8_t* row) {
  jpeg_compress_struct& info = state.Info;
  // An error in any libjpeg call below arrives here as a second return from setjmp, with a value
  // other than zero.
  if (setjmp(state.Error.Jump) != 0)
    return false;
  jpeg_create_compress(&info);
  state.Created = true;
  jpeg_mem_dest(&info, &state.Buffer, &state.Size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = colours == TJpegRows::YCbCr ? JCS_YCbCr : JCS_RGB;
  // Needs in_color_space, from which it chooses the colour space of the file. It also resets
  // quality and density, so both must be set after it.
  jpeg_set_defaults(&info);
  // TRUE keeps the quantisation values within 8 bits, which baseline JPEG demands.
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  if (metadata.XRes > 0 && metadata.YRes > 0) {
    // Converts from pixels per millimetre to the unit the file names: 1 stands for dots per inch,
    // 2 for dots per centimetre.
    const double perUnit = metadata.Inches ? 25.4 : 10.0;
    info.density_unit = metadata.Inches ? 1 : 2;
    info.X_density = Density(metadata.XRes * perUnit);
    info.Y_density = Density(metadata.YRes * perUnit);
  }
  // Markers may be written only between this call and the first scanline.
  jpeg_start_compress(&info, TRUE);
  if (!exif.empty() && exif.size() <= MaxMarkerBytes)
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()), unsigned(exif.size()));
  // The namespace takes 29 bytes with its zero, so the largest packet that fits is 65504 bytes. A
  // larger one is left out and the picture is still written.
  if (!metadata.Xmp.empty() && metadata.Xmp.size() + sizeof XmpNamespace <= MaxMarkerBytes) {
    std::string xmp(XmpNamespace, sizeof XmpNamespace);
    xmp += metadata.Xmp;
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(xmp.data()), unsigned(xmp.size()));
  }
  // Needs no size check: libjpeg spreads a long profile over several markers.
  if (!metadata.Icc.empty())
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(metadata.Icc.data()),
                           unsigned(metadata.Icc.size()));
  // jpeg_write_scanlines advances next_scanline, so rows is asked for 0 to height - 1 in order,
  // each time into the same buffer.
  while (info.next_scanline < info.image_height) {
    rows(int32_t(info.next_scanline), row);
    JSAMPROW pointer = row;
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  // Flushes the last bytes and stores the final address and length in state.Buffer and state.Size.
  jpeg_finish_compress(&info);
  return true;
}

// ---------------------------------------------------------------------------
// PNG

struct TDeflateRelease {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One compressor per thread, made at first use and kept until the thread ends, because a
// libdeflate compressor must not serve two threads at once. Null when the allocation failed.
libdeflate_compressor* ThreadCompressor() {
  // Level 1: the thumbnails of a book are written about three times faster
  // than at zlib's usual level 6, and come out about 4 % larger.
  thread_local std::unique_ptr<libdeflate_compressor, TDeflateRelease> compressor(libdeflate_alloc_compressor(1));
  return compressor.get();
}

// PNG stores its numbers with the highest byte first: 800 becomes 0, 0, 3, 32.
void PutBigEndian(std::string& out, uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// Appends length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, which is why start is taken after the length. The array reference admits
// only types of four letters plus the terminator.
void PutChunk(std::string& out, const char (&type)[5], const std::string& data) {
  PutBigEndian(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  PutBigEndian(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// bytes as a zlib stream; empty when the compressor fails.
std::string Deflated(const void* bytes, size_t length) {
  libdeflate_compressor* compressor = ThreadCompressor();
  if (compressor == nullptr)
    return {};
  // The bound is the worst case for this length, and the string is then cut to what was written. A
  // valid zlib stream has at least a header and a checksum, so an empty result can only mean
  // failure.
  std::string out(libdeflate_zlib_compress_bound(compressor, length), '\0');
  const size_t written = libdeflate_zlib_compress(compressor, bytes, length, out.data(), out.size());
  out.resize(written);
  return out;
}

} // namespace

TPictureMetadata MetadataOf(const vips::VImage& image) {
  TPictureMetadata metadata;
  metadata.XRes = image.xres();
  metadata.YRes = image.yres();
  VipsImage* in = image.get_image();
  const char* unit = nullptr;
  // Without this field Inches keeps its default of true, and any text other than "cm" counts as
  // inches.
  if (vips_image_get_typeof(in, "resolution-unit") == G_TYPE_STRING &&
      vips_image_get_string(in, "resolution-unit", &unit) == 0 && unit != nullptr)
    metadata.Inches = std::strcmp(unit, "cm") != 0;
  vips_error_clear();
  metadata.Icc = BlobOf(image, VIPS_META_ICC_NAME);
  metadata.Exif = BlobOf(image, VIPS_META_EXIF_NAME);
  metadata.Xmp = BlobOf(image, VIPS_META_XMP_NAME);
  return metadata;
}

std::string EncodeJpeg(int32_t width, int32_t height, TJpegRows colours, const TRowSource& rows,
                       const TPictureMetadata& metadata, const std::string& context, int quality) {
  if (width < 1 || height < 1)
    throw Exception(context + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels");
  // Stripping the prefix and putting it back gives both accepted forms of the block the same
  // shape; a block of neither form is dropped.
  std::string exif = ExifTiff(metadata.Exif);
  if (!exif.empty())
    exif.insert(0, ExifPrefix, sizeof ExifPrefix);
  // Owned here and not in CompressJpeg, so that a jump out of libjpeg does not skip its
  // destructor.
  std::vector<uint8_t> row(size_t(width) * 3);
  TJpegState state;
  if (!CompressJpeg(state, width, height, colours, rows, metadata, exif, quality, row.data()))
    throw Exception(context + ": " + state.Error.Message);
  return std::string(reinterpret_cast<const char*>(state.Buffer), state.Size);
}

std::string EncodePng(int32_t width, int32_t height, int bands, const TRowSource& rows,
                      const TPictureMetadata& metadata, const std::string& context) {
  if (width < 1 || height < 1 || (bands != 3 && bands != 4))
    throw Exception(context + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels and " + std::to_string(bands) + " bands");
  // One filter byte and the pixels: 1000 x 1500 in RGB gives a stride of 3001 and 4501500 bytes in
  // all. With positive 32-bit sides and at most four bands the 64-bit product cannot wrap, so the
  // limit check holds.
  const uint64_t stride = 1 + uint64_t(width) * uint64_t(bands);
  if (stride * uint64_t(height) > MaxFastPngBytes)
    throw Exception(context + ": the picture is too large to be written in one piece");
  // Every row with filter type 0 (none) in front.
  std::vector<uint8_t> raw(size_t(stride * uint64_t(height)));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = raw.data() + size_t(stride) * size_t(y);
    line[0] = 0;
    rows(y, line + 1);
  }
  const std::string pixels = Deflated(raw.data(), raw.size());
  if (pixels.empty())
    throw Exception(context + ": the compressor failed");
  raw = {};

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, uint32_t(width));
  PutBigEndian(header, uint32_t(height));
  header += char(8);                     // bits per sample
  header += char(bands == 4 ? 6 : 2);    // RGBA or RGB
  header.append(3, '\0');                // deflate, adaptive filtering, no interlace
  PutChunk(png, "IHDR", header);
  // The profile must stand before the pixel data. If it cannot be compressed the picture goes out
  // without it, whereas a failure on the pixels raises.
  if (!metadata.Icc.empty()) {
    const std::string profile = Deflated(metadata.Icc.data(), metadata.Icc.size());
    // The five bytes are the profile name, its terminating zero and compression method 0
    // (deflate).
    if (!profile.empty())
      PutChunk(png, "iCCP", std::string("icc\0\0", 5) + profile);
  }
  if (const std::string exif = ExifTiff(metadata.Exif); !exif.empty())
    PutChunk(png, "eXIf", exif);
  if (metadata.XRes > 0 && metadata.YRes > 0) {
    // Pixels per metre.
    std::string physical;
    // Millimetres to metres: 11.811 becomes 11811. The upper bound is the largest integer PNG
    // allows.
    PutBigEndian(physical, uint32_t(std::clamp(std::lround(metadata.XRes * 1000), 1L, 0x7FFFFFFFL)));
    PutBigEndian(physical, uint32_t(std::clamp(std::lround(metadata.YRes * 1000), 1L, 0x7FFFFFFFL)));
    physical += char(1);
    PutChunk(png, "pHYs", physical);
  }
  // The length 22 is the keyword's 17 letters and five zero bytes; without it the string would end
  // at the first zero.
  if (!metadata.Xmp.empty())
    // Keyword, no compression, no language, no translated keyword.
    PutChunk(png, "iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + metadata.Xmp);
  PutChunk(png, "IDAT", pixels);
  PutChunk(png, "IEND", {});
  return png;
}

} // namespace ldk
