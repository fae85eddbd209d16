#pragma once
// The receiver of the loader's window messages. Send is synchronous: it
// returns only after the receiver has handled the message, so lParam may point
// at data that lives only for the duration of the call.
#include <cstdint>

namespace ldk {

class IMessageTarget {
public:
  virtual ~IMessageTarget() = default;
  virtual void Send(uint32_t message, intptr_t wParam, intptr_t lParam) = 0;
};

} // namespace ldk
