/*
 * Supplies bytes by position from memory or a file, and cuts bit fields, bytes and words out of
 * them. Both sources clamp a request to what lies between the position and the end, so a short or
 * zero count is how the end shows. The bit reader pulls one byte at a time and keeps its unread
 * low bits between calls; align before switching from bit fields to whole bytes, or those bits are
 * later joined to the wrong byte.
 */
#include "swf/uBitsEngine.h"

#include <cerrno>
#include <cstring>

#include "text/Errors.h"

namespace ldk {

TMemoryByteStream::TMemoryByteStream(const void* data, size_t size)
    : FData(static_cast<const unsigned char*>(data)), FSize(data ? size : 0) {}

TMemoryByteStream::TMemoryByteStream(const std::string& bytes)
    : TMemoryByteStream(bytes.data(), bytes.size()) {}

size_t TMemoryByteStream::Read(void* buffer, size_t count) {
  if (FPosition >= FSize || count == 0)
    return 0;
  size_t available = static_cast<size_t>(FSize - FPosition);
  size_t n = count < available ? count : available;
  std::memcpy(buffer, FData + FPosition, n);
  FPosition += n;
  return n;
}

TFileByteStream::TFileByteStream(const std::string& path) : FPath(path) {
  FFile = std::fopen(path.c_str(), "rb");
  if (!FFile)
    throw Exception("Cannot open \"" + path + "\": " + std::strerror(errno));
  if (std::fseek(FFile, 0, SEEK_END) != 0) {
    // errno is saved first because fclose may overwrite it. The destructor does not run when the
    // constructor throws, so the file is closed here.
    int error = errno;
    std::fclose(FFile);
    throw Exception("Cannot read \"" + path + "\": " + std::strerror(error));
  }
  long size = std::ftell(FFile);
  if (size < 0) {
    int error = errno;
    std::fclose(FFile);
    throw Exception("Cannot read \"" + path + "\": " + std::strerror(error));
  }
  FSize = static_cast<uint64_t>(size);
}

TFileByteStream::~TFileByteStream() {
  if (FFile)
    std::fclose(FFile);
}

size_t TFileByteStream::Read(void* buffer, size_t count) {
  if (FPosition >= FSize || count == 0)
    return 0;
  uint64_t available = FSize - FPosition;
  size_t n = count < available ? count : static_cast<size_t>(available);
  // Seek only changes FPosition, so the file itself is positioned before each read.
  if (std::fseek(FFile, static_cast<long>(FPosition), SEEK_SET) != 0)
    throw Exception("Cannot read \"" + FPath + "\": " + std::strerror(errno));
  size_t got = std::fread(buffer, 1, n, FFile);
  if (got < n && std::ferror(FFile))
    throw Exception("Cannot read \"" + FPath + "\": " + std::strerror(errno));
  FPosition += got;
  return got;
}

uint32_t TBitsEngine::ReadBits(int n) {
  if (n <= 0)
    return 0;
  if (n > 32)
    throw Exception("Bit field of " + std::to_string(n) + " bits is wider than 32");
  uint64_t result = 0;
  // With 3 bits left holding 101 and n = 5, they are shifted up by 2 to 10100, and the top 2 bits
  // of the next byte fill the low end.
  while (n > FBitsLeft) {
    // The unread low bits of the buffer become the next high bits of the result.
    result |= static_cast<uint64_t>(FBitBuffer) << (n - FBitsLeft);
    n -= FBitsLeft;
    FBitBuffer = ReadByte();
    FBitsLeft = 8;
  }
  result |= static_cast<uint64_t>(FBitBuffer) >> (FBitsLeft - n);
  FBitsLeft -= n;
  FBitBuffer = static_cast<uint8_t>(FBitBuffer & ((1u << FBitsLeft) - 1u));
  return static_cast<uint32_t>(result);
}

int32_t TBitsEngine::ReadSignedBits(int n) {
  uint32_t value = ReadBits(n);
  // Sign extension: n = 5 and bits 11110 read as 30; bit 4 is set, so the upper 27 bits are filled
  // and the result is -2.
  if (n > 0 && n < 32 && (value & (1u << (n - 1))) != 0)
    value |= ~((1u << n) - 1u);
  return static_cast<int32_t>(value);
}

TSwfRect TBitsEngine::ReadRect() {
  int nbits = static_cast<int>(ReadBits(5));
  TSwfRect rect;
  rect.Xmin = ReadSignedBits(nbits);
  rect.Xmax = ReadSignedBits(nbits);
  rect.Ymin = ReadSignedBits(nbits);
  rect.Ymax = ReadSignedBits(nbits);
  AlignToByte();
  return rect;
}

void TBitsEngine::AlignToByte() {
  FBitBuffer = 0;
  FBitsLeft = 0;
}

uint8_t TBitsEngine::ReadByte() {
  uint8_t byte = 0;
  if (FStream.Read(&byte, 1) == 0) FCutOff = true; // a byte beyond the end stays 0
  return byte;
}

uint16_t TBitsEngine::ReadWord() {
  uint8_t low = ReadByte();
  uint8_t high = ReadByte();
  return static_cast<uint16_t>(low | (high << 8));
}

} // namespace ldk
