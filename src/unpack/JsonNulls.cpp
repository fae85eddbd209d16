#include "unpack/JsonNulls.h"

#include "text/Errors.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <utility>

namespace ldk {

namespace {

[[noreturn]] void Invalid(const std::string& what, size_t at) {
  throw Exception("Invalid JSON text: " + what + " at offset " + std::to_string(at));
}

size_t SkipSpace(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
  return at;
}

// The end of the string that opens at at.
size_t StringEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
    else if (static_cast<unsigned char>(text[i]) < 0x20)
      Invalid("a control character in a string", i);
  }
  Invalid("a string without its end", at);
}

// The end of the scalar value that starts at at.
size_t ScalarEnd(std::string_view text, size_t at) {
  if (text[at] == '"') return StringEnd(text, at);
  size_t end = at;
  while (end < text.size() && std::strchr(" \t\r\n,]}:", text[end]) == nullptr) ++end;
  const std::string_view token = text.substr(at, end - at);
  const bool number = !token.empty() && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9')) &&
                      token.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
  if (!number && token != "true" && token != "false" && token != "null") Invalid("no value", at);
  return end;
}

// The key of the member that starts at at into step; returns where its value
// starts.
size_t ReadKey(std::string_view text, size_t at, TJsonStep& step) {
  if (at >= text.size() || text[at] != '"') Invalid("no member name", at);
  const size_t end = StringEnd(text, at);
  step.Key = text.substr(at + 1, end - at - 2);
  at = SkipSpace(text, end);
  if (at >= text.size() || text[at] != ':') Invalid("no \":\" after a member name", at);
  return SkipSpace(text, at + 1);
}

} // namespace

std::string NullJsonValues(std::string text, const TJsonNullPick& pick) {
  const std::string_view t = text;
  std::vector<std::pair<size_t, size_t>> spans;
  // One step for each open object or array: its member's key or item's index.
  TJsonPath path;
  size_t at = SkipSpace(t, 0);
  bool wantValue = true;
  for (;;) {
    if (wantValue) {
      if (at >= t.size()) Invalid("no value", at);
      const char c = t[at];
      if (c == '{' || c == '[') {
        path.push_back({c == '{', {}, 0});
        at = SkipSpace(t, at + 1);
        if (at < t.size() && t[at] == (c == '{' ? '}' : ']')) {
          path.pop_back();
          at = SkipSpace(t, at + 1);
          wantValue = false;
        } else if (c == '{') {
          at = ReadKey(t, at, path.back());
        }
        continue;
      }
      const size_t end = ScalarEnd(t, at);
      if (pick(path, t.substr(at, end - at))) spans.emplace_back(at, end);
      at = SkipSpace(t, end);
      wantValue = false;
      continue;
    }
    if (path.empty()) {
      if (at != t.size()) Invalid("text after the value", at);
      break;
    }
    TJsonStep& open = path.back();
    if (at < t.size() && t[at] == ',') {
      at = SkipSpace(t, at + 1);
      if (open.InObject)
        at = ReadKey(t, at, open);
      else
        ++open.Index;
      wantValue = true;
    } else if (at < t.size() && t[at] == (open.InObject ? '}' : ']')) {
      path.pop_back();
      at = SkipSpace(t, at + 1);
    } else {
      Invalid(std::string("no \",\" or end of the ") + (open.InObject ? "object" : "array"), at);
    }
  }

  if (spans.empty()) return text;
  bool shrinks = true;
  for (const auto& [from, to] : spans) shrinks = shrinks && to - from >= 4;
  if (!shrinks) {
    std::string out;
    size_t read = 0;
    for (const auto& [from, to] : spans) {
      out.append(t.substr(read, from - read)).append("null");
      read = to;
    }
    return out.append(t.substr(read));
  }
  // The write position never passes the read position: each "null" takes no
  // more room than the value it replaces.
  size_t write = spans.front().first, read = write;
  for (const auto& [from, to] : spans) {
    std::memmove(text.data() + write, text.data() + read, from - read);
    write += from - read;
    std::memcpy(text.data() + write, "null", 4);
    write += 4;
    read = to;
  }
  std::memmove(text.data() + write, text.data() + read, text.size() - read);
  text.resize(write + text.size() - read);
  return text;
}

std::string JsonStringText(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"')
    throw Exception("Invalid JSON text: not a string");
  if (value.find('\\') == std::string_view::npos) return std::string(value.substr(1, value.size() - 2));
  return nlohmann::json::parse(value).get<std::string>();
}

} // namespace ldk
