/*
 * Gathers the words of page texts into a sorted map from word to page numbers and prints that map
 * as XML. Pages have to be added in ascending order and before the XML is asked for.
 */
#include "bookimport/SearchIndex.h"

#include "text/Text.h"

#include <pugixml.hpp>

#include <sstream>

namespace ldk {

void TSearchIndex::AddPage(int64_t page, const std::string& text) {
  std::string word;
  // Hyphens at a word's end are cut before its length is tested, so "ab--" counts as two bytes and
  // is dropped.
  auto end = [&] {
    while (!word.empty() && word.back() == '-') word.pop_back();
    if (word.size() >= 3) {
      auto& pages = FWords[LowerAscii(word)];
      // Pages ascend, so looking at the last one listed is enough to keep a repeated word from
      // listing its page twice.
      if (pages.empty() || pages.back() != page) pages.push_back(page);
    }
    word.clear();
  };
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || (c == '-' && !word.empty())) {
      word += static_cast<char>(c);
      continue;
    }
    end();
  }
  // A text may end inside a word, with no separator to close it.
  end();
}

std::string TSearchIndex::Xml(int64_t pages) const {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node index = doc.append_child("search");
  index.append_attribute("pages") = static_cast<long long>(pages);
  std::string list;
  for (const auto& [word, on] : FWords) {
    list.clear();
    for (int64_t p : on) list += (list.empty() ? "" : ",") + std::to_string(p);
    pugi::xml_node w = index.append_child("w");
    w.append_attribute("t") = word.c_str();
    w.append_attribute("p") = list.c_str();
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

} // namespace ldk
