#pragma once
// Values of a JSON text made null where they stand, the rest of the text
// kept byte for byte: the unpacking takes files that could not be made out
// of a description of tens of megabytes without parsing it into a tree.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ldk {

// One step of the way from the root to a value: the member's key in an
// object, the item's index in an array.
struct TJsonStep {
  bool InObject = false;
  std::string_view Key; // its text as written, without the quotes
  size_t Index = 0;
};
using TJsonPath = std::vector<TJsonStep>;

// Whether the value at path, written as value (a string with its quotes and
// escapes, a number, true, false or null), becomes null.
using TJsonNullPick = std::function<bool(const TJsonPath& path, std::string_view value)>;

// text with every value that pick picks replaced by null; objects and arrays
// are never offered, their scalars are. The work is done in text's own
// memory unless a value shorter than "null" is replaced. Raises an error
// naming the offset for a text that is not one JSON value.
std::string NullJsonValues(std::string text, const TJsonNullPick& pick);

// The string a JSON string value (with its quotes) stands for.
std::string JsonStringText(std::string_view value);

} // namespace ldk
