#pragma once
// The book's search index, as the book's engine reads it from its
// searchindex file: every word of three letters or more, lower-cased (ASCII),
// with the pages it is on (from 1, ascending):
//
//   <search pages="12"><w t="acorn" p="3,5"/> ... </search>
//
// Letters are ASCII letters and every byte of a UTF-8 sequence; a hyphen
// inside a word is part of it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ldk {

class TSearchIndex {
public:
  // Adds the words of a page's text; pages come in ascending order.
  void AddPage(int64_t page, const std::string& text);
  // The index of pages pages, as an XML document (UTF-8, indented).
  std::string Xml(int64_t pages) const;
  bool Empty() const { return FWords.empty(); }

private:
  std::map<std::string, std::vector<int64_t>> FWords;
};

} // namespace ldk
