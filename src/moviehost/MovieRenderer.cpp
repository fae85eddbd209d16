#include "moviehost/MovieRenderer.h"

#include "swf/SwfBody.h"
#include "swf/uBitsEngine.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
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

// True when a record of the button may carry filters or a blend mode, or
// the records are cut off.
bool ButtonNeedsWebGL(const uint8_t* data, size_t size) {
  TMemoryByteStream stream(data, size);
  TBitsEngine bits(stream);
  // Character id, menu flag, offset of the actions.
  stream.Seek(5);
  for (;;) {
    const uint32_t flags = bits.ReadBits(8);
    if (bits.CutOff()) return true;
    if (flags == 0) return false;
    if (flags & 0x30) return true; // a filter list or a blend mode
    stream.Seek(stream.Position() + 4); // character id, depth
    // The placement matrix: scale, rotation (two fields each), translation.
    for (int part = 0; part < 2; ++part) {
      if (bits.ReadBits(1) != 0) {
        const int n = static_cast<int>(bits.ReadBits(5));
        bits.ReadBits(n);
        bits.ReadBits(n);
      }
    }
    const int n = static_cast<int>(bits.ReadBits(5));
    bits.ReadBits(n);
    bits.ReadBits(n);
    if (bits.CutOff()) return true;
    bits.AlignToByte();
    // The colour transform with alpha: four fields per part.
    const bool hasAdd = bits.ReadBits(1) != 0;
    const bool hasMult = bits.ReadBits(1) != 0;
    const int m = static_cast<int>(bits.ReadBits(4));
    for (int part = 0; part < int(hasMult) + int(hasAdd); ++part)
      for (int field = 0; field < 4; ++field) bits.ReadBits(m);
    if (bits.CutOff()) return true;
    bits.AlignToByte();
  }
}

// True when a tag of the list may need the WebGL renderer, or the list is
// cut off.
bool TagsNeedWebGL(TSwfTagReader tags, int depth) {
  while (const auto tag = tags.Next()) {
    switch (tag->Code) {
    case SwfTagEnd:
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
      if (tag->Length < 4 || depth > 4 || TagsNeedWebGL(TSwfTagReader(tag->Data + 4, tag->Length - 4), depth + 1))
        return true;
      break;
    default:
      break;
    }
  }
  return tags.Status() != TSwfRead::Whole;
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
  TSwfBody body;
  try {
    body = ReadSwfBody(file, MaxBodyBytes + 8);
  } catch (const std::exception&) {
    return TMovieRenderer::WebGL;
  }
  if (body.Read.Status != TSwfRead::Whole || body.Bytes.empty()) return TMovieRenderer::WebGL;
  const std::string_view text(reinterpret_cast<const char*>(body.Bytes.data()), body.Bytes.size());
  for (const auto name : WebGLNames)
    if (text.find(name) != std::string_view::npos) return TMovieRenderer::WebGL;
  return TagsNeedWebGL(TSwfTagReader::ForBody(body.Bytes), 0) ? TMovieRenderer::WebGL : TMovieRenderer::Canvas;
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
