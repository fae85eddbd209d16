#include "platform/moviehost/MovieRenderer.h"

#include "platform/moviehost/MovieBody.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace ldk {

namespace {

// A book's movies are read on the way to its first frame, so the look is
// bounded: a book with more movie data than this gets the WebGL renderer
// unread.
constexpr uintmax_t MaxFolderBytes = 8u << 20;
// The largest movie body looked into, once inflated.
constexpr size_t MaxBodyBytes = 64u << 20;

enum : uint16_t {
  TagEnd = 0,
  TagDefineButton2 = 34,
  TagDefineSprite = 39,
  TagFileAttributes = 69,
  TagPlaceObject3 = 70,
  TagDoAbcDefine = 72,
  TagDoAbc = 82,
  TagPlaceObject4 = 94,
};

// ActionScript 1 and 2 name what they use as zero-terminated strings (in
// constant pools and pushes); these reach what only the WebGL renderer draws.
constexpr std::string_view WebGLNames[] = {
    std::string_view("BitmapData\0", 11),
    std::string_view("filters\0", 8),
    std::string_view("blendMode\0", 10),
    std::string_view("cacheAsBitmap\0", 14),
};

// Bits of a button record's placement, most significant first.
class TBits {
public:
  TBits(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  std::optional<uint32_t> Read(unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (FBit / 8 >= FSize) return std::nullopt;
      value = (value << 1) | ((FData[FBit / 8] >> (7 - FBit % 8)) & 1u);
      ++FBit;
    }
    return value;
  }
  void Align() { FBit = (FBit + 7) / 8 * 8; }
  size_t BytePos() const { return FBit / 8; }
  void Skip(size_t bytes) { FBit += bytes * 8; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FBit = 0;
};

// True when a record of the button may carry filters or a blend mode.
bool ButtonNeedsWebGL(const uint8_t* data, size_t size) {
  // Character id, menu flag, offset of the actions.
  TBits bits(data, size);
  bits.Skip(5);
  for (;;) {
    const auto flags = bits.Read(8);
    if (!flags) return true;
    if (*flags == 0) return false;
    if (*flags & 0x30) return true; // a filter list or a blend mode
    bits.Skip(4);                   // character id, depth
    // The placement matrix: scale, rotation, translation.
    for (int part = 0; part < 2; ++part) {
      const auto has = bits.Read(1);
      if (!has) return true;
      if (*has) {
        const auto n = bits.Read(5);
        if (!n || !bits.Read(2 * *n)) return true;
      }
    }
    const auto n = bits.Read(5);
    if (!n || !bits.Read(2 * *n)) return true;
    bits.Align();
    // The colour transform with alpha.
    const auto hasAdd = bits.Read(1);
    const auto hasMult = bits.Read(1);
    const auto m = bits.Read(4);
    if (!hasAdd || !hasMult || !m) return true;
    if (*hasMult && !bits.Read(4 * *m)) return true;
    if (*hasAdd && !bits.Read(4 * *m)) return true;
    bits.Align();
  }
}

// True when a tag of the list may need the WebGL renderer, or the list is
// damaged.
bool TagsNeedWebGL(const uint8_t* data, size_t size, int depth) {
  size_t at = 0;
  while (at < size) {
    const auto tag = NextTag(data, size, at);
    if (!tag) return true;
    switch (tag->Code) {
    case TagEnd:
      return false;
    case TagFileAttributes:
      if (tag->Length >= 1 && (tag->Data[0] & 0x08)) return true; // ActionScript 3
      break;
    case TagDoAbc:
    case TagDoAbcDefine:
    case TagPlaceObject3:
    case TagPlaceObject4:
      return true;
    case TagDefineButton2:
      if (ButtonNeedsWebGL(tag->Data, tag->Length)) return true;
      break;
    case TagDefineSprite:
      // Sprite id and frame count, then its own tags.
      if (tag->Length < 4 || depth > 4 || TagsNeedWebGL(tag->Data + 4, tag->Length - 4, depth + 1)) return true;
      break;
    default:
      break;
    }
  }
  return false;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

const char* RendererName(TMovieRenderer renderer) {
  return renderer == TMovieRenderer::Canvas ? "canvas" : "wgpu-webgl";
}

TMovieRenderer RendererForMovie(const std::vector<uint8_t>& file) {
  const auto body = MovieBody(file, MaxBodyBytes, true);
  if (!body || body->empty()) return TMovieRenderer::WebGL;
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  for (const auto name : WebGLNames)
    if (text.find(name) != std::string_view::npos) return TMovieRenderer::WebGL;
  const auto first = FirstTagOffset(*body);
  if (!first) return TMovieRenderer::WebGL;
  return TagsNeedWebGL(body->data() + *first, body->size() - *first, 0) ? TMovieRenderer::WebGL
                                                                        : TMovieRenderer::Canvas;
}

TMovieRenderer RendererForFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  if (error) return TMovieRenderer::WebGL;
  uintmax_t total = 0;
  for (; it != end; it.increment(error)) {
    if (error) return TMovieRenderer::WebGL;
    if (!it->is_regular_file(error) || !SameTextIgnoringCase(it->path().extension().string(), ".swf")) continue;
    const uintmax_t size = it->file_size(error);
    if (error || (total += size) > MaxFolderBytes) return TMovieRenderer::WebGL;
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<uint8_t> file(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size())))
      return TMovieRenderer::WebGL;
    if (RendererForMovie(file) == TMovieRenderer::WebGL) return TMovieRenderer::WebGL;
  }
  return TMovieRenderer::Canvas;
}

} // namespace ldk
