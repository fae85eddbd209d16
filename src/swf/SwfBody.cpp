/*
 * Reads a SWF movie's body from a byte stream and walks the tags in it. Both body readers parse
 * the 8-byte header first, refuse bad lengths, seek to byte 8 and then copy or inflate in chunks
 * into a sink; the overloads for files in memory collect those chunks in a vector. Bad input comes
 * back as a status with a message, while zlib failing to start or running out of memory throws.
 * The tag reader works on an inflated body and stops for good at the first tag that does not fit.
 */
#include "swf/SwfBody.h"

#include "text/Errors.h"

#include <zlib.h>

#include <algorithm>

namespace ldk {

namespace {

// Bounds the buffers however long the body is, and keeps the counts handed to zlib within its
// uInt.
constexpr size_t ChunkBytes = 64 * 1024;

struct THeader {
  bool Compressed = false;
  uint32_t FileLength = 0;
};

TSwfBodyRead Ended(TSwfRead status, uint64_t length, std::string message) {
  return {status, length, std::move(message)};
}

// The 8 header bytes; those missing at the end of the stream read as 0.
std::optional<THeader> ReadHeader(TByteStream& stream) {
  uint8_t bytes[8] = {};
  stream.Seek(0);
  size_t got = 0;
  while (got < sizeof bytes) {
    const size_t n = stream.Read(bytes + got, sizeof bytes - got);
    if (n == 0) break;
    got += n;
  }
  // Three bytes are enough for a header: a stream that stops inside the length field still yields
  // one, with zeros for the rest.
  if (got < 3 || (bytes[0] != 'F' && bytes[0] != 'C') || bytes[1] != 'W' || bytes[2] != 'S') return std::nullopt;
  THeader header;
  header.Compressed = bytes[0] == 'C';
  // Little-endian: 10 27 00 00 (hex) gives 10000. The top byte is widened to unsigned before the
  // shift so that it cannot land in an int's sign bit.
  header.FileLength = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
  return header;
}

// What a body that ends early is measured against: its declared length when
// the whole body is read, the bytes asked for when only its start is.
std::string Extent(uint64_t extent, uint64_t declared) {
  return extent == declared ? "its declared " + std::to_string(declared) : "the first " + std::to_string(extent);
}

// Copies extent bytes of a plain body from the stream's position.
TSwfBodyRead CopyPlain(TByteStream& stream, uint64_t extent, uint64_t declared, const TSwfSink& sink) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(extent, ChunkBytes)));
  uint64_t copied = 0;
  while (copied < extent) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(extent - copied, buffer.size()));
    const size_t got = stream.Read(buffer.data(), wanted);
    if (got > 0) sink(buffer.data(), got);
    copied += got;
    // A read shorter than asked counts as the end of the stream; what it brought has already gone
    // to the sink and is in the reported length.
    if (got < wanted)
      return Ended(TSwfRead::CutOff, copied,
                   "body ends after " + std::to_string(copied) + " of " + Extent(extent, declared) + " bytes");
  }
  return Ended(TSwfRead::Whole, copied, {});
}

// Inflates the zlib stream at the stream's position until it has made
// extent bytes, or until the zlib stream or its input ends.
TSwfBodyRead Inflate(TByteStream& stream, uint64_t extent, uint64_t declared, const TSwfSink& sink) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception("Cannot start zlib inflate");
  // Frees zlib's state on every way out, including an exception thrown by the sink.
  struct TInflateEnd {
    z_stream* Z;
    ~TInflateEnd() { inflateEnd(Z); }
  } inflateEndGuard{&z};

  std::vector<unsigned char> input(ChunkBytes);
  std::vector<unsigned char> output(ChunkBytes);
  uint64_t produced = 0;
  bool inputEnded = false;
  while (produced < extent) {
    // Refilled only once zlib has used up the buffer, since next_in points into it and an earlier
    // read would overwrite pending input.
    if (z.avail_in == 0 && !inputEnded) {
      const size_t got = stream.Read(input.data(), input.size());
      inputEnded = got < input.size();
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    // Output space is capped at what is still missing, so the sink never gets more than extent
    // bytes: for 100000, at most 65536 and then 34464.
    const uint64_t wanted = std::min<uint64_t>(extent - produced, output.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(wanted);
    const int status = inflate(&z, Z_NO_FLUSH);
    const size_t made = static_cast<size_t>(wanted - z.avail_out);
    if (made > 0) sink(output.data(), made);
    produced += made;
    // Comes before the status checks, so a zlib stream that ends exactly at extent counts as
    // whole, not short.
    if (produced >= extent) break;
    if (status == Z_STREAM_END)
      return Ended(TSwfRead::ShortStream, produced,
                   "compressed body inflates to " + std::to_string(produced) + " bytes, shorter than its declared " +
                       std::to_string(declared));
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
      return Ended(TSwfRead::Damaged, produced,
                   std::string("compressed body is not a valid zlib stream (") + (z.msg ? z.msg : "data error") + ")");
    if (status == Z_MEM_ERROR) throw Exception("Out of memory while inflating a SWF body");
    // Z_BUF_ERROR only says that no progress was possible. While the stream may have more input
    // the loop goes round and refills; it means a cut-off body only when the input is finished and
    // used up.
    if (status == Z_BUF_ERROR && z.avail_in == 0 && inputEnded)
      return Ended(TSwfRead::CutOff, produced,
                   "compressed body ends after " + std::to_string(produced) + " of " + Extent(extent, declared) +
                       " bytes");
  }
  return Ended(TSwfRead::Whole, produced, {});
}

const char* MovieKind(const THeader& header) { return header.Compressed ? "compressed movie" : "movie"; }

std::string Declares(const THeader& header) {
  return std::string(MovieKind(header)) + " declares a length of " + std::to_string(header.FileLength) + " bytes";
}

TSwfBodyRead NotAMovie() {
  return Ended(TSwfRead::NotAMovie, 0, "not a SWF movie: its signature is neither \"FWS\" nor \"CWS\"");
}

// The sink refers to the caller's vector, which must outlive it.
TSwfSink KeepIn(std::vector<uint8_t>& bytes) {
  return [&bytes](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); };
}

} // namespace

TSwfBodyRead ReadSwfBody(TByteStream& stream, uint64_t maxFileLength, const TSwfSink& sink) {
  const auto header = ReadHeader(stream);
  if (!header) return NotAMovie();
  const uint64_t length = header->FileLength;
  // A plain movie may declare exactly 8 bytes, which gives an empty body read as whole; a
  // compressed one needs at least 9.
  if (header->Compressed ? length <= 8 : length < 8)
    return Ended(TSwfRead::Damaged, 0, Declares(*header) + (header->Compressed ? ", no room for a body" : ", shorter than its header"));
  if (length > maxFileLength)
    return Ended(TSwfRead::OverLimit, 0,
                 Declares(*header) + ", more than the " + std::to_string(maxFileLength) + " accepted");
  const uint64_t body = length - 8;
  if (!header->Compressed) {
    stream.Seek(8);
    return CopyPlain(stream, body, body, sink);
  }
  // Guards the unsigned subtraction against wrapping. A 108-byte stream has 100 compressed bytes,
  // so a body declared above 103200 bytes is refused before inflating.
  const uint64_t compressed = stream.Size() > 8 ? stream.Size() - 8 : 0;
  if (body > compressed * SwfMaxDeflateRatio)
    return Ended(TSwfRead::OverLimit, 0,
                 Declares(*header) + ", more than its " + std::to_string(compressed) + " compressed bytes can hold");
  stream.Seek(8);
  return Inflate(stream, body, body, sink);
}

TSwfBodyRead ReadSwfBodyStart(TByteStream& stream, uint64_t bytes, const TSwfSink& sink) {
  const auto header = ReadHeader(stream);
  if (!header) return NotAMovie();
  if (header->FileLength < 8) return Ended(TSwfRead::Damaged, 0, Declares(*header) + ", shorter than its header");
  const uint64_t body = header->FileLength - 8u;
  // No ratio check here, because the stream may hold just the start of the file; the bytes asked
  // for bound the work instead.
  const uint64_t extent = std::min(body, bytes);
  stream.Seek(8);
  return header->Compressed ? Inflate(stream, extent, body, sink) : CopyPlain(stream, extent, body, sink);
}

TSwfBody ReadSwfBody(const std::vector<uint8_t>& file, uint64_t maxFileLength) {
  TSwfBody body;
  TMemoryByteStream stream(file.data(), file.size());
  body.Read = ReadSwfBody(stream, maxFileLength, KeepIn(body.Bytes));
  return body;
}

TSwfBody ReadSwfBodyStart(const std::vector<uint8_t>& file, uint64_t bytes) {
  TSwfBody body;
  TMemoryByteStream stream(file.data(), file.size());
  // Pieces are appended as they come, so Bytes keeps what was read even when the status is not
  // Whole.
  body.Read = ReadSwfBodyStart(stream, bytes, KeepIn(body.Bytes));
  return body;
}

TSwfTagReader TSwfTagReader::ForBody(const std::vector<uint8_t>& body) {
  TSwfTagReader tags(body.data(), body.size());
  TMemoryByteStream stream(body.data(), body.size());
  TBitsEngine bits(stream);
  bits.ReadRect();
  bits.ReadWord(); // frame rate
  bits.ReadWord(); // frame count
  // One check after the three reads covers them all. Once cut, the reader yields no tags.
  if (bits.CutOff()) {
    tags.Cut("SWF body of " + std::to_string(body.size()) + " bytes ends inside its frame header");
    return tags;
  }
  // The rectangle is bit-packed and varies in size, so the first tag's offset is known only from
  // where these reads stopped.
  tags.FAt = static_cast<size_t>(stream.Position());
  return tags;
}

void TSwfTagReader::Cut(std::string message) {
  FStatus = TSwfRead::CutOff;
  FMessage = std::move(message);
}

std::optional<TSwfTag> TSwfTagReader::Next() {
  // A cut is final: later calls return nullopt too. An end tag gets no special treatment and is
  // returned like the others, leaving the caller to stop there.
  if (FStatus != TSwfRead::Whole || FAt >= FSize) return std::nullopt;
  const size_t left = FSize - FAt;
  if (left < 2) {
    Cut("SWF tag header at offset " + std::to_string(FAt) + " needs 2 bytes, " + std::to_string(left) + " left");
    return std::nullopt;
  }
  // The low 6 bits are the length, the upper 10 the code: bytes 43 02 (hex) make 0x0243, code 9
  // with 3 bytes of data.
  const uint16_t head = static_cast<uint16_t>(FData[FAt] | (FData[FAt + 1] << 8));
  const uint16_t code = static_cast<uint16_t>(head >> 6);
  size_t length = head & 0x3F;
  size_t data = FAt + 2;
  // A length field of 63 marks the long form, whose real length is in the next 4 bytes.
  if (length == 0x3F) {
    if (FSize - data < 4) {
      Cut("SWF tag " + std::to_string(code) + " at offset " + std::to_string(FAt) + ": its length needs 4 bytes, " +
          std::to_string(FSize - data) + " left");
      return std::nullopt;
    }
    length = FData[data] | (FData[data + 1] << 8) | (FData[data + 2] << 16) |
             (static_cast<size_t>(FData[data + 3]) << 24);
    data += 4;
  }
  // Compared with the bytes left rather than added to the offset, so a huge length cannot
  // overflow. The earlier checks keep data within FSize.
  if (length > FSize - data) {
    Cut("SWF tag " + std::to_string(code) + " at offset " + std::to_string(FAt) + " declares " +
        std::to_string(length) + " bytes, " + std::to_string(FSize - data) + " left");
    return std::nullopt;
  }
  // The tag points into the list's own bytes. The offset moves on only here, so after a cut it
  // still names the failing tag's header.
  const TSwfTag tag{code, FData + data, length, FAt};
  FAt = data + length;
  return tag;
}

} // namespace ldk
