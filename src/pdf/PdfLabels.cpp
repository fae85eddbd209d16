/*
 * Works out one label text for each page from ranges of numbering. The ranges are sorted by first
 * page, a single pass over the pages keeps the range in force, and a label is that range's prefix
 * followed by its number in the range's style. A number outside what a style's bounds allow falls
 * back to decimal.
 */
#include "pdf/PdfLabels.h"

#include <algorithm>

namespace ldk {

namespace {

constexpr int64_t MaxRoman = 4999;
constexpr int64_t MaxLetters = 26 * 100;

// Takes the largest value that still fits, again and again; the table must stay in falling order.
// 1994 gives m, cm, xc, iv.
std::string Roman(int64_t number, bool upper) {
  static const struct {
    int64_t Value;
    const char* Text;
  } digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},   {1, "i"}};
  std::string text;
  for (const auto& digit : digits)
    for (; number >= digit.Value; number -= digit.Value)
      text += digit.Text;
  if (upper)
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(c - 'a' + 'A'); });
  return text;
}

} // namespace

std::string FormatLabelNumber(char style, int64_t number) {
  switch (style) {
  case 'R':
  case 'r':
    if (number >= 1 && number <= MaxRoman)
      return Roman(number, style == 'R');
    break;
  case 'A':
  case 'a':
    // One letter repeated: 28 gives 27 / 26 + 1 = 2 letters and 27 % 26 = 1, so "bb".
    if (number >= 1 && number <= MaxLetters)
      return std::string(size_t((number - 1) / 26 + 1), char((style == 'A' ? 'A' : 'a') + (number - 1) % 26));
    break;
  case 0:
    return {};
  default:
    break;
  }
  return std::to_string(number);
}

std::vector<std::string> PageLabelsOf(std::vector<TPdfLabelRange> ranges, int64_t pageCount) {
  std::vector<std::string> labels;
  if (ranges.empty() || pageCount <= 0)
    return labels;
  // Stable, so that of ranges with the same first page the one given last wins in the loop below.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const TPdfLabelRange& a, const TPdfLabelRange& b) { return a.FirstPage < b.FirstPage; });
  labels.reserve(size_t(pageCount));
  size_t next = 0;
  const TPdfLabelRange* current = nullptr;
  for (int64_t page = 0; page < pageCount; ++page) {
    while (next < ranges.size() && ranges[next].FirstPage <= page)
      current = &ranges[next++];
    if (current == nullptr) {
      labels.push_back(std::to_string(page + 1));
      continue;
    }
    // A range said to start before page 0 counts from page 0.
    const int64_t offset = page - std::max<int64_t>(current->FirstPage, 0);
    // A start near the end of the range of int64 must not wrap round.
    const int64_t number = current->Start > INT64_MAX - offset ? INT64_MAX : current->Start + offset;
    labels.push_back(current->Prefix + FormatLabelNumber(current->Style, number));
  }
  return labels;
}

} // namespace ldk
