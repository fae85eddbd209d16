/*
 * Fills 16 bytes from the kernel's random source, stamps the version and variant bits over them
 * and formats the result as braced text.
 */
#include "platform/Guid.h"

#include "text/Errors.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>

namespace ldk {

std::string NewGuidText() {
  std::array<unsigned char, 16> b{};
  size_t got = 0;
  // getrandom may return fewer bytes than asked for, so each round continues behind those already
  // filled.
  while (got < b.size()) {
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n <= 0) throw Exception("Cannot create a GUID: the system has no random source");
    got += static_cast<size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
  // 38 characters and the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

} // namespace ldk
