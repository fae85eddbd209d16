#pragma once
// The pages a book is made of, as a reader writes them: "3-40", "5", "3-"
// (to the end), "-12" (from the start), pages counted from 1.
#include <cstdint>
#include <optional>
#include <string>

namespace ldk {

struct TPageRange {
  int64_t First = 1;
  std::optional<int64_t> Last; // none: to the last page
};

// Raises Exception("--pages \"TEXT\": …") for a text that is no range: not
// numbers, a page 0, the last page before the first.
TPageRange ParsePageRange(const std::string& text);

// The pages of a document of count pages that range takes: the first (from
// 0) and how many. Raises Exception(subject + "--pages 3-40: …") when the
// range begins beyond the document; a last page beyond it ends at its end.
struct TPageSpan {
  int32_t First = 0;
  int32_t Count = 0;
};
TPageSpan SpanOf(const TPageRange& range, int64_t count, const std::string& subject);

} // namespace ldk
