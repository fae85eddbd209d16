/*
 * Each value first writes whatever separates it from the one before, then its own text, straight
 * to the sink. The stack of open containers gives the indent and says whether a comma is due, and
 * FKeyed marks a key still waiting for its value. Small trees are dumped by nlohmann and their
 * lines shifted to the current depth. Calls out of order, such as a second key in a row, raise an
 * error.
 */
#include "unpack/JsonWriter.h"

#include "text/Errors.h"

#include <charconv>

namespace ldk {

namespace {

using TJson = nlohmann::ordered_json;

// Text that a JSON string holds as it is: printable ASCII but for the quote
// and the backslash. Anything else goes through nlohmann's own escaping.
bool WrittenAsItIs(std::string_view text) {
  // Bytes from 0x80 up fail either way: as negative numbers where char is signed, as more than
  // 0x7e where it is not.
  for (const char c : text)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

} // namespace

void TJsonWriter::Indent(size_t depth) {
  static const std::string spaces(64, ' ');
  // A depth of 130 is written as 64, 64 and 2 spaces.
  for (; depth > spaces.size(); depth -= spaces.size()) FSink.Write(spaces);
  FSink.Write(std::string_view(spaces).substr(0, depth));
}

void TJsonWriter::Separate() {
  // Key has already written the comma, the indent and the count for this member, so its value
  // follows on the same line.
  if (FKeyed) {
    FKeyed = false;
    return;
  }
  if (FOpen.empty()) return;
  TOpen& open = FOpen.back();
  if (open.Object) throw Exception("JSON writer: a member of an object needs its key first");
  FSink.Write(open.Written == 0 ? "\n" : ",\n");
  Indent(FOpen.size());
  ++open.Written;
}

TJsonWriter& TJsonWriter::BeginObject() {
  // Comes before the push, since the bracket stands at the depth of the container around it.
  Separate();
  FSink.Write("{");
  FOpen.push_back({true, 0});
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  Separate();
  FSink.Write("[");
  FOpen.push_back({false, 0});
  return *this;
}

void TJsonWriter::End(bool object) {
  if (FOpen.empty() || FOpen.back().Object != object || FKeyed)
    throw Exception(std::string("JSON writer: no ") + (object ? "object" : "array") + " to end here");
  const size_t written = FOpen.back().Written;
  FOpen.pop_back();
  // An empty container closes on its own line, as {} or []. Otherwise the bracket goes one level
  // out from the items, hence the pop before the indent.
  if (written > 0) {
    FSink.Write("\n");
    Indent(FOpen.size());
  }
  FSink.Write(object ? "}" : "]");
}

void TJsonWriter::EndObject() { End(true); }

void TJsonWriter::EndArray() { End(false); }

TJsonWriter& TJsonWriter::Key(std::string_view name) {
  if (FOpen.empty() || !FOpen.back().Object || FKeyed) throw Exception("JSON writer: a key outside an object");
  TOpen& open = FOpen.back();
  FSink.Write(open.Written == 0 ? "\n" : ",\n");
  Indent(FOpen.size());
  ++open.Written;
  Quoted(name);
  FSink.Write(": ");
  FKeyed = true;
  return *this;
}

void TJsonWriter::Int(int64_t value) {
  Separate();
  // The longest value, the lowest int64_t, takes 20 characters.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  FSink.Write(std::string_view(digits, size_t(end - digits)));
}

void TJsonWriter::Bool(bool value) {
  Separate();
  FSink.Write(value ? "true" : "false");
}

void TJsonWriter::Null() {
  Separate();
  FSink.Write("null");
}

void TJsonWriter::String(std::string_view value) {
  Separate();
  Quoted(value);
}

void TJsonWriter::Quoted(std::string_view text) {
  if (!WrittenAsItIs(text)) {
    // The dump brings its own quotes.
    FSink.Write(TJson(std::string(text)).dump(-1, ' ', false, TJson::error_handler_t::replace));
    return;
  }
  FSink.Write("\"");
  FSink.Write(text);
  FSink.Write("\"");
}

void TJsonWriter::Value(const TJson& value) {
  switch (value.type()) {
  case TJson::value_t::null: return Null();
  case TJson::value_t::boolean: return Bool(value.get<bool>());
  case TJson::value_t::number_integer: return Int(value.get<int64_t>());
  case TJson::value_t::string: return String(value.get_ref<const std::string&>());
  // Unsigned numbers come here as well, as they may exceed what Int takes; so do floating-point
  // ones, for nlohmann's own format.
  default: return Dumped(value);
  }
}

void TJsonWriter::Dumped(const TJson& value) {
  Separate();
  FText = value.dump(1, ' ', false, TJson::error_handler_t::replace);
  if (!value.is_structured() || FOpen.empty()) {
    FSink.Write(FText);
    return;
  }
  // Every line break of a dump is the layout's own (a string's is escaped):
  // the tree's lines move in by the depth where it stands.
  const std::string_view text = FText;
  // At depth 2, {"page": 2} dumps as three lines: the first goes where the output stands, the
  // member gets 2 spaces more, 3 in all, and the closing brace 2.
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', from)) {
    FSink.Write(text.substr(from, at + 1 - from));
    Indent(FOpen.size());
    from = at + 1;
  }
  FSink.Write(text.substr(from));
}

} // namespace ldk
