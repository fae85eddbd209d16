#include "document/PdfLanguage.h"

#include <algorithm>
#include <string_view>

namespace ldk {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void SkipSpaces(const std::string& text, size_t& at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
}

// The unsigned number at text[at] (after white space), at moved past it.
std::optional<uint64_t> Number(const std::string& text, size_t& at) {
  SkipSpaces(text, at);
  const size_t start = at;
  uint64_t value = 0;
  while (at < text.size() && IsDigit(text[at]) && at - start < 18) value = value * 10 + uint64_t(text[at++] - '0');
  if (at == start) return std::nullopt;
  return value;
}

// Whether word comes at text[at] (after white space); at moved past it.
bool Word(const std::string& text, size_t& at, std::string_view word) {
  SkipSpaces(text, at);
  if (text.compare(at, word.size(), word) != 0) return false;
  at += word.size();
  return true;
}

// Whether the dictionary text names key (a whole name, not the start of a
// longer one).
bool HasKey(const std::string& dictionary, std::string_view key) {
  for (size_t at = dictionary.find(key); at != std::string::npos; at = dictionary.find(key, at + 1)) {
    const size_t end = at + key.size();
    if (end >= dictionary.size() || !(IsLetter(dictionary[end]) || IsDigit(dictionary[end]))) return true;
  }
  return false;
}

// The dictionary "<< … >>" that text holds between from and to, trimmed.
std::optional<std::string> Dictionary(const std::string& text, size_t from, size_t to) {
  while (from < to && IsSpace(text[from])) ++from;
  while (to > from && IsSpace(text[to - 1])) --to;
  if (to - from < 4 || text.compare(from, 2, "<<") != 0 || text.compare(to - 2, 2, ">>") != 0) return std::nullopt;
  return text.substr(from, to - from);
}

// dictionary with entry added before its closing ">>", on a line of its own
// where the dictionary has its entries so (as cairo writes them).
std::string With(const std::string& dictionary, const std::string& entry) {
  const std::string head = dictionary.substr(0, dictionary.size() - 2);
  return head + (head.back() == '\n' ? "   " + entry + "\n>>" : " " + entry + " >>");
}

std::string Padded(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

} // namespace

std::string LanguageTag(const std::string& language) {
  size_t from = 0, to = language.size();
  while (from < to && IsSpace(language[from])) ++from;
  while (to > from && IsSpace(language[to - 1])) --to;
  std::string tag = language.substr(from, to - from);
  std::replace(tag.begin(), tag.end(), '_', '-');
  // A primary subtag of letters, then subtags of letters and digits.
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = tag.find('-', start);
    if (end == std::string::npos) end = tag.size();
    const size_t length = end - start;
    if (length < (first ? 2u : 1u) || length > (first ? 3u : 8u)) return "";
    for (size_t i = start; i < end; ++i)
      if (!IsLetter(tag[i]) && (first || !IsDigit(tag[i]))) return "";
    if (end == tag.size()) return tag;
    start = end + 1;
  }
}

std::optional<std::string> LanguageUpdate(const TPdfRead& read, uint64_t size, const std::string& tag) {
  if (tag.empty() || LanguageTag(tag) != tag) return std::nullopt;

  // The trailer and the offset of the cross-reference table it ends.
  const uint64_t tailAt = size > 4096 ? size - 4096 : 0;
  const std::string tail = read(tailAt, size_t(size - tailAt));
  const size_t startxref = tail.rfind("startxref");
  const size_t trailer = startxref == std::string::npos ? std::string::npos : tail.rfind("trailer", startxref);
  if (trailer == std::string::npos) return std::nullopt;
  size_t at = startxref + 9;
  const std::optional<uint64_t> table = Number(tail, at);
  if (!table || *table >= size || !Word(tail, at, "%%EOF")) return std::nullopt;
  const std::optional<std::string> trailerDictionary = Dictionary(tail, trailer + 7, startxref);
  if (!trailerDictionary || HasKey(*trailerDictionary, "/Prev") || HasKey(*trailerDictionary, "/Encrypt") ||
      HasKey(*trailerDictionary, "/XRefStm"))
    return std::nullopt;
  const size_t rootKey = trailerDictionary->find("/Root");
  if (rootKey == std::string::npos) return std::nullopt;
  at = rootKey + 5;
  const std::optional<uint64_t> root = Number(*trailerDictionary, at);
  const std::optional<uint64_t> rootGeneration = Number(*trailerDictionary, at);
  if (!root || !rootGeneration || !Word(*trailerDictionary, at, "R")) return std::nullopt;

  // The catalog's entry in the table: its subsections in turn, each a line
  // "first count" and count entries of 20 bytes.
  uint64_t position = *table;
  std::string text = read(position, 32);
  at = 0;
  if (!Word(text, at, "xref")) return std::nullopt;
  position += at;
  std::optional<uint64_t> catalogAt;
  while (!catalogAt) {
    text = read(position, 64);
    at = 0;
    const std::optional<uint64_t> first = Number(text, at);
    const std::optional<uint64_t> count = Number(text, at);
    if (!first || !count) return std::nullopt; // the trailer, and no entry for the catalog
    SkipSpaces(text, at);
    position += at;
    if (*count > (size - position) / 20) return std::nullopt;
    if (*root >= *first && *root - *first < *count) {
      text = read(position + 20 * (*root - *first), 20);
      at = 0;
      const std::optional<uint64_t> offset = Number(text, at);
      const std::optional<uint64_t> generation = Number(text, at);
      if (!offset || *offset >= *table || generation != rootGeneration || !Word(text, at, "n")) return std::nullopt;
      catalogAt = offset;
    }
    position += 20 * *count;
  }

  // The catalog as cairo wrote it: "root generation obj << … >> endobj".
  text = read(*catalogAt, size_t(std::min<uint64_t>(uint64_t(64) << 10, size - *catalogAt)));
  at = 0;
  if (Number(text, at) != root || Number(text, at) != rootGeneration || !Word(text, at, "obj")) return std::nullopt;
  const size_t endobj = text.find("endobj", at);
  if (endobj == std::string::npos) return std::nullopt;
  const std::optional<std::string> catalog = Dictionary(text, at, endobj);
  if (!catalog || !HasKey(*catalog, "/Catalog") || HasKey(*catalog, "/Lang")) return std::nullopt;

  // The update, after cairo's last line.
  std::string update = tail.empty() || tail.back() == '\n' || tail.back() == '\r' ? "" : "\n";
  const std::string object = std::to_string(*root) + " " + std::to_string(*rootGeneration);
  const uint64_t objectAt = size + update.size();
  update += object + " obj\n" + With(*catalog, "/Lang (" + tag + ")") + "\nendobj\n";
  const uint64_t newTable = size + update.size();
  update += "xref\n" + std::to_string(*root) + " 1\n" + Padded(objectAt, 10) + " " + Padded(*rootGeneration, 5) +
            " n \n";
  update += "trailer\n" + With(*trailerDictionary, "/Prev " + std::to_string(*table)) + "\nstartxref\n" +
            std::to_string(newTable) + "\n%%EOF\n";
  return update;
}

} // namespace ldk
