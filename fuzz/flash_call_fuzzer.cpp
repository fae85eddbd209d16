// The parser of the movie's external-call requests.
#include "app/FlashCallUtils.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ldk::TFlashParamParser parser(std::string(reinterpret_cast<const char*>(data), size));
  const std::string name = parser.GetFunctionName();
  // A name only comes from an invoke element; arguments only with one.
  if (!parser.HasInvoke() && (!name.empty() || parser.ArgumentTexts() != nullptr)) std::abort();
  if (parser.HasInvoke() && parser.ArgumentTexts() == nullptr) std::abort();
  // No well-formed request holds a raw control character other than tab,
  // line feed and carriage return, not even in a comment or a CDATA section.
  if (parser.HasInvoke())
    for (size_t i = 0; i < size; ++i)
      if (data[i] < 0x20 && data[i] != '\t' && data[i] != '\n' && data[i] != '\r') std::abort();
  return 0;
}
