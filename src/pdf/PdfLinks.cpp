/*
 * Decides by an address's form alone: control characters are refused first, then the lowered
 * scheme is matched against a short list.
 */
#include "pdf/PdfLinks.h"

#include <cctype>

namespace ldk {

bool IsKeptUrl(const std::string& url) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f)
      return false;
  const auto colon = url.find(':');
  if (colon == std::string::npos)
    return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string rest = url.substr(colon + 1);
  if (scheme == "mailto")
    return !rest.empty();
  return (scheme == "http" || scheme == "https") && rest.size() > 2 && rest.compare(0, 2, "//") == 0;
}

} // namespace ldk
