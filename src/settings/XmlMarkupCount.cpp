#include "settings/XmlMarkupCount.h"

#include <string_view>

namespace ldk {

TXmlMarkupCount CountXmlMarkup(const char* data, size_t size) {
  TXmlMarkupCount count;
  size_t i = 0;
  // The next byte that is not NUL, from i on; 0 at the end.
  auto peek = [&](size_t& at) -> char {
    while (at < size && data[at] == '\0') ++at;
    return at < size ? data[at] : '\0';
  };
  // Moves i past the next occurrence of the ASCII text end (NULs skipped).
  auto skipPast = [&](std::string_view end) {
    size_t matched = 0;
    for (; i < size && matched < end.size(); ++i) {
      if (data[i] == '\0') continue;
      matched = data[i] == end[matched] ? matched + 1 : (data[i] == end[0] ? 1 : 0);
    }
  };
  auto startsWith = [&](size_t at, std::string_view text) {
    for (char c : text) {
      if (peek(at) != c) return false;
      ++at;
    }
    return true;
  };
  while (i < size) {
    if (data[i] != '<') {
      ++i;
      continue;
    }
    size_t next = i + 1;
    const char c = peek(next);
    if (startsWith(next, "!--")) {
      i = next;
      skipPast("-->");
    } else if (startsWith(next, "![CDATA[")) {
      i = next;
      skipPast("]]>");
    } else if (c == '?') {
      i = next;
      skipPast("?>");
    } else if (c == '!') {
      // The document type declaration, its internal subset included.
      int depth = 0;
      char quote = 0;
      for (i = next; i < size; ++i) {
        const char d = data[i];
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '[') {
          ++depth;
        } else if (d == ']') {
          --depth;
        } else if (d == '>' && depth <= 0) {
          ++i;
          break;
        }
      }
    } else if (c == '/') {
      i = next;
    } else {
      // A start tag: its attributes are the "=" outside quoted values.
      ++count.Elements;
      char quote = 0;
      for (i = next; i < size; ++i) {
        const char d = data[i];
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '=') {
          ++count.Attributes;
        } else if (d == '>') {
          ++i;
          break;
        }
      }
    }
  }
  return count;
}

} // namespace ldk
