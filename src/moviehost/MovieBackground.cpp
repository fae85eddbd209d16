#include "moviehost/MovieBackground.h"

#include "swf/SwfBody.h"

#include <exception>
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
  TSwfBody body;
  try {
    body = ReadSwfBodyStart(start, Prefix);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Only the file's start was read, so a body cut off there is expected:
  // the tags before the cut are whole.
  if (body.Read.Status == TSwfRead::NotAMovie || body.Read.Status == TSwfRead::Damaged) return std::nullopt;
  TSwfTagReader tags = TSwfTagReader::ForBody(body.Bytes);
  while (const auto tag = tags.Next()) {
    if (tag->Code == SwfTagSetBackgroundColor && tag->Length >= 3)
      return (tag->Data[0] << 16) | (tag->Data[1] << 8) | tag->Data[2];
    if (tag->Code == SwfTagEnd || tag->Code == SwfTagShowFrame) return std::nullopt;
  }
  return std::nullopt;
}

} // namespace ldk
