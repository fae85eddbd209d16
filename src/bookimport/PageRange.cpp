/*
 * Reads the text of a page range and then applies it to a document of known length. ParsePageRange
 * checks what can be judged from the text alone and keeps an open end as an empty Last; SpanOf
 * needs the page count, fills in or cuts the end, and changes from pages counted from 1 to an
 * index and a count.
 */
#include "bookimport/PageRange.h"

#include "text/Errors.h"
#include "text/Text.h"

#include <algorithm>

namespace ldk {

namespace {

// A page number: decimal digits alone, 1 or more.
std::optional<int64_t> PageNumberOf(const std::string& text) {
  // Nine digits at most keep the value within int32_t too, which SpanOf narrows to. A 0 passes
  // here and is refused by ParsePageRange.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string RangeText(const TPageRange& range) {
  if (range.Last == range.First) return std::to_string(range.First);
  return std::to_string(range.First) + "-" + (range.Last ? std::to_string(*range.Last) : "");
}

} // namespace

TPageRange ParsePageRange(const std::string& text) {
  const std::string trimmed = TrimBlanks(text);
  const std::string subject = "--pages \"" + text + "\": ";
  // The first dash splits the text; in "3-4-5" the rest, "4-5", then fails as a number.
  const size_t dash = trimmed.find('-');
  TPageRange range;
  if (dash == std::string::npos) {
    const auto page = PageNumberOf(trimmed);
    if (!page) throw Exception(subject + "not a page number or a range such as 3-40");
    range.First = *page;
    range.Last = *page;
  } else {
    const std::string from = TrimBlanks(trimmed.substr(0, dash)), to = TrimBlanks(trimmed.substr(dash + 1));
    if (from.empty() && to.empty()) throw Exception(subject + "not a page number or a range such as 3-40");
    const auto first = from.empty() ? std::optional<int64_t>(1) : PageNumberOf(from);
    const auto last = to.empty() ? std::optional<int64_t>() : PageNumberOf(to);
    // last is empty both for an open end and for an unreadable number, so to tells them apart.
    if (!first || (!to.empty() && !last)) throw Exception(subject + "not a page number or a range such as 3-40");
    range.First = *first;
    range.Last = last;
  }
  if (range.First < 1 || (range.Last && *range.Last < 1)) throw Exception(subject + "pages count from 1");
  if (range.Last && *range.Last < range.First)
    throw Exception(subject + "the last page comes before the first");
  return range;
}

TPageSpan SpanOf(const TPageRange& range, int64_t count, const std::string& subject) {
  if (range.First > count)
    throw Exception(subject + "--pages " + RangeText(range) + ": there " + (count == 1 ? "is" : "are") +
                    " only " + std::to_string(count) + (count == 1 ? " page" : " pages"));
  // "3-40" of 10 pages ends at 10 and gives First 2, Count 8. Count is at least 1, since First is
  // not beyond count here.
  const int64_t last = std::min(range.Last.value_or(count), count);
  return {int32_t(range.First - 1), int32_t(last - range.First + 1)};
}

} // namespace ldk
