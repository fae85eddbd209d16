#pragma once
// Numbers in text: integer parsing as the settings read it, decimal numbers
// in the user's regional format, rounding, the locale's decimal separator,
// and the numeric-or-text order of page lists.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ldk {

// Whole text as an integer: optional leading blanks and sign, "$" or "0x"
// for hexadecimal. Decimal text must fit the type's range; hexadecimal text
// is a bit pattern of the type's width. False (value 0) for anything else.
bool TryParseInt(const std::string& text, int32_t& value);
bool TryParseInt64(const std::string& text, int64_t& value);

// A decimal number in the user's regional format: optional blanks (XML white
// space), sign, digits with the locale's decimal separator, optional exponent
// ("E" or "e"), optional blanks. False for anything else, empty text
// included.
bool TryLocaleTextToFloat(const std::string& text, double& value);

// What a number in text is read as: the 32-bit signed and unsigned, the
// 64-bit and the double type, named as messages name them.
enum class TNumberKind { Integer, Cardinal, Int64, Double };
// The value of a kind: int32_t, uint32_t, int64_t or double, in that order.
using TNumber = std::variant<int32_t, uint32_t, int64_t, double>;

// The general numeric conversion: the text read as a number in the user's
// regional format (TryLocaleTextToFloat's grammar); for the integer kinds
// rounded to the nearest whole number (halves to even) and checked against
// the kind's range. Raises "\"text\" is not a valid number" for text that is
// no number and "\"text\" is out of range for Integer
// (-2147483648..2147483647)" (and the like) for a value outside the kind's
// range.
TNumber LocaleTextToNumber(const std::string& text, TNumberKind kind);

// Nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(double value);

// Every "." replaced by the decimal separator of the user's locale.
std::string DotToLocalDecimal(const std::string& text);

// Orders two entries of list: ascending by number when at least one parses
// (an entry that does not counts as 0), otherwise descending by the locale's
// text order. Returns 1, 0 or -1.
int CompareNumberStrings(const std::vector<std::string>& list, size_t index1, size_t index2);

} // namespace ldk
