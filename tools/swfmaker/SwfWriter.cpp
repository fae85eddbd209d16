/*
 * Packs bit fields and little-endian values into one growing buffer. Bits gathers bits in
 * FBitBuffer and moves each full byte to FBytes; the byte writers, Bytes and Size first call
 * Align, which pads a partial byte. A run of bit fields must therefore not be interrupted by any
 * of these calls.
 */
#include "SwfWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ldk::swf {

void TSwfWriter::U8(uint8_t value) {
  Align();
  FBytes.push_back(value);
}

void TSwfWriter::U16(uint16_t value) {
  U8(static_cast<uint8_t>(value));
  U8(static_cast<uint8_t>(value >> 8));
}

void TSwfWriter::S16(int16_t value) { U16(static_cast<uint16_t>(value)); }

void TSwfWriter::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value));
  U16(static_cast<uint16_t>(value >> 16));
}

void TSwfWriter::S32(int32_t value) { U32(static_cast<uint32_t>(value)); }

void TSwfWriter::Fixed8(double value) {
  // Rounded to the nearest 1/256: 24.0 becomes 6144 = 0x1800, stored as 00 18.
  const long fixed = std::lround(value * 256.0);
  if (fixed < 0 || fixed > 0xFFFF) throw std::invalid_argument("SWF frame rate out of range");
  U16(static_cast<uint16_t>(fixed));
}

void TSwfWriter::DoubleSwapped(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  U32(static_cast<uint32_t>(bits >> 32));
  U32(static_cast<uint32_t>(bits));
}

void TSwfWriter::String(const std::string& text) {
  if (text.find('\0') != std::string::npos)
    throw std::invalid_argument("SWF string contains a zero byte");
  Align();
  FBytes.insert(FBytes.end(), text.begin(), text.end());
  FBytes.push_back(0);
}

void TSwfWriter::Append(const TBytes& bytes) {
  Align();
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
}

void TSwfWriter::Rgb(const TRgb& colour) {
  U8(colour.R);
  U8(colour.G);
  U8(colour.B);
}

void TSwfWriter::Rect(const TRect& rect) {
  // All four fields share the width of the widest, which the 5-bit field announces.
  const unsigned bits = std::max({SignedBitsFor(rect.XMin), SignedBitsFor(rect.XMax),
                                  SignedBitsFor(rect.YMin), SignedBitsFor(rect.YMax)});
  Align();
  Bits(bits, 5);
  SignedBits(rect.XMin, bits);
  SignedBits(rect.XMax, bits);
  SignedBits(rect.YMin, bits);
  SignedBits(rect.YMax, bits);
  Align();
}

void TSwfWriter::Bits(uint32_t value, unsigned count) {
  // Tests count < 32 first because shifting a 32-bit value by 32 is undefined.
  if (count > 32 || (count < 32 && (value >> count) != 0))
    throw std::invalid_argument("SWF bit field too narrow for its value");
  for (unsigned i = count; i-- > 0;) {
    FBitBuffer = static_cast<uint8_t>((FBitBuffer << 1) | ((value >> i) & 1u));
    if (++FBitCount == 8) {
      FBytes.push_back(FBitBuffer);
      FBitBuffer = 0;
      FBitCount = 0;
    }
  }
}

void TSwfWriter::SignedBits(int32_t value, unsigned count) {
  if (count == 0 && value == 0) return;
  if (count == 0 || SignedBitsFor(value) > count)
    throw std::invalid_argument("SWF bit field too narrow for its value");
  // The mask drops the repeated sign bits above the field, which Bits would otherwise reject: -1
  // in 3 bits becomes 111.
  const uint32_t mask = count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1u);
  Bits(static_cast<uint32_t>(value) & mask, count);
}

void TSwfWriter::Align() {
  if (FBitCount == 0) return;
  // Moves the pending bits to the top of the byte: 101 becomes 0xA0.
  FBytes.push_back(static_cast<uint8_t>(FBitBuffer << (8 - FBitCount)));
  FBitBuffer = 0;
  FBitCount = 0;
}

unsigned TSwfWriter::SignedBitsFor(int32_t value) {
  // One sign bit plus the magnitude bits of the value (or of its complement).
  const uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // 20 and -20 both need 6 bits (magnitudes 20 and 19); 0 and -1 need one.
  return UnsignedBitsFor(magnitude) + 1;
}

unsigned TSwfWriter::UnsignedBitsFor(uint32_t value) {
  return static_cast<unsigned>(std::bit_width(value));
}

// Not const, since it may pad a partial byte. The reference is to the live buffer, so later writes
// change it.
const TBytes& TSwfWriter::Bytes() {
  Align();
  return FBytes;
}

size_t TSwfWriter::Size() {
  Align();
  return FBytes.size();
}

} // namespace ldk::swf
