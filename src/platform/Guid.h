#pragma once
#include <string>

namespace ldk {

// A new random (version 4) GUID in its 38-character text form:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal digits.
std::string NewGuidText();

} // namespace ldk
