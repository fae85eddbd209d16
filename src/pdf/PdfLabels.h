#pragma once
// Page labels as a PDF states them (ranges of pages, each with a numbering
// style, a prefix and a first number) and the label of every page.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk {

// Style: 'D' decimal, 'R'/'r' upper/lower-case roman, 'A'/'a' letters
// (A … Z, AA … ZZ, AAA …), 0 for the prefix alone.
struct TPdfLabelRange {
  int64_t FirstPage = 0; // 0-based
  char Style = 'D';
  std::string Prefix;
  int64_t Start = 1;
};

// The number written in the style. Numbers that roman numerals or letters
// would write at absurd length (above 4999, or 2600 for letters) and those
// below 1 are written in decimal.
std::string FormatLabelNumber(char style, int64_t number);

// One label per page of pageCount. Ranges need not be sorted; a page before
// the first range is labelled with its number (index + 1), as viewers do.
// Empty when there are no ranges.
std::vector<std::string> PageLabelsOf(std::vector<TPdfLabelRange> ranges, int64_t pageCount);

} // namespace ldk
