#include "platform/moviehost/MovieBackground.h"

#include <zlib.h>

#include <fstream>
#include <vector>

namespace ldk {

namespace {

// The colour tag comes before the first frame; a movie's first tags are
// small, so this much of the body is enough to find it.
constexpr size_t BodyPrefix = 64 * 1024;

std::optional<std::vector<uint8_t>> BodyStart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t header[8];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (header[1] != 'W' || header[2] != 'S') return std::nullopt;
  std::vector<uint8_t> data(BodyPrefix);
  if (header[0] == 'F') {
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
  }
  if (header[0] != 'C') return std::nullopt;
  std::vector<uint8_t> packed(BodyPrefix);
  in.read(reinterpret_cast<char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  packed.resize(static_cast<size_t>(in.gcount()));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = data.data();
  z.avail_out = static_cast<uInt>(data.size());
  const int result = inflate(&z, Z_SYNC_FLUSH);
  const size_t produced = data.size() - z.avail_out;
  inflateEnd(&z);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return std::nullopt;
  data.resize(produced);
  return data;
}

} // namespace

std::optional<uint32_t> ReadMovieBackground(const std::string& path) {
  const auto body = BodyStart(path);
  if (!body || body->empty()) return std::nullopt;
  const std::vector<uint8_t>& b = *body;
  // Frame rectangle (5 bits of field size, four fields), rate, frame count.
  const unsigned bits = b[0] >> 3;
  size_t at = (5 + 4 * bits + 7) / 8 + 4;
  while (at + 2 <= b.size()) {
    const unsigned code = (b[at] | (b[at + 1] << 8)) >> 6;
    size_t length = b[at] & 0x3F;
    at += 2;
    if (length == 0x3F) {
      if (at + 4 > b.size()) return std::nullopt;
      length = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<size_t>(b[at + 3]) << 24);
      at += 4;
    }
    if (code == 9 && length >= 3 && at + 3 <= b.size()) return (b[at] << 16) | (b[at + 1] << 8) | b[at + 2];
    if (code == 0 || code == 1) return std::nullopt; // end, or the first frame shown
    if (length > b.size() - at) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

} // namespace ldk
