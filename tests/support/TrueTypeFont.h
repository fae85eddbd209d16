#pragma once
// Just enough of a TrueType font for the PDFs the tests and benches write:
// its glyphs for characters (cmap 3,1 format 4) and their advances in
// thousandths of an em (hmtx).
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace ldk::test {

// The bytes of the font file at path; raises when it cannot be read.
std::string ReadFontFile(const char* path);

class TTrueTypeFont {
public:
  // Raises for bytes that are no TrueType font with the tables above.
  explicit TTrueTypeFont(std::string bytes);

  const std::string& Data() const { return Bytes; }
  // The glyph of c; 0 (the missing glyph) for a character it lacks.
  unsigned Glyph(char32_t c) const;
  int Advance(unsigned glyph) const;
  // The advance of c's glyph.
  int Width(char32_t c) const { return Advance(Glyph(c)); }

private:
  unsigned U16(size_t at) const;
  size_t U32(size_t at) const;
  size_t Table(const char* tag) const;

  std::string Bytes;
  std::map<std::string, std::pair<size_t, size_t>> Tables;
  size_t Format4 = 0;
  unsigned UnitsPerEm = 2048;
  unsigned Metrics = 1;
};

} // namespace ldk::test
