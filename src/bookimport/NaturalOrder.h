#pragma once
// File names in the order a reader numbers them: runs of digits compare as
// numbers, so "page2" comes before "page10".
#include <string>

namespace ldk {

// Whether a comes before b: the names split into runs of digits and runs
// of other characters; digit runs compare by their value (leading zeros
// aside), other runs without regard to ASCII case. Names that are alike so
// far compare by fewer leading zeros first, then byte by byte, so that the
// order is total and the same on every run.
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace ldk
