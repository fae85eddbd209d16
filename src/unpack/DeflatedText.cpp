/*
 * Written text gathers in a pending buffer, passes through one zlib stream whenever that buffer is
 * full, and is kept as a list of deflated blocks. Reading inflates those blocks in order into a
 * sink. The first read ends the deflate stream, so writing has to be over before reading begins.
 * Reading can be repeated, since each read starts its own inflate stream and leaves the blocks as
 * they are.
 */
#include "unpack/DeflatedText.h"

#include "text/Errors.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace ldk {

namespace {

// Writes are gathered to this size before they are deflated: most are a few
// bytes.
constexpr size_t PendingBytes = size_t(64) << 10;
// Each block of deflated bytes.
constexpr size_t BlockBytes = size_t(64) << 10;

} // namespace

// Defined here so that the header needs no zlib. The zeroed z_stream leaves the allocator pointers
// null, which makes zlib use its own.
struct TDeflatedText::TStream {
  z_stream Z{};
};

TDeflatedText::TDeflatedText() : FStream(std::make_unique<TStream>()) {
  // The fastest level: the description is text of few words, and deflates
  // some 40 times at it (a 40 MB one in some 70 ms).
  if (deflateInit(&FStream->Z, 1) != Z_OK) throw Exception("Cannot deflate the book description: no memory");
  FPending.reserve(PendingBytes);
}

// It has to stand where TStream is complete, as the unique_ptr deletes one.
TDeflatedText::~TDeflatedText() { deflateEnd(&FStream->Z); }

void TDeflatedText::Write(std::string_view text) {
  if (FFinished) throw Exception("The book description is complete already");
  FLength += text.size();
  // With 65530 bytes pending, a write of 10 puts 6 in the buffer, has it deflated and emptied, and
  // leaves the other 4 pending.
  while (!text.empty()) {
    const size_t room = PendingBytes - FPending.size();
    FPending.append(text.substr(0, room));
    text.remove_prefix(std::min(room, text.size()));
    if (FPending.size() == PendingBytes) Deflate(false);
  }
}

void TDeflatedText::Deflate(bool finish) {
  z_stream& z = FStream->Z;
  z.next_in = reinterpret_cast<Bytef*>(FPending.data());
  z.avail_in = static_cast<uInt>(FPending.size());
  char out[PendingBytes];
  int status = Z_OK;
  // A full out may mean that zlib holds more, so it is called again. When finishing, only
  // Z_STREAM_END says that the stream's tail is out, even if nothing was pending.
  do {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw Exception("Cannot deflate the book description");
    Store(out, sizeof out - z.avail_out);
  } while (z.avail_out == 0 || (finish && status != Z_STREAM_END));
  FPending.clear();
}

// Fills the last block before it begins another: 10000 bytes after a block of 60000 put 5536 there
// and 4464 in a new one.
void TDeflatedText::Store(const char* data, size_t size) {
  while (size > 0) {
    if (FDeflated.empty() || FDeflated.back().size() == BlockBytes) {
      FDeflated.emplace_back();
      FDeflated.back().reserve(BlockBytes);
    }
    std::string& block = FDeflated.back();
    const size_t take = std::min(size, BlockBytes - block.size());
    block.append(data, take);
    data += take;
    size -= take;
  }
}

size_t TDeflatedText::DeflatedLength() const {
  size_t length = 0;
  for (const std::string& block : FDeflated) length += block.size();
  return length;
}

void TDeflatedText::InflateInto(IJsonSink& sink) {
  if (!FFinished) {
    Deflate(true);
    FFinished = true;
    FPending = std::string();
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception("Cannot inflate the book description: no memory");
  // Frees the inflate state on every way out, a sink that throws included.
  struct TEnd {
    z_stream& Z;
    ~TEnd() { inflateEnd(&Z); }
  } end{z};
  char out[PendingBytes];
  size_t made = 0;
  int status = Z_OK;
  for (std::string& block : FDeflated) {
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = static_cast<uInt>(block.size());
    // Blocks end anywhere in the stream, so z carries its state from one to the next. A full out
    // is followed by another call before the next block is given.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      status = inflate(&z, Z_NO_FLUSH);
      // The block is used up.
      if (status == Z_BUF_ERROR) break;
      if (status != Z_OK && status != Z_STREAM_END) throw Exception("Cannot inflate the book description");
      sink.Write(std::string_view(out, sizeof out - z.avail_out));
      made += sizeof out - z.avail_out;
    } while (z.avail_out == 0 && status != Z_STREAM_END);
  }
  // Catches a stream that stops early or gives another length than was written. By then the sink
  // already has the text.
  if (status != Z_STREAM_END || made != FLength) throw Exception("Cannot inflate the book description");
}

std::string TDeflatedText::Inflated() {
  std::string text;
  text.reserve(FLength);
  TJsonStringSink sink(text);
  InflateInto(sink);
  return text;
}

} // namespace ldk
