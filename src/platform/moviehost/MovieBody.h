#pragma once
// The parts of a SWF movie the host reads itself: its body (what follows the
// 8-byte header, inflated when the file is zlib-compressed) and the tags in
// it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ldk {

// The body of the movie file's bytes, uncompressed ("FWS") or inflated
// ("CWS"); nullopt for anything else (LZMA "ZWS", not a movie, a broken
// zlib stream). With whole, the body must inflate completely and declare at
// most maxBytes; otherwise its first maxBytes, or as many as the bytes given
// (perhaps only the file's start) hold, are enough.
std::optional<std::vector<uint8_t>> MovieBody(const std::vector<uint8_t>& file, size_t maxBytes, bool whole);

// Where a body's tags start: after the frame rectangle, rate and count.
// nullopt when the body is too short to hold them.
std::optional<size_t> FirstTagOffset(const std::vector<uint8_t>& body);

struct TSwfTag {
  uint16_t Code = 0;
  const uint8_t* Data = nullptr;
  size_t Length = 0;
};

// The tag at offset at of data (short or long header), and at moved past
// it; nullopt when its header or its body runs past size.
std::optional<TSwfTag> NextTag(const uint8_t* data, size_t size, size_t& at);

} // namespace ldk
