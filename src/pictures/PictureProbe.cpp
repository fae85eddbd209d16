#include "pictures/PictureProbe.h"

#include <turbojpeg.h>
#include <vips/vips8>

#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "pictures/JpegPlanes.h"
#include "pictures/VipsRuntime.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

namespace {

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

// The size of a JPEG from the markers in its first bytes; none when the
// header does not lie within those bytes or the decoder has anything to say
// about it.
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

// The size from a JPEG's header when there is one, else from libvips'
// reading of source; pictures beyond the pixel limit are refused.
TImageSize PictureSize(const std::optional<TImageSize>& jpeg, const std::function<vips::VSource()>& source,
                       const std::string& name) {
  EnsureVips();
  if (jpeg) return CheckedPictureSize(*jpeg, name);
  try {
    // new_from_source takes the options over; until then they are ours to
    // free, also when source() throws.
    std::unique_ptr<vips::VOption> options(vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    vips::VSource from = source();
    vips::VImage image = vips::VImage::new_from_source(from, "", options.release());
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

} // namespace ldk
