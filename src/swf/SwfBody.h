#pragma once
// A SWF movie past its header, read within bounds, for every reader that
// looks into movies: the header reader, and the movie host's background
// colour and renderer choice. The body is inflated with a limit on its
// size; its tags, and the bit fields of their records (TBitsEngine), are
// read only from the bytes there are. A body or tag that ends before its
// declared end is reported as cut off, with where it ends, and never read
// past.
#include "swf/uBitsEngine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ldk {

// How reading a body or a tag list ended.
enum class TSwfRead {
  Whole,       // up to its declared end (for a tag list: to the end of its bytes)
  CutOff,      // the bytes, or the compressed bytes, end before the declared end
  ShortStream, // the zlib stream of a compressed body ends before its declared length
  OverLimit,   // declares more than the reader takes, or than its compressed bytes can hold
  Damaged,     // a declared length with no room for a body; a body that is not a zlib stream
  NotAMovie,   // neither "FWS" nor "CWS"
};

struct TSwfBodyRead {
  TSwfRead Status = TSwfRead::Whole;
  // Bytes of the body read (and given to the sink).
  uint64_t Length = 0;
  // What was wrong, subject first; empty when whole.
  std::string Message;
};

// Deflate cannot expand its input by more than this factor; a compressed
// body declared longer than that cannot be genuine.
constexpr uint64_t SwfMaxDeflateRatio = 1032;

// Receives a body piece by piece, in order, so that a large body never has
// to be held whole.
using TSwfSink = std::function<void(const uint8_t* data, size_t size)>;

// The whole body of the movie in stream (from its start, wherever the
// stream is positioned): the bytes after the 8-byte header, inflated for
// "CWS", exactly as many as the header declares (FileLength - 8). Header
// bytes missing at the end of the stream read as 0, as the header reader
// reads them. A FileLength beyond maxFileLength, or a compressed body
// longer than its compressed bytes can hold, is over the limit and not
// read; a compressed movie must declare more than its header. Raises only
// when zlib cannot work (no memory).
TSwfBodyRead ReadSwfBody(TByteStream& stream, uint64_t maxFileLength, const TSwfSink& sink);

// The first `bytes` of the body at most (fewer when the header declares
// fewer). The stream may hold only the start of a file: the body then ends
// early (CutOff, Length says where), which leaves the bytes read usable.
TSwfBodyRead ReadSwfBodyStart(TByteStream& stream, uint64_t bytes, const TSwfSink& sink);

// The same for a movie's file, or its start, in memory; the body is kept.
struct TSwfBody {
  TSwfBodyRead Read;
  std::vector<uint8_t> Bytes;
};
TSwfBody ReadSwfBody(const std::vector<uint8_t>& file, uint64_t maxFileLength);
TSwfBody ReadSwfBodyStart(const std::vector<uint8_t>& file, uint64_t bytes);

// Tag codes that more than one reader looks for.
enum TSwfTagCode : uint16_t {
  SwfTagEnd = 0,
  SwfTagShowFrame = 1,
  SwfTagSetBackgroundColor = 9,
};

struct TSwfTag {
  uint16_t Code = 0;
  const uint8_t* Data = nullptr;
  size_t Length = 0;
  // Where its header starts in the list's bytes.
  size_t Offset = 0;
};

// The tags of a tag list, in order: a body's after its frame header, or
// those in a sprite's data. Short and long tag headers; a tag whose header
// or data runs past the end of the list ends the walk as cut off.
class TSwfTagReader {
public:
  // The tags in data[0, size); data is not owned and must outlive the reader.
  TSwfTagReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  // The tags of a movie body: they start after its frame rectangle, frame
  // rate and frame count. A body too short to hold those is cut off.
  static TSwfTagReader ForBody(const std::vector<uint8_t>& body);

  // The next tag; nullopt at the end of the list, or when the next tag is
  // cut off (Status then says so).
  std::optional<TSwfTag> Next();

  TSwfRead Status() const { return FStatus; }
  const std::string& Message() const { return FMessage; }
  // Where the next tag starts; for a cut-off one, where it started.
  size_t Offset() const { return FAt; }

private:
  void Cut(std::string message);

  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
  TSwfRead FStatus = TSwfRead::Whole;
  std::string FMessage;
};

} // namespace ldk
