#pragma once
// Numbers in text: integer parsing as the settings read it, rounding, the
// locale's decimal separator, and the numeric-or-text order of page lists.
#include <cstdint>
#include <string>
#include <vector>

namespace ldk {

// Whole text as an integer: optional leading blanks and sign, "$" or "0x"
// for hexadecimal. Decimal text must fit the type's range; hexadecimal text
// is a bit pattern of the type's width. False (value 0) for anything else.
bool TryParseInt(const std::string& text, int32_t& value);
bool TryParseInt64(const std::string& text, int64_t& value);

// Nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(double value);

// Every "." replaced by the decimal separator of the user's locale.
std::string DotToLocalDecimal(const std::string& text);

// Orders two entries of list: ascending by number when at least one parses
// (an entry that does not counts as 0), otherwise descending by the locale's
// text order. Returns 1, 0 or -1.
int CompareNumberStrings(const std::vector<std::string>& list, size_t index1, size_t index2);

} // namespace ldk
