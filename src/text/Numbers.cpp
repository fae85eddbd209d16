#include "text/Numbers.h"

#include "text/Locale.h"
#include "text/Text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ldk {

namespace {

struct TIntText {
  bool Negative = false;
  bool Hex = false;
  uint64_t Magnitude = 0;
};

// The parts of integer text; false when it is none.
bool ParseIntText(const std::string& text, TIntText& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.Negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    out.Hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    out.Hex = true;
    i += 2;
  }
  if (i >= text.size()) return false;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, out.Magnitude, out.Hex ? 16 : 10);
  return ec == std::errc() && end == last;
}

} // namespace

bool TryParseInt(const std::string& text, int32_t& value) {
  value = 0;
  TIntText t;
  if (!ParseIntText(text, t)) return false;
  if (t.Hex) {
    if (t.Magnitude > 0xFFFFFFFFull) return false;
    const auto pattern = static_cast<uint32_t>(t.Magnitude);
    value = static_cast<int32_t>(t.Negative ? 0u - pattern : pattern);
    return true;
  }
  if (t.Negative ? t.Magnitude > 2147483648ull : t.Magnitude > 2147483647ull) return false;
  value = static_cast<int32_t>(t.Negative ? -static_cast<int64_t>(t.Magnitude) : static_cast<int64_t>(t.Magnitude));
  return true;
}

bool TryParseInt64(const std::string& text, int64_t& value) {
  value = 0;
  TIntText t;
  if (!ParseIntText(text, t)) return false;
  if (t.Hex) {
    value = static_cast<int64_t>(t.Negative ? 0 - t.Magnitude : t.Magnitude);
    return true;
  }
  if (t.Negative) {
    if (t.Magnitude > 9223372036854775808ull) return false;
    value = static_cast<int64_t>(0 - t.Magnitude);
  } else {
    if (t.Magnitude > 9223372036854775807ull) return false;
    value = static_cast<int64_t>(t.Magnitude);
  }
  return true;
}

int64_t RoundHalfEven(double value) {
  // nearbyint rounds in the current mode; the program never leaves the default
  // (to nearest, ties to even).
  return static_cast<int64_t>(std::nearbyint(value));
}

std::string DotToLocalDecimal(const std::string& text) { return ReplaceAll(text, ".", LocaleDecimalSeparator()); }

int CompareNumberStrings(const std::vector<std::string>& list, size_t index1, size_t index2) {
  const std::string& s1 = list.at(index1);
  const std::string& s2 = list.at(index2);
  int32_t n1 = 0, n2 = 0;
  const bool ok1 = TryParseInt(s1, n1);
  const bool ok2 = TryParseInt(s2, n2);
  if (ok1 || ok2) {
    if (!ok1) n1 = 0;
    if (!ok2) n2 = 0;
    return n1 > n2 ? 1 : (n1 < n2 ? -1 : 0);
  }
  int c = std::strcoll(s2.c_str(), s1.c_str());
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

} // namespace ldk
