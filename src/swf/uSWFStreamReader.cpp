/*
 * Reads a movie's header: checks the signature, takes the 8 uncompressed bytes of signature,
 * version and length, then decodes rectangle, rate and count, directly for FWS or from the start
 * of the inflated body for CWS. ReadFromFile goes through ReadNamed, which adds the movie's name
 * to errors from ReadFromStream. A bad signature raises nothing; callers see it in IsValid.
 */
#include "swf/uSWFStreamReader.h"

#include <algorithm>

#include "swf/SwfBody.h"
#include "text/Errors.h"

namespace ldk {

namespace {

// RECT (at most 5 + 4 * 31 bits, 17 bytes) plus rate and count.
constexpr size_t FrameHeaderBytes = 32;

[[noreturn]] void InvalidHeader(const std::string& detail) {
  throw Exception("Invalid SWF header: " + detail);
}

} // namespace

TSWFStreamReader::TSWFStreamReader(const std::string& fileName) {
  Version = 8;
  if (!fileName.empty())
    ReadFromFile(fileName);
}

bool TSWFStreamReader::CheckSignature(TByteStream& stream) {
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
  // The low word comes first: bytes 10 02 01 00 (hex) give 0x0210, then 0x00010210.
  FileLength |= static_cast<uint32_t>(header.ReadWord()) << 16;

  if (!IsCompressed) {
    ReadFrameHeader(stream); // right after the 8 header bytes
    return;
  }

  // Only the frame header is kept, but the whole body is inflated to check
  // that it is there.
  std::string head;
  const TSwfBodyRead body = ReadSwfBody(stream, MaxInflatedLength, [&head](const uint8_t* data, size_t size) {
    if (head.size() < FrameHeaderBytes)
      head.append(reinterpret_cast<const char*>(data), std::min(size, FrameHeaderBytes - head.size()));
  });
  // Checked before the frame is decoded: on a throw FrameRect keeps its old value, though
  // Signature, Version and FileLength are already set.
  if (body.Status != TSwfRead::Whole) InvalidHeader(body.Message);
  TMemoryByteStream frame(head);
  ReadFrameHeader(frame);
}

void TSWFStreamReader::ReadFrameHeader(TByteStream& body) {
  TBitsEngine bits(body);
  FrameRect = bits.ReadRect();
  FrameRate = bits.ReadWord();
  FrameCount = bits.ReadWord();
}

void TSWFStreamReader::ReadFromFile(const std::string& path) {
  // Opened outside ReadNamed's try, since errors from opening already quote the path.
  TFileByteStream file(path);
  ReadNamed(file, path);
}

void TSWFStreamReader::ReadNamed(TByteStream& stream, const std::string& name) {
  try {
    ReadFromStream(stream);
  } catch (const Exception& e) {
    throw Exception(std::string(e.what()) + " in \"" + name + "\"");
  }
}

} // namespace ldk
