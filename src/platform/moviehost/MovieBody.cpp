/*
 * Turns the bytes of a movie file into a sequence of tags. MovieBody drops the 8-byte header and
 * inflates the rest when needed, FirstTagOffset finds where the tags begin, and NextTag steps
 * through them as the caller passes the same offset variable again. Tags point into the body, so
 * it must outlive them.
 */
#include "platform/moviehost/MovieBody.h"

#include <zlib.h>

#include <algorithm>

namespace ldk {

std::optional<std::vector<uint8_t>> MovieBody(const std::vector<uint8_t>& file, size_t maxBytes, bool whole) {
  if (file.size() < 8 || file[1] != 'W' || file[2] != 'S') return std::nullopt;
  const uint32_t length = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
  // The declared length includes the header; testing for less than 8 first keeps the subtraction
  // from wrapping.
  if (whole && (length < 8 || length - 8 > maxBytes)) return std::nullopt;
  if (file[0] == 'F') {
    const size_t take = whole ? file.size() - 8 : std::min(file.size() - 8, maxBytes);
    return std::vector<uint8_t>(file.begin() + 8, file.begin() + 8 + static_cast<std::ptrdiff_t>(take));
  }
  if (file[0] != 'C') return std::nullopt;
  std::vector<uint8_t> body(whole ? length - 8 : maxBytes);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<uint8_t*>(file.data() + 8);
  z.avail_in = static_cast<uInt>(file.size() - 8);
  z.next_out = body.data();
  z.avail_out = static_cast<uInt>(body.size());
  const int result = inflate(&z, whole ? Z_FINISH : Z_SYNC_FLUSH);
  const size_t produced = body.size() - z.avail_out;
  inflateEnd(&z);
  // Z_BUF_ERROR with a full buffer means that all declared bytes arrived, though the stream's end
  // was not reached.
  const bool complete = result == Z_STREAM_END || (result == Z_BUF_ERROR && produced == body.size());
  if (whole ? !complete : (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)) return std::nullopt;
  body.resize(produced);
  return body;
}

std::optional<size_t> FirstTagOffset(const std::vector<uint8_t>& body) {
  if (body.empty()) return std::nullopt;
  // Frame rectangle (5 bits of field size, four fields), rate, frame count.
  const size_t offset = (5 + 4 * (body[0] >> 3) + 7) / 8 + 4;
  // A first byte of 0x78 means 15-bit fields: 65 bits round up to 9 bytes, and 4 more give offset
  // 13.
  if (offset > body.size()) return std::nullopt;
  return offset;
}

std::optional<TSwfTag> NextTag(const uint8_t* data, size_t size, size_t& at) {
  if (at > size || size - at < 2) return std::nullopt;
  // Code in the upper 10 bits, length in the lower 6: 0x0243 is code 9 with 3 bytes.
  const uint16_t head = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
  size_t length = head & 0x3F;
  size_t pos = at + 2;
  if (length == 0x3F) {
    if (size - pos < 4) return std::nullopt;
    length = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) | (static_cast<size_t>(data[pos + 3]) << 24);
    pos += 4;
  }
  if (length > size - pos) return std::nullopt;
  at = pos + length;
  return TSwfTag{static_cast<uint16_t>(head >> 6), data + pos, length};
}

} // namespace ldk
