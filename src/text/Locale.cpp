#include "text/Locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace ldk {

std::string LocaleDecimalSeparator() {
  const lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0') return ".";
  return conv->decimal_point;
}

std::string LocaleTimeSeparator() {
  // The time format looks like "%H:%M:%S", "%H.%M.%S" or "%T"; the separator is
  // whatever follows the hour directive.
  const char* fmt = nl_langinfo(T_FMT);
  if (fmt == nullptr) return ":";
  const char* hour = std::strpbrk(fmt, "%");
  while (hour != nullptr) {
    char d = hour[1];
    if (d == 'H' || d == 'I' || d == 'k' || d == 'l') {
      const char* sep = hour + 2;
      if (*sep != '\0' && *sep != '%') return std::string(1, *sep);
      return ":";
    }
    if (d == '\0') break;
    hour = std::strpbrk(hour + 2, "%");
  }
  return ":";
}

void UseUserLocale() { std::setlocale(LC_ALL, ""); }

} // namespace ldk
