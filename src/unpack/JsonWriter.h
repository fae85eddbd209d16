#pragma once
// JSON text written one value at a time, laid out exactly as nlohmann's
// dump(1, ' ', false, replace) lays out the same tree: one space of indent a
// level, "key": value, invalid UTF-8 as U+FFFD. A crowded book's description
// is tens of megabytes of text, and several times that as one nlohmann tree;
// written this way, no tree is made at all.
//
//   TJsonWriter out(sink);
//   out.BeginObject();
//   out.Key("pages").BeginArray();
//   for (...) {
//     out.BeginObject();
//     out.Key("x").Int(1);
//     out.Key("link").Value({{"page", 2}});   a small tree, at its depth
//     out.EndObject();
//   }
//   out.EndArray();
//   out.EndObject();
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ldk {

// Receives the text in pieces, in order.
class IJsonSink {
public:
  virtual ~IJsonSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Appends to a string.
class TJsonStringSink : public IJsonSink {
public:
  explicit TJsonStringSink(std::string& text) : FText(text) {}
  void Write(std::string_view text) override { FText.append(text); }

private:
  std::string& FText;
};

class TJsonWriter {
public:
  explicit TJsonWriter(IJsonSink& sink) : FSink(sink) {}

  // An object or array as the next value; its members or items follow.
  TJsonWriter& BeginObject();
  TJsonWriter& BeginArray();
  // Raises an error when the innermost open container is of the other kind.
  void EndObject();
  void EndArray();
  // The name of the next member of the open object; its value follows.
  TJsonWriter& Key(std::string_view name);

  // Scalars as the next value.
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  void String(std::string_view value);
  // Any value: a scalar, or a tree laid out at the depth where it goes.
  void Value(const nlohmann::ordered_json& value);

  // Containers begun and not yet ended.
  size_t Depth() const { return FOpen.size(); }

private:
  struct TOpen {
    bool Object = false;
    size_t Written = 0; // members or items so far
  };
  // Before a value: the separator and indent of a new item, or nothing after
  // a key. Raises an error for a value in an object without its key.
  void Separate();
  void End(bool object);
  void Indent(size_t depth);
  // text as a JSON string, quotes and escapes included.
  void Quoted(std::string_view text);
  // A whole dump of value, its lines moved in by the depth where it goes.
  void Dumped(const nlohmann::ordered_json& value);

  IJsonSink& FSink;
  std::vector<TOpen> FOpen;
  bool FKeyed = false;
  std::string FText; // reused for each dump
};

} // namespace ldk
