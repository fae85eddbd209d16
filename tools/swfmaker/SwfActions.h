#pragma once
// An assembler of ActionScript 2 byte code (the action records of DoAction
// tags, button conditions and clip events), with labels for jumps and
// helpers for the calls a book movie makes.
#include "SwfWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ldk::swf {

struct TUndefined {
  bool operator==(const TUndefined&) const = default;
};
struct TNull {
  bool operator==(const TNull&) const = default;
};
// The value of a variable or member at run time ("l", "_root.page._width").
struct TVariable {
  std::string Path;
};

// A value the movie builds on its stack: a scalar, an array or an object
// with named members (kept in the given order), or what a variable holds.
class TValue {
public:
  using TArray = std::vector<TValue>;
  using TMembers = std::vector<std::pair<std::string, TValue>>;
  struct TObject {
    TMembers Members;
  };

  TValue() : FData(TUndefined{}) {}
  TValue(TUndefined v) : FData(v) {}
  TValue(TNull v) : FData(v) {}
  TValue(bool v) : FData(v) {}
  TValue(int32_t v) : FData(v) {}
  TValue(double v) : FData(v) {}
  TValue(const char* v) : FData(std::string(v)) {}
  TValue(std::string v) : FData(std::move(v)) {}
  TValue(TArray v) : FData(std::move(v)) {}
  TValue(TObject v) : FData(std::move(v)) {}
  TValue(TVariable v) : FData(std::move(v)) {}

  using TData = std::variant<TUndefined, TNull, bool, int32_t, double, std::string, TArray, TObject, TVariable>;
  const TData& Data() const { return FData; }

private:
  TData FData;
};

inline TValue Array(TValue::TArray items) { return TValue(std::move(items)); }
inline TValue Object(TValue::TMembers members) { return TValue(TValue::TObject{std::move(members)}); }

// Action codes used here; the records are described in the SWF format.
enum class TActionCode : uint8_t {
  End = 0x00,
  NextFrame = 0x04,
  PreviousFrame = 0x05,
  Play = 0x06,
  Stop = 0x07,
  Subtract = 0x0B,
  Multiply = 0x0C,
  Divide = 0x0D,
  Not = 0x12,
  Pop = 0x17,
  GetVariable = 0x1C,
  SetVariable = 0x1D,
  Trace = 0x26,
  GetTime = 0x34,
  DefineLocal = 0x3C,
  CallFunction = 0x3D,
  Return = 0x3E,
  Modulo = 0x3F,
  NewObject = 0x40,
  InitArray = 0x42,
  InitObject = 0x43,
  Add2 = 0x47,
  Less2 = 0x48,
  Equals2 = 0x49,
  GetMember = 0x4E,
  SetMember = 0x4F,
  Increment = 0x50,
  Decrement = 0x51,
  CallMethod = 0x52,
  NewMethod = 0x53,
  GotoFrame = 0x81,
  Push = 0x96,
  Jump = 0x99,
  GetUrl2 = 0x9A,
  DefineFunction = 0x9B,
  If = 0x9D,
};

class TActions {
public:
  using TLabel = size_t;

  // One push record with the scalar values, in order. Arrays, objects and
  // variables are pushed with PushValue.
  TActions& Push(const std::vector<TValue>& values);
  // Leaves one value of any kind on the stack.
  TActions& PushValue(const TValue& value);
  // Leaves the object at a dotted path ("flash.external.ExternalInterface",
  // "_root.page") on the stack.
  TActions& PushPath(const std::string& dotted);

  // A record without payload.
  TActions& Op(TActionCode code);
  TActions& GotoFrame(uint16_t frame);

  // loadMovie(url, target): url and target are taken from the stack (target
  // on top). With loadVariables, loadVariables(url, target) instead.
  TActions& GetUrl2LoadIntoTarget(bool loadVariables = false);
  // getURL(url, window): url and window name from the stack.
  TActions& GetUrl2Window();

  // Labels for If (jumps when the popped value is true) and Jump; a label is
  // placed once with Mark and may be used before or after.
  TLabel NewLabel();
  TActions& Mark(TLabel label);
  TActions& Jump(TLabel label);
  TActions& If(TLabel label);

  // function name(params) { body }; an empty name leaves the function on
  // the stack instead of defining it.
  TActions& DefineFunction(const std::string& name, const std::vector<std::string>& params,
                           const TActions& body);

  // object.method(args...) for the object at a dotted path; the result is
  // dropped unless keepResult.
  TActions& CallMethod(const std::string& objectPath, const std::string& method,
                       const std::vector<TValue>& args = {}, bool keepResult = false);
  // flash.external.ExternalInterface.call(name, args...), result dropped.
  TActions& CallExternal(const std::string& name, const std::vector<TValue>& args = {});
  // _root.createEmptyMovieClip(name, depth): a target for LoadMovie.
  TActions& CreateEmptyMovieClip(const std::string& name, int32_t depth);
  // loadMovie(url, target) with fixed texts.
  TActions& LoadMovie(const std::string& url, const std::string& target);
  // new object.ClassName(args...) for the object at a dotted path
  // ("flash.display", "BitmapData"), left on the stack.
  TActions& NewMethod(const std::string& objectPath, const std::string& className,
                      const std::vector<TValue>& args = {});
  // new ClassName(args...) left on the stack.
  TActions& NewObject(const std::string& className, const std::vector<TValue>& args = {});
  // variable = value (a dotted path sets a member).
  TActions& SetVariable(const std::string& name, const TValue& value);
  // variable = what the records of value leave on the stack (a dotted path
  // sets a member): SetComputed("t", TActions().Op(TActionCode::GetTime)).
  TActions& SetComputed(const std::string& name, const TActions& value);
  // variable = function (params) { body } (a dotted path sets a member, as
  // an event handler: "listener.onKeyDown").
  TActions& SetFunction(const std::string& name, const std::vector<std::string>& params,
                        const TActions& body);

  // The records followed by the end record. Raises on a label never marked
  // or a jump farther than 32767 bytes.
  TBytes Bytes() const;
  // The records without the end record (a function body).
  TBytes Body() const;

private:
  void Record(TActionCode code, const TBytes& payload);
  TActions& Branch(TActionCode code, TLabel label);

  struct TFixup {
    size_t Field;  // offset of the 16-bit jump distance
    TLabel Label;
  };
  TBytes FCode;
  std::vector<TFixup> FFixups;
  std::vector<std::ptrdiff_t> FLabels; // -1 until marked
};

} // namespace ldk::swf
