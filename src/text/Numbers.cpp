/*
 * Turns text into numbers along two paths. TryParseInt and TryParseInt64 take sign, base and
 * magnitude from ParseIntText and apply the limits of their width, without regard to the locale.
 * TryLocaleTextToFloat and LocaleTextToNumber first have NormaliseNumber rewrite the text with "."
 * as separator, so that from_chars and a "C" locale strtod can read it. CompareNumberStrings
 * orders entries by the first path and falls back to the locale's text order.
 */
#include "text/Numbers.h"

#include "text/Errors.h"
#include "text/Locale.h"
#include "text/Text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace ldk {

namespace {

// Sign and magnitude stay apart so that the lowest value of a type, whose magnitude does not fit
// the signed type, can be range-checked before the two are combined.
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
  // An unsigned target accepts no sign, so a second one as in "--5" fails here; end == last
  // refuses trailing text, blanks included.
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
    // Negation is modulo 2^32: "-$1" gives the pattern 0xFFFFFFFF, which is -1, the same value as
    // "$FFFFFFFF".
    value = static_cast<int32_t>(t.Negative ? 0u - pattern : pattern);
    return true;
  }
  if (t.Negative ? t.Magnitude > 2147483648ull : t.Magnitude > 2147483647ull) return false;
  // Widened to 64 bits before negating, because 2147483648 has no positive int32_t form.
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
    // Unsigned subtraction turns the magnitude 2^63 into the bit pattern of the lowest int64_t
    // without signed overflow.
    value = static_cast<int64_t>(0 - t.Magnitude);
  } else {
    if (t.Magnitude > 9223372036854775807ull) return false;
    value = static_cast<int64_t>(t.Magnitude);
  }
  return true;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod in the "C" locale, whatever LC_NUMERIC says.
double CStrToDouble(const std::string& text, bool& overflow) {
  // Created on the first call and kept for the life of the program.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  errno = 0;
  double v = strtod_l(text.c_str(), nullptr, cLocale);
  // ERANGE can also mean underflow; the infinity test lets a tiny number such as 1e-400 pass with
  // whatever strtod_l returned.
  overflow = errno == ERANGE && std::isinf(v);
  return v;
}

// Checks text against the number grammar and rewrites it with "." as the
// decimal separator. Integral is set when the text has neither a fraction nor
// an exponent.
bool NormaliseNumber(const std::string& text, std::string& normal, bool& integral) {
  const std::string sep = LocaleDecimalSeparator();
  std::string_view t = Trim(text, TBlanks::XmlSpace);
  normal.clear();
  integral = true;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    // A leading "+" is dropped, since from_chars does not accept one.
    if (t[i] == '-') normal += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) {
    normal += t[i++];
    ++digits;
  }
  // With "," as separator "-1,5" becomes "-1.5", while "-1.5" stops at the dot and fails the check
  // that all text was used.
  if (!sep.empty() && t.substr(i, sep.size()) == sep) {
    i += sep.size();
    integral = false;
    normal += '.';
    while (i < t.size() && IsDigit(t[i])) {
      normal += t[i++];
      ++digits;
    }
  }
  // Digits on both sides of the separator count together, so ",5" and "5," pass but a lone
  // separator does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    integral = false;
    normal += 'e';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) normal += t[i++];
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) {
      normal += t[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

[[noreturn]] void RangeError(const std::string& text, TNumberKind kind) {
  const char* name = "";
  const char* range = "";
  switch (kind) {
  case TNumberKind::Integer: name = "Integer"; range = "-2147483648..2147483647"; break;
  case TNumberKind::Cardinal: name = "Cardinal"; range = "0..4294967295"; break;
  case TNumberKind::Int64: name = "Int64"; range = "-9223372036854775808..9223372036854775807"; break;
  case TNumberKind::Double: name = "Double"; range = "a finite double"; break;
  }
  throw Exception("\"" + text + "\" is out of range for " + name + " (" + range + ")");
}

TNumber IntegerOfKind(int64_t v, const std::string& text, TNumberKind kind) {
  switch (kind) {
  case TNumberKind::Integer:
    if (v < INT32_MIN || v > INT32_MAX) RangeError(text, kind);
    // The cast picks the TNumber alternative that belongs to the kind; without it the variant
    // would hold an int64_t.
    return static_cast<int32_t>(v);
  case TNumberKind::Cardinal:
    if (v < 0 || v > UINT32_MAX) RangeError(text, kind);
    return static_cast<uint32_t>(v);
  default:
    return v;
  }
}

} // namespace

bool TryLocaleTextToFloat(const std::string& text, double& value) {
  value = 0;
  std::string normal;
  bool integral = false;
  if (!NormaliseNumber(text, normal, integral)) return false;
  bool overflow = false;
  double v = CStrToDouble(normal, overflow);
  if (overflow) return false;
  value = v;
  return true;
}

TNumber LocaleTextToNumber(const std::string& text, TNumberKind kind) {
  std::string normal;
  bool integral = false;
  if (!NormaliseNumber(text, normal, integral)) throw Exception("\"" + text + "\" is not a valid number");
  bool overflow = false;
  if (kind == TNumberKind::Double) {
    double v = CStrToDouble(normal, overflow);
    if (overflow) RangeError(text, kind);
    return v;
  }
  if (integral) {
    // Exact, so that large 64-bit values keep every digit.
    int64_t v = 0;
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (ec == std::errc::result_out_of_range) RangeError(text, kind);
    if (ec != std::errc() || end != normal.data() + normal.size()) throw Exception("\"" + text + "\" is not a valid number");
    return IntegerOfKind(v, text, kind);
  }
  double v = CStrToDouble(normal, overflow);
  if (overflow) RangeError(text, kind);
  // Compared as a double first, because converting a value outside the int64_t range is undefined.
  // With "," as separator "2,5" rounds to 2 and "3,5" to 4. The kind's own range is applied after
  // rounding, so "2147483647,4" still fits Integer.
  const double rounded = std::nearbyint(v);
  // 2^63 is the first double outside the 64-bit range.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) RangeError(text, kind);
  return IntegerOfKind(RoundHalfEven(v), text, kind);
}

int64_t RoundHalfEven(double value) {
  // nearbyint rounds in the current mode; the program never leaves the default
  // (to nearest, ties to even).
  return static_cast<int64_t>(std::nearbyint(value));
}

std::string DotToLocalDecimal(const std::string& text) { return ReplaceAll(text, ".", LocaleDecimalSeparator()); }

int CompareNumberStrings(const std::vector<std::string>& list, size_t index1, size_t index2) {
  // at() throws std::out_of_range for an index beyond the list.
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
  // Passing s2 first reverses the order: where the locale sorts "a" before "b", comparing "a" with
  // "b" gives 1.
  int c = std::strcoll(s2.c_str(), s1.c_str());
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

} // namespace ldk
