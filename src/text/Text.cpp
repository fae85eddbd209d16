/*
 * Cuts, folds and replaces strings byte by byte, independent of the locale. ExtractFileExt builds
 * on ExtractFileName, and TrimBlanks and IsBlank on Trim, so a change to a base function reaches
 * its callers too.
 */
#include "text/Text.h"

namespace ldk {

std::string ExtractFileName(const std::string& path) {
  size_t p = path.find_last_of("/\\:");
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFileExt(const std::string& path) {
  // The folder is cut off first so that its dots do not count: "a.b/c" has no extension,
  // "x.tar.gz" has ".gz".
  const std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The result points into the caller's characters and must not outlive them; TrimBlanks returns a
// copy.
std::string_view Trim(std::string_view text, TBlanks blanks) {
  auto blank = [blanks](char c) {
    if (blanks == TBlanks::XmlSpace) return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    // The unsigned cast keeps bytes from 0x80 up, negative where char is signed, from counting as
    // blanks.
    return static_cast<unsigned char>(c) <= ' ';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string TrimBlanks(const std::string& text) { return std::string(Trim(text, TBlanks::Controls)); }

bool IsBlank(const std::string& text) { return TrimBlanks(text).empty(); }

bool TryTextToBool(const std::string& text, bool& value) {
  const std::string lower = LowerAscii(text);
  if (lower == "true") {
    value = true;
    return true;
  }
  if (lower == "false") {
    value = false;
    return true;
  }
  return false;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return text;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    // The search resumes in the source after the match, so inserted text is not searched again:
    // "a" to "aa" turns "aa" into "aaaa".
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

} // namespace ldk
