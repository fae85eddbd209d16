#pragma once
// The one error type of Leafdeck: an exception that carries a message text.
// Scope boundaries catch it, log "[Scope]: Error:" + message and raise a new
// one with the same text.
#include <stdexcept>
#include <string>

namespace ldk {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Message text of whatever was caught; used at scope boundaries.
inline std::string MessageOf(const std::exception& e) { return e.what(); }

} // namespace ldk
