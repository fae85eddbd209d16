#pragma once
// The background colour a SWF movie sets in its first tags, so that the
// host can show it before the emulator draws the first frame.
#include <cstdint>
#include <optional>
#include <string>

namespace ldk {

// 0xRRGGBB from the movie's SetBackgroundColor tag, looked for among the
// tags before its first frame; nullopt when the file cannot be read, is not
// an uncompressed ("FWS") or zlib-compressed ("CWS") movie, or sets none.
std::optional<uint32_t> ReadMovieBackground(const std::string& path);

} // namespace ldk
