#pragma once
// String helpers shared by every module: file-name parts, ASCII case, blanks.
// Names from a container may use "/" or "\" as separators; both count.
#include <string>
#include <string_view>

namespace ldk {

// Text after the last "/", "\" or ":".
std::string ExtractFileName(const std::string& path);
// From the last "." of the file-name part on, dot included; empty without one.
std::string ExtractFileExt(const std::string& path);
std::string LowerAscii(std::string text);
std::string UpperAscii(std::string text);
// What counts as blank at the ends of a text.
enum class TBlanks {
  Controls, // spaces and control characters: around names
  XmlSpace, // XML's white space (space, tab, CR, LF): around numbers
};
// text with its leading and trailing blanks cut off.
std::string_view Trim(std::string_view text, TBlanks blanks);
// Leading and trailing spaces and control characters cut off.
std::string TrimBlanks(const std::string& text);
// Empty after TrimBlanks: unpacking steps skip blank names.
bool IsBlank(const std::string& text);
// text in double quotes, as messages name files and settings.
std::string Quoted(const std::string& text);
// "True" or "False" in any letter case; false for anything else.
bool TryTextToBool(const std::string& text, bool& value);
// Every occurrence of from, left to right.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

} // namespace ldk
