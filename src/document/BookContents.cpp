#include "document/BookContents.h"

#include "text/Errors.h"

#include <pugixml.hpp>

#include <cstdlib>

namespace ldk {

namespace {

// Nesting deeper than this is no book's contents.
constexpr int MaxLevels = 32;

bool ParsePage(const char* text, int pageCount, int& page) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > pageCount) return false;
  page = static_cast<int>(value);
  return true;
}

void Walk(const pugi::xml_node& parent, int depth, int level, int pageCount, std::vector<TContentsEntry>& entries,
          const std::function<void(const std::string&)>& warn) {
  if (depth >= MaxLevels) {
    if (parent.child("item"))
      warn("Contents: the items nested deeper than " + std::to_string(MaxLevels) + " levels are left out");
    return;
  }
  for (const pugi::xml_node& item : parent.children("item")) {
    const std::string title = item.attribute("title").as_string();
    const std::string pageText = item.attribute("page").as_string();
    int page = 0;
    const bool kept = !title.empty() && ParsePage(pageText.c_str(), pageCount, page);
    if (kept)
      entries.push_back({title, page, level});
    else if (title.empty())
      warn("Contents: an item without a title is left out");
    else
      warn("Contents: \"" + title + "\" opens page \"" + pageText + "\", which the book does not have, so it is left out");
    Walk(item, depth + 1, kept ? level + 1 : level, pageCount, entries, warn);
  }
}

} // namespace

std::vector<TContentsEntry> ReadContents(const std::string& xml, int pageCount,
                                         const std::function<void(const std::string&)>& warn) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) throw Exception(std::string("Contents: not XML: ") + parsed.description() + " at byte " +
                               std::to_string(parsed.offset));
  const pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != "toc")
    throw Exception("Contents: the root element is <" + std::string(root.name()) + ">, not <toc>");
  std::vector<TContentsEntry> entries;
  Walk(root, 0, 0, pageCount, entries, warn);
  return entries;
}

} // namespace ldk
