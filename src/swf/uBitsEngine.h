#pragma once
// Bit fields of a SWF header: a byte source that never reads past its end,
// and a reader of most-significant-bit-first fields on top of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ldk {

// A positioned source of bytes. Reads are checked against the real size:
// nothing is ever read beyond the end, a short read says how much there was.
class TByteStream {
public:
  virtual ~TByteStream() = default;
  virtual uint64_t Size() const = 0;
  virtual uint64_t Position() const = 0;
  // Positions beyond the end are allowed; reads there return nothing.
  virtual void Seek(uint64_t position) = 0;
  // Reads up to count bytes at the position and moves past them; returns
  // how many were read (fewer than count only at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
};

// Bytes held elsewhere in memory; the caller keeps them alive.
class TMemoryByteStream : public TByteStream {
public:
  TMemoryByteStream(const void* data, size_t size);
  explicit TMemoryByteStream(const std::string& bytes);
  uint64_t Size() const override { return FSize; }
  uint64_t Position() const override { return FPosition; }
  void Seek(uint64_t position) override { FPosition = position; }
  size_t Read(void* buffer, size_t count) override;

private:
  const unsigned char* FData;
  size_t FSize;
  uint64_t FPosition = 0;
};

// A file opened for reading; closed when the stream goes away. Raises when
// the file cannot be opened.
class TFileByteStream : public TByteStream {
public:
  explicit TFileByteStream(const std::string& path);
  ~TFileByteStream() override;
  TFileByteStream(const TFileByteStream&) = delete;
  TFileByteStream& operator=(const TFileByteStream&) = delete;
  uint64_t Size() const override { return FSize; }
  uint64_t Position() const override { return FPosition; }
  void Seek(uint64_t position) override { FPosition = position; }
  size_t Read(void* buffer, size_t count) override;

private:
  std::string FPath;
  std::FILE* FFile = nullptr;
  uint64_t FSize = 0;
  uint64_t FPosition = 0;
};

// Frame rectangle of a movie in twips.
struct TSwfRect {
  int32_t Xmin = 0;
  int32_t Ymin = 0;
  int32_t Xmax = 0;
  int32_t Ymax = 0;
  bool operator==(const TSwfRect&) const = default;
};

// Reads bit fields, most significant bit first, from a stream it does not
// own. Bytes missing at the end of the stream read as 0, as a header cut
// short is read; CutOff says whether that happened, for readers of records
// that must not be taken from beyond their end.
class TBitsEngine {
public:
  explicit TBitsEngine(TByteStream& stream) : FStream(stream) {}

  // Unsigned value of the next n bits (n up to 32); n <= 0 gives 0 and
  // consumes nothing.
  uint32_t ReadBits(int n);
  // The next n bits as a two's-complement value.
  int32_t ReadSignedBits(int n);
  // Nbits (5 bits), then Xmin, Xmax, Ymin, Ymax of Nbits each; aligned after.
  TSwfRect ReadRect();
  // Drops the unread bits of the current byte.
  void AlignToByte();
  // Next byte / little-endian 16-bit word, straight from the stream, past
  // any buffered bits.
  uint8_t ReadByte();
  uint16_t ReadWord();

  // True once a read wanted a byte beyond the end of the stream.
  bool CutOff() const { return FCutOff; }

private:
  TByteStream& FStream;
  uint8_t FBitBuffer = 0;
  int FBitsLeft = 0;
  bool FCutOff = false;
};

} // namespace ldk
