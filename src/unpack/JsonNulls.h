#pragma once
// Values of a JSON text made null as the text passes, the rest of it kept
// byte for byte: the unpacking takes the page view's files that could not be
// made out of a description of tens of megabytes on its way to its file,
// without holding it whole or parsing it into a tree.
#include "unpack/JsonWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ldk {

// One step of the way from the root to a value: the member's key in an
// object, the item's index in an array.
struct TJsonStep {
  bool InObject = false;
  std::string_view Key; // its text as written, without the quotes
  size_t Index = 0;
};
using TJsonPath = std::vector<TJsonStep>;

// Whether the value at path, written as value (a string with its quotes and
// escapes, a number, true, false or null), becomes null.
using TJsonNullPick = std::function<bool(const TJsonPath& path, std::string_view value)>;

// Takes one JSON value in pieces and hands it on to out with every value
// that pick picks replaced by null; objects and arrays are never offered,
// their scalars are. Only the scalar at hand is held back.
class TJsonNulling : public IJsonSink {
public:
  TJsonNulling(IJsonSink& out, TJsonNullPick pick) : FOut(out), FPick(std::move(pick)) {}

  // Raises an error naming the offset where the text stops being JSON.
  void Write(std::string_view text) override;
  // The end of the text: raises an error unless it was one whole value.
  void Finish();

private:
  enum class TState { Value, ObjectStart, ArrayStart, MemberKey, Key, Colon, String, Literal, AfterValue };
  struct TOpen {
    bool Object = false;
    std::string Key;
    size_t Index = 0;
  };
  [[noreturn]] void Invalid(const std::string& what, uint64_t at) const;
  void Take(char c);
  // The scalar just read, null or as it was.
  void Emit();
  void Pass(char c) { FPending += c; }
  void Flush();

  IJsonSink& FOut;
  TJsonNullPick FPick;
  TState FState = TState::Value;
  std::vector<TOpen> FOpen;
  std::string FToken; // the scalar being read
  uint64_t FTokenAt = 0;
  bool FEscaped = false;
  uint64_t FAt = 0; // offset of the byte at hand
  std::string FPending;
  TJsonPath FPath;
};

// text with every value that pick picks replaced by null (TJsonNulling).
std::string NullJsonValues(const std::string& text, const TJsonNullPick& pick);

// The string a JSON string value (with its quotes) stands for.
std::string JsonStringText(std::string_view value);

} // namespace ldk
