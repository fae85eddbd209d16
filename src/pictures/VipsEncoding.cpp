/*
 * Encodes a libvips picture into memory with the saver that the extension selects, then copies the
 * bytes into a string. Failures of libvips become exceptions that name the target and, when known,
 * the source.
 */
#include "pictures/VipsEncoding.h"

#include <vips/vips8>

#include <vector>

#include "pictures/VipsRuntime.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

using vips::VImage;

// Pixels are computed while they are encoded, so a source that turns out to
// be damaged only now fails here: the message names it too.
std::string EncodeByExtension(const VImage& canvas, const std::string& path, const std::string& sourceName) {
  EnsureVips();
  const std::string ext = LowerAscii(ExtractFileExt(path));
  VipsBlob* blob = nullptr;
  try {
    if (ext == ".png") {
      blob = canvas.pngsave_buffer();
    } else if (ext == ".jpg" || ext == ".jpeg") {
      // JPEG has no alpha channel, so transparent pixels are blended onto white first.
      VImage opaque = canvas;
      if (canvas.has_alpha())
        opaque = canvas.flatten(VImage::option()->set("background", std::vector<double>{255.0, 255.0, 255.0}))
                     .cast(VIPS_FORMAT_UCHAR);
      blob = opaque.jpegsave_buffer();
    } else if (ext == ".gif") {
      blob = canvas.gifsave_buffer();
    } else if (ext == ".bmp") {
      // The format has to be named because a buffer has no file name to take it from.
      blob = canvas.magicksave_buffer(VImage::option()->set("format", "bmp"));
    } else if (ext == ".tif") {
      blob = canvas.tiffsave_buffer();
    } else {
      // The match is exact, so ".tiff" ends here too, although ".tif" is written.
      throw Exception("Cannot save picture " + Quoted(path) + ": no encoder for the extension \"" + ext + "\"");
    }
  } catch (const vips::VError& e) {
    throw Exception("Cannot save picture " + Quoted(path) +
                    (sourceName.empty() ? "" : " from " + Quoted(sourceName)) + ": " + VipsMessage(e));
  }
  // The saver hands over a reference to the blob. Dropping it in a destructor frees it after the
  // string below is built, and also when building that string throws.
  struct TBlobRelease {
    VipsBlob* Blob;
    ~TBlobRelease() { vips_area_unref(VIPS_AREA(Blob)); }
  } release{blob};
  size_t size = 0;
  const void* data = vips_blob_get(blob, &size);
  // The size is passed along because encoded bytes may contain zeros.
  return std::string(static_cast<const char*>(data), size);
}

} // namespace ldk
