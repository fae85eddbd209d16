#pragma once
// A book's contents as a PDF outline takes them: entries in order, each with
// its level below the top (0) and the page it opens (from 1).
#include <functional>
#include <string>
#include <vector>

namespace ldk {

struct TContentsEntry {
  std::string Title;
  int Page = 1;
  int Level = 0;
  bool operator==(const TContentsEntry&) const = default;
};

// The items of a contents file, nested as they are:
//   <toc title="..."><item title="Trees" page="3"><item title="Oak" page="3"/></item></toc>
// An item without a title or with a page outside 1..pageCount is left out
// with a warning, its items taking its place. Raises for text that is no
// XML or whose root is not <toc>.
std::vector<TContentsEntry> ReadContents(const std::string& xml, int pageCount,
                                         const std::function<void(const std::string&)>& warn);

} // namespace ldk
