#pragma once
// The words file: a page's words with their places, the file of Leafdeck's
// own that a book made from a PDF keeps beside each page picture, so that
// the page view can show a search hit on the word and a PDF export can put
// the text where it stands. A small JSON text, versioned and bounded:
//
//   {"format":"leafdeck-words","version":1,"width":612,"height":792,
//    "words":[[720,1010,1255,152,"Chapter"],[2080,1010,330,152,"1"]]}
//
// width and height are the upright page's size in points; each word is
// [x, y, w, h, text] with x and w in ten-thousandths of the page's width, y
// and h in ten-thousandths of its height, from its top-left corner (so they
// do not change with the picture's size), in reading order. docs/WORDS.md
// describes the format.
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/PdfModel.h"

namespace ldk {

struct TPageWordsLimits {
  static constexpr size_t Bytes = size_t(4) << 20;
  static constexpr size_t Words = 50000;
  static constexpr size_t WordBytes = 256;
};
constexpr int32_t PageWordsUnit = 10000;

// A word as the file holds it.
struct TPlacedWord {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Text;
};

struct TPageWords {
  double Width = 0;
  double Height = 0;
  std::vector<TPlacedWord> Words;
};

// A page's words as the file's: boxes clamped to the page, empty words
// left out, a word longer than WordBytes cut at a character, words beyond
// Words left out (each case counted in dropped, when given).
TPageWords PlaceWords(const TPdfPage& page, size_t* dropped = nullptr);

std::string EncodePageWords(const TPageWords& words);

// Raises Exception("Invalid words file: …") for a text that is not one, of
// another version, or beyond a limit.
TPageWords DecodePageWords(const std::string& text);

} // namespace ldk
