#pragma once
// INI files as the settings of navigation buttons and bars use them.
#include <string>

namespace ldk {

// The value of key in [section] of fileName: sections and keys compared
// without regard to ASCII case, blanks around names and values dropped,
// lines starting with ";" ignored. defaultValue when the file, the section
// or the key is missing.
std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& defaultValue);
// The same of an INI file's text.
std::string ReadIniStringFromText(const std::string& text, const std::string& section, const std::string& key,
                                  const std::string& defaultValue);

} // namespace ldk
