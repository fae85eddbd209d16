#pragma once
#include <optional>
#include <string>

namespace ldk {

// A text for the user that a media operation returns instead of showing it;
// the caller decides where it goes (a dialog, standard error, the log).
using TMediaWarning = std::optional<std::string>;

} // namespace ldk
