/*
 * Reads the signature, version, length, frame rectangle, rate and count of a SWF movie.
 * ReadFromFile and ReadNamed lead to ReadFromStream, which checks the signature and takes the 8
 * header bytes that are never compressed. The rest comes directly from an "FWS" stream, or for
 * "CWS" from the start of the body inflated by InflateHead. The declared length is checked before
 * any inflating, and errors get the movie's name added on the way out.
 */
#include "media/uSWFStreamReader.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "text/Errors.h"

namespace ldk {

namespace {

// RECT (at most 5 + 4 * 31 bits, 17 bytes) plus rate and count.
constexpr size_t FrameHeaderBytes = 32;
constexpr size_t ChunkBytes = 64 * 1024;

[[noreturn]] void InvalidHeader(const std::string& detail) {
  throw Exception("Invalid SWF header: " + detail);
}

// Inflates the zlib stream at the stream's position, keeping only the first
// bytes and counting the rest, so a large movie costs two small buffers.
// Stops after exactly `expected` bytes of output.
std::string InflateHead(TByteStream& stream, uint64_t expected) {
  // Zeroed fields tell zlib to use its own allocator and that there is no input yet.
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    throw Exception("Cannot start zlib inflate");
  // Ends the inflater on every way out, including the exceptions below.
  struct TInflateEnd {
    z_stream* Z;
    ~TInflateEnd() { inflateEnd(Z); }
  } inflateEndGuard{&z};

  std::vector<unsigned char> input(ChunkBytes);
  std::vector<unsigned char> output(ChunkBytes);
  std::string head;
  uint64_t produced = 0;
  bool inputEnded = false;
  while (produced < expected) {
    if (z.avail_in == 0 && !inputEnded) {
      size_t got = stream.Read(input.data(), input.size());
      // A short read means the end of the stream, so no further read is tried.
      inputEnded = got < input.size();
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    // Never asks for more than is still expected, so output stops exactly at the declared length.
    uint64_t wanted = std::min<uint64_t>(expected - produced, output.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(wanted);
    int status = inflate(&z, Z_NO_FLUSH);
    size_t made = static_cast<size_t>(wanted - z.avail_out);
    // Once 32 bytes are kept, later rounds only count, to check that the body reaches its declared
    // length.
    if (head.size() < FrameHeaderBytes)
      head.append(reinterpret_cast<const char*>(output.data()),
                  std::min(made, FrameHeaderBytes - head.size()));
    produced += made;
    // Comes before the status checks: with enough output, it no longer matters how the zlib stream
    // goes on.
    if (produced >= expected)
      break;
    if (status == Z_STREAM_END)
      InvalidHeader("compressed body inflates to " + std::to_string(produced) +
                    " bytes, shorter than its declared " + std::to_string(expected));
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
      InvalidHeader(std::string("compressed body is not a valid zlib stream (") +
                    (z.msg ? z.msg : "data error") + ")");
    if (status == Z_MEM_ERROR)
      throw Exception("Out of memory while inflating a SWF body");
    // Z_BUF_ERROR just means no progress was possible; it is final only when no input is left to
    // supply.
    if (status == Z_BUF_ERROR && z.avail_in == 0 && inputEnded)
      InvalidHeader("compressed body ends after " + std::to_string(produced) +
                    " of its declared " + std::to_string(expected) + " bytes");
  }
  return head;
}

} // namespace

TSWFStreamReader::TSWFStreamReader(const std::string& fileName) {
  Version = 8;
  if (!fileName.empty())
    ReadFromFile(fileName);
}

bool TSWFStreamReader::CheckSignature(TByteStream& stream) {
  // Too short for a signature: the flags are cleared but Signature keeps its former value.
  if (stream.Size() < 4) {
    IsValid = false;
    IsCompressed = false;
    return false;
  }
  char bytes[3] = {0, 0, 0};
  stream.Seek(0);
  size_t got = stream.Read(bytes, sizeof bytes);
  Signature.assign(bytes, got);
  IsValid = Signature == "FWS" || Signature == "CWS";
  IsCompressed = Signature == "CWS";
  return IsValid;
}

void TSWFStreamReader::ReadFromStream(TByteStream& stream) {
  // An unknown signature is no error here; the frame fields simply keep what they held.
  if (!CheckSignature(stream))
    return;
  stream.Seek(0);
  TBitsEngine header(stream);
  char signature[3];
  for (char& c : signature)
    c = static_cast<char>(header.ReadByte());
  Signature.assign(signature, 3);
  Version = header.ReadByte();
  FileLength = header.ReadWord();
  // Low word first: 0x2345 followed by 0x0001 gives 0x12345.
  FileLength |= static_cast<uint32_t>(header.ReadWord()) << 16;

  if (!IsCompressed) {
    ReadFrameHeader(stream); // right after the 8 header bytes
    return;
  }

  // The length includes the 8 header bytes; this check also keeps the subtraction below from
  // wrapping.
  if (FileLength <= 8)
    InvalidHeader("compressed movie declares a length of " + std::to_string(FileLength) +
                  " bytes, no room for a body");
  uint64_t bodyLength = FileLength - 8u;
  uint64_t compressedLength = stream.Size() > 8 ? stream.Size() - 8 : 0;
  if (FileLength > MaxInflatedLength)
    InvalidHeader("compressed movie declares a length of " + std::to_string(FileLength) +
                  " bytes, more than the " + std::to_string(MaxInflatedLength) + " accepted");
  // Refuses a length the compressed bytes could not produce before any time is spent inflating.
  if (bodyLength > compressedLength * MaxDeflateRatio)
    InvalidHeader("compressed movie declares a length of " + std::to_string(FileLength) +
                  " bytes, more than its " + std::to_string(compressedLength) +
                  " compressed bytes can hold");
  // The header was read byte by byte, so the stream stands at byte 8, where the zlib data begins.
  std::string head = InflateHead(stream, bodyLength);
  TMemoryByteStream body(head);
  ReadFrameHeader(body);
}

void TSWFStreamReader::ReadFrameHeader(TByteStream& body) {
  TBitsEngine bits(body);
  // ReadRect ends on a byte boundary, which the two words after it rely on.
  FrameRect = bits.ReadRect();
  FrameRate = bits.ReadWord();
  FrameCount = bits.ReadWord();
}

void TSWFStreamReader::ReadFromFile(const std::string& path) {
  TFileByteStream file(path);
  ReadNamed(file, path);
}

void TSWFStreamReader::ReadNamed(TByteStream& stream, const std::string& name) {
  try {
    ReadFromStream(stream);
  } catch (const Exception& e) {
    // Only Exception is caught and given the name; other exceptions pass unchanged.
    throw Exception(std::string(e.what()) + " in \"" + name + "\"");
  }
}

} // namespace ldk
