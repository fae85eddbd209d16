#include "platform/moviehost/MovieBackground.h"

#include "platform/moviehost/MovieBody.h"

#include <fstream>
#include <vector>

namespace ldk {

namespace {

// The colour tag comes before the first frame; a movie's first tags are
// small, so this much of the file, and of its body, is enough to find it.
constexpr size_t Prefix = 64 * 1024;

} // namespace

std::optional<uint32_t> ReadMovieBackground(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> start(8 + Prefix);
  in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<size_t>(in.gcount()));
  const auto body = MovieBody(start, Prefix, false);
  if (!body) return std::nullopt;
  const auto first = FirstTagOffset(*body);
  if (!first) return std::nullopt;
  size_t at = *first;
  while (const auto tag = NextTag(body->data(), body->size(), at)) {
    if (tag->Code == 9 && tag->Length >= 3) return (tag->Data[0] << 16) | (tag->Data[1] << 8) | tag->Data[2];
    if (tag->Code == 0 || tag->Code == 1) return std::nullopt; // end, or the first frame shown
  }
  return std::nullopt;
}

} // namespace ldk
