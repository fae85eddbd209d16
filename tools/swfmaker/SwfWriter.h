#pragma once
// Little-endian fields and most-significant-bit-first bit fields of the SWF
// file format, appended to a growing byte buffer.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk::swf {

using TBytes = std::vector<uint8_t>;

struct TRgb {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
};

// A rectangle in twips (1/20 pixel).
struct TRect {
  int32_t XMin = 0;
  int32_t XMax = 0;
  int32_t YMin = 0;
  int32_t YMax = 0;
};

constexpr int32_t TwipsPerPixel = 20;

class TSwfWriter {
public:
  void U8(uint8_t value);
  void U16(uint16_t value);
  void S16(int16_t value);
  void U32(uint32_t value);
  void S32(int32_t value);
  // 8.8 fixed point, as the frame rate.
  void Fixed8(double value);
  // A double as action records hold it: the high 32 bits first, each half
  // little-endian.
  void DoubleSwapped(double value);
  // Zero-terminated text (UTF-8 from version 6 on). Raises on a zero byte.
  void String(const std::string& text);
  void Append(const TBytes& bytes);
  void Rgb(const TRgb& colour);
  void Rect(const TRect& rect);

  // Bit fields, most significant bit first; Align pads the last byte with
  // zero bits. Byte writes align first.
  void Bits(uint32_t value, unsigned count);
  void SignedBits(int32_t value, unsigned count);
  void Align();

  // Bits needed to hold a value as a signed or unsigned bit field.
  static unsigned SignedBitsFor(int32_t value);
  static unsigned UnsignedBitsFor(uint32_t value);

  const TBytes& Bytes();
  size_t Size();

private:
  TBytes FBytes;
  uint8_t FBitBuffer = 0;
  unsigned FBitCount = 0;
};

} // namespace ldk::swf
