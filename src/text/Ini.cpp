/*
 * Looks up one key of one INI section by scanning lines from a file or a string; both entry points
 * share ReadIniValue. Nothing is cached, so each lookup starts at the top and stops at the first
 * match.
 */
#include "text/Ini.h"

#include "text/Text.h"

#include <fstream>
#include <sstream>

namespace ldk {

namespace {

std::string TrimSpaces(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
    --e;
  return text.substr(b, e - b);
}

std::string ReadIniValue(std::istream& in, const std::string& section, const std::string& key,
                         const std::string& defaultValue) {
  const std::string wantSection = LowerAscii(section);
  const std::string wantKey = LowerAscii(key);
  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = TrimSpaces(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // Without a closing bracket the rest of the line is the name; text after a closing one is
      // ignored.
      std::string name = close == std::string::npos ? t.substr(1) : t.substr(1, close - 1);
      // A section name that occurs again turns matching back on, so a key absent from the first
      // block can be found in a later one.
      inSection = LowerAscii(TrimSpaces(name)) == wantSection;
      continue;
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // Only the first "=" splits, so "a=b=c" gives "b=c". An empty value is returned as empty, not
    // as defaultValue.
    if (LowerAscii(TrimSpaces(t.substr(0, eq))) == wantKey) return TrimSpaces(t.substr(eq + 1));
  }
  return defaultValue;
}

} // namespace

std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return defaultValue;
  return ReadIniValue(in, section, key, defaultValue);
}

std::string ReadIniStringFromText(const std::string& text, const std::string& section, const std::string& key,
                                  const std::string& defaultValue) {
  std::istringstream in(text);
  return ReadIniValue(in, section, key, defaultValue);
}

} // namespace ldk
