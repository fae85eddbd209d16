// The INI reader over a settings file such as a navigation group's info.ini.
// The first byte picks the key looked up in [info]; the rest is the file.
#include "text/Ini.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile file;
  static const char* const keys[] = {"firstpage", "next", "thumbnail", "search", "", "=", "[info]", " "};
  if (size < 1) return 0;
  const char* key = keys[data[0] % (sizeof keys / sizeof keys[0])];
  file.Write(data + 1, size - 1);
  const std::string value = ldk::ReadIniString(file.Path(), "info", key, "(default)");
  // A value is trimmed text of one line.
  if (value.find('\n') != std::string::npos) std::abort();
  ldk::ReadIniString(file.Path(), "INFO", "NEXT", "");
  return 0;
}
