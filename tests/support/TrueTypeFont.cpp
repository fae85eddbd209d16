/*
 * Reads a TrueType font held in memory, far enough to map characters to glyphs and glyphs to
 * advances. The constructor indexes the table directory and notes where the character map starts;
 * Glyph and Advance then read big-endian numbers straight from the bytes at each call.
 */
#include "support/TrueTypeFont.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ldk::test {

std::string ReadFontFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened yields no bytes, so this check covers that failure too.
  if (bytes.size() < 12) throw std::runtime_error(std::string("cannot read the font ") + path);
  return bytes;
}

TTrueTypeFont::TTrueTypeFont(std::string bytes) : Bytes(std::move(bytes)) {
  if (Bytes.size() < 12) throw std::runtime_error("a font of " + std::to_string(Bytes.size()) + " bytes");
  const unsigned tables = U16(4);
  for (unsigned i = 0; i < tables; ++i) {
    // The directory follows a 12-byte header in records of 16 bytes: tag, checksum, offset at 8,
    // length at 12.
    const size_t entry = 12 + 16 * i;
    Tables[Bytes.substr(entry, 4)] = {U32(entry + 8), U32(entry + 12)};
  }
  const size_t cmap = Table("cmap");
  for (unsigned i = 0, n = U16(cmap + 2); i < n; ++i) {
    const size_t record = cmap + 4 + 8 * i;
    if (U16(record) == 3 && U16(record + 2) == 1) Format4 = cmap + U32(record + 4);
  }
  UnitsPerEm = U16(Table("head") + 18);
  Metrics = U16(Table("hhea") + 34);
}

unsigned TTrueTypeFont::Glyph(char32_t c) const {
  if (c > 0xFFFF || Format4 == 0) return 0;
  const unsigned segments = U16(Format4 + 6) / 2;
  // The 2 extra bytes are the padding word between the end codes and the start codes.
  const size_t ends = Format4 + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
               ranges = deltas + 2 * segments;
  for (unsigned i = 0; i < segments; ++i) {
    // Segments are sorted by end code, so the first one ending at or after c is the only
    // candidate.
    if (U16(ends + 2 * i) < c) continue;
    const unsigned start = U16(starts + 2 * i);
    if (start > c) return 0;
    const unsigned delta = U16(deltas + 2 * i), range = U16(ranges + 2 * i);
    // The sum wraps at 16 bits: c 0x41 with delta 0xFFE3 gives glyph 0x24.
    if (range == 0) return (c + delta) & 0xFFFF;
    // A non-zero range is a byte distance counted from the position of that range entry itself.
    const unsigned glyph = U16(ranges + 2 * i + range + 2 * (c - start));
    return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
  }
  return 0;
}

int TTrueTypeFont::Advance(unsigned glyph) const {
  const size_t hmtx = Table("hmtx");
  // Glyphs from Metrics on have no advance of their own and share the last one listed.
  const unsigned index = glyph < Metrics ? glyph : Metrics - 1;
  return int(U16(hmtx + 4 * index) * 1000 / UnitsPerEm);
}

unsigned TTrueTypeFont::U16(size_t at) const {
  // at() raises std::out_of_range when an offset from a cut or damaged font leads past the bytes.
  return (unsigned(static_cast<unsigned char>(Bytes.at(at))) << 8) | static_cast<unsigned char>(Bytes.at(at + 1));
}

size_t TTrueTypeFont::U32(size_t at) const { return (size_t(U16(at)) << 16) | U16(at + 2); }

size_t TTrueTypeFont::Table(const char* tag) const {
  const auto found = Tables.find(tag);
  if (found == Tables.end()) throw std::runtime_error(std::string("the font has no ") + tag + " table");
  return found->second.first;
}

} // namespace ldk::test
