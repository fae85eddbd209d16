/*
 * Assembles SWF action bytecode in one growing buffer, in which the order of calls becomes the
 * order of the actions on the player's stack machine. The higher-level calls reduce to pushes and
 * single actions, which reach the buffer through Record. Jumps are first written with a zero
 * distance and a fixup; Body fills in the distances once the labels are marked, and Bytes adds the
 * closing End action. A function body is a separate TActions whose resolved bytes are copied in.
 */
#include "SwfActions.h"

#include <limits>
#include <stdexcept>

namespace ldk::swf {

namespace {

// Value types of a push record.
enum : uint8_t { PushString = 0, PushNull = 2, PushUndefined = 3, PushBool = 5, PushDouble = 6, PushInt = 7 };

// Returns at least one part, so callers may read parts[0]. An empty string, a dot at either end or
// two dots in a row throw.
std::vector<std::string> SplitPath(const std::string& dotted) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = dotted.find('.', start);
    parts.push_back(dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (parts.back().empty()) throw std::invalid_argument("Empty part in path \"" + dotted + "\"");
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Throws rather than truncating: 65536 would be written as 0, and the player would then read the
// payload as actions.
uint16_t RecordLength(size_t size) {
  if (size > 0xFFFF) throw std::length_error("Action record longer than 65535 bytes");
  return static_cast<uint16_t>(size);
}

int32_t CountOf(size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::length_error("Too many values for one action");
  return static_cast<int32_t>(size);
}

} // namespace

// Codes below 0x80 are a single byte. The others carry a 16-bit length, low byte first, so a
// payload of 300 bytes gets 0x2C, 0x01.
void TActions::Record(TActionCode code, const TBytes& payload) {
  const auto c = static_cast<uint8_t>(code);
  FCode.push_back(c);
  if (c < 0x80) {
    if (!payload.empty()) throw std::invalid_argument("Action without payload given one");
    return;
  }
  const uint16_t length = RecordLength(payload.size());
  FCode.push_back(static_cast<uint8_t>(length));
  FCode.push_back(static_cast<uint8_t>(length >> 8));
  FCode.insert(FCode.end(), payload.begin(), payload.end());
}

TActions& TActions::Op(TActionCode code) {
  Record(code, {});
  return *this;
}

// Writes all values into one record in list order, so the last one ends on top of the stack.
TActions& TActions::Push(const std::vector<TValue>& values) {
  TSwfWriter w;
  for (const TValue& value : values) {
    std::visit(
        [&w](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, TUndefined>) {
            w.U8(PushUndefined);
          } else if constexpr (std::is_same_v<T, TNull>) {
            w.U8(PushNull);
          } else if constexpr (std::is_same_v<T, bool>) {
            w.U8(PushBool);
            w.U8(v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            w.U8(PushInt);
            w.S32(v);
          } else if constexpr (std::is_same_v<T, double>) {
            w.U8(PushDouble);
            // The format stores this double as two little-endian 32-bit words with the high word
            // first, not in plain 64-bit order.
            w.DoubleSwapped(v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            w.U8(PushString);
            w.String(v);
          } else {
            throw std::invalid_argument("Arrays, objects and variables are pushed with PushValue");
          }
        },
        value.Data());
  }
  Record(TActionCode::Push, w.Bytes());
  return *this;
}

// Emits code that leaves exactly one value on the stack, recursing into nested arrays and objects.
// The array [1, 2] becomes push 2, push 1, push count 2, InitArray.
TActions& TActions::PushValue(const TValue& value) {
  if (const auto* array = std::get_if<TValue::TArray>(&value.Data())) {
    // InitArray pops the count, then the elements from the first on.
    for (auto it = array->rbegin(); it != array->rend(); ++it) PushValue(*it);
    Push({CountOf(array->size())});
    return Op(TActionCode::InitArray);
  }
  if (const auto* object = std::get_if<TValue::TObject>(&value.Data())) {
    // InitObject pops the count, then value and name of each member.
    for (const auto& [name, member] : object->Members) {
      Push({name});
      PushValue(member);
    }
    Push({CountOf(object->Members.size())});
    return Op(TActionCode::InitObject);
  }
  // A variable is emitted as a lookup, so its value is read when the action runs, not when the
  // code is built.
  if (const auto* variable = std::get_if<TVariable>(&value.Data())) return PushPath(variable->Path);
  return Push({value});
}

// Only the first part is looked up as a variable; each later one is a member of the value before
// it. "a.b" becomes push "a", GetVariable, push "b", GetMember.
TActions& TActions::PushPath(const std::string& dotted) {
  const std::vector<std::string> parts = SplitPath(dotted);
  Push({parts[0]});
  Op(TActionCode::GetVariable);
  for (size_t i = 1; i < parts.size(); ++i) {
    Push({parts[i]});
    Op(TActionCode::GetMember);
  }
  return *this;
}

TActions& TActions::GotoFrame(uint16_t frame) {
  TSwfWriter w;
  w.U16(frame);
  Record(TActionCode::GotoFrame, w.Bytes());
  return *this;
}

// The flags byte holds the send method in its two low bits, "target is a
// sprite" in bit 6 and "load variables" in bit 7 (the order that players
// read; the published format description lists the bits the other way round).
TActions& TActions::GetUrl2LoadIntoTarget(bool loadVariables) {
  // The action takes its URL and target from the stack, so both must be pushed before, target
  // last. The flags come to 0x40, or 0xC0 when loading variables.
  Record(TActionCode::GetUrl2, {static_cast<uint8_t>(0x40 | (loadVariables ? 0x80 : 0))});
  return *this;
}

TActions& TActions::GetUrl2Window() {
  Record(TActionCode::GetUrl2, {0x00});
  return *this;
}

// A label is an index into this object's FLabels, where -1 means not marked yet. It has no meaning
// in another TActions.
TActions::TLabel TActions::NewLabel() {
  FLabels.push_back(-1);
  return FLabels.size() - 1;
}

TActions& TActions::Mark(TLabel label) {
  // Offset 0 is a valid mark, hence the test for >= 0. A label that NewLabel never gave out throws
  // here too.
  if (label >= FLabels.size() || FLabels[label] >= 0) throw std::logic_error("Action label marked twice");
  FLabels[label] = static_cast<std::ptrdiff_t>(FCode.size());
  return *this;
}

TActions& TActions::Branch(TActionCode code, TLabel label) {
  if (label >= FLabels.size()) throw std::logic_error("Unknown action label");
  Record(code, {0, 0});
  // The two zero bytes just written are the distance field, so its offset must be taken before
  // anything else is appended.
  FFixups.push_back({FCode.size() - 2, label});
  return *this;
}

TActions& TActions::Jump(TLabel label) { return Branch(TActionCode::Jump, label); }
TActions& TActions::If(TLabel label) { return Branch(TActionCode::If, label); }

TActions& TActions::DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                   const TActions& body) {
  // Body rather than Bytes, because the size field delimits the function and no End action is
  // wanted. Its jumps are resolved here and, being relative, stay right wherever the code is
  // copied.
  const TBytes code = body.Body();
  TSwfWriter w;
  w.String(name);
  w.U16(RecordLength(params.size()));
  for (const std::string& p : params) w.String(p);
  w.U16(RecordLength(code.size()));
  // The body follows the record; its length is not part of the record's.
  Record(TActionCode::DefineFunction, w.Bytes());
  FCode.insert(FCode.end(), code.begin(), code.end());
  return *this;
}

TActions& TActions::CallMethod(const std::string& objectPath, const std::string& method,
                               const std::vector<TValue>& args, bool keepResult) {
  // CallMethod pops the method name, the object, the count and then the
  // arguments from the first on.
  for (auto it = args.rbegin(); it != args.rend(); ++it) PushValue(*it);
  Push({CountOf(args.size())});
  PushPath(objectPath);
  Push({method});
  Op(TActionCode::CallMethod);
  // The call leaves its return value on the stack. Without the Pop, each call whose result is
  // unused would leave the stack one value deeper.
  return keepResult ? *this : Op(TActionCode::Pop);
}

TActions& TActions::CallExternal(const std::string& name, const std::vector<TValue>& args) {
  // The external name is itself the first argument of "call", so two args give a pushed count of
  // 3.
  std::vector<TValue> all{name};
  all.insert(all.end(), args.begin(), args.end());
  return CallMethod("flash.external.ExternalInterface", "call", all);
}

TActions& TActions::CreateEmptyMovieClip(const std::string& name, int32_t depth) {
  return CallMethod("_root", "createEmptyMovieClip", {name, depth});
}

TActions& TActions::LoadMovie(const std::string& url, const std::string& target) {
  Push({url, target});
  return GetUrl2LoadIntoTarget();
}

TActions& TActions::SetVariable(const std::string& name, const TValue& value) {
  // The last dot separates the owner from the member: "a.b.c" pushes the object a.b, then "c" and
  // the value for SetMember.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    Push({name});
    PushValue(value);
    return Op(TActionCode::SetVariable);
  }
  PushPath(name.substr(0, dot));
  Push({name.substr(dot + 1)});
  PushValue(value);
  return Op(TActionCode::SetMember);
}

// Uses the same stack layout as CallMethod, but always leaves the new object on the stack for the
// code that follows.
TActions& TActions::NewMethod(const std::string& objectPath, const std::string& className,
                              const std::vector<TValue>& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) PushValue(*it);
  Push({CountOf(args.size())});
  PushPath(objectPath);
  Push({className});
  return Op(TActionCode::NewMethod);
}

TActions& TActions::NewObject(const std::string& className, const std::vector<TValue>& args) {
  // NewObject pops the class name, the count and then the arguments from
  // the first on.
  for (auto it = args.rbegin(); it != args.rend(); ++it) PushValue(*it);
  Push({CountOf(args.size()), className});
  return Op(TActionCode::NewObject);
}

// The value is code that must leave one result on the stack; it runs between the pushed name and
// the final store.
TActions& TActions::SetComputed(const std::string& name, const TActions& value) {
  // Fixups hold offsets and labels of the other object, so copying its raw bytes would leave the
  // jump distances at zero. Functions defined inside it are already resolved and may contain
  // jumps.
  if (!value.FFixups.empty()) throw std::invalid_argument("A computed value cannot hold jumps");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    Push({name});
  } else {
    PushPath(name.substr(0, dot));
    Push({name.substr(dot + 1)});
  }
  FCode.insert(FCode.end(), value.FCode.begin(), value.FCode.end());
  return Op(dot == std::string::npos ? TActionCode::SetVariable : TActionCode::SetMember);
}

TActions& TActions::SetFunction(const std::string& name, const std::vector<std::string>& params,
                                const TActions& body) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    Push({name});
    // An empty name makes the function anonymous, which leaves it on the stack as the value to
    // store.
    DefineFunction("", params, body);
    return Op(TActionCode::SetVariable);
  }
  PushPath(name.substr(0, dot));
  Push({name.substr(dot + 1)});
  DefineFunction("", params, body);
  return Op(TActionCode::SetMember);
}

// Patches a copy, so the object keeps its fixups and can be extended and read again. A label that
// no jump uses may stay unmarked.
TBytes TActions::Body() const {
  TBytes code = FCode;
  for (const TFixup& f : FFixups) {
    if (FLabels[f.Label] < 0) throw std::logic_error("Action label used but never marked");
    // Distances count from the byte after the field. A jump at offset 0 has its field at 3 and
    // ends at 5, so a label at 12 gives 7 and one at 0 gives -5, stored as 0xFB, 0xFF.
    const std::ptrdiff_t distance = FLabels[f.Label] - static_cast<std::ptrdiff_t>(f.Field + 2);
    if (distance < std::numeric_limits<int16_t>::min() || distance > std::numeric_limits<int16_t>::max())
      throw std::length_error("Action jump farther than 32767 bytes");
    const auto d = static_cast<uint16_t>(static_cast<int16_t>(distance));
    code[f.Field] = static_cast<uint8_t>(d);
    code[f.Field + 1] = static_cast<uint8_t>(d >> 8);
  }
  return code;
}

TBytes TActions::Bytes() const {
  TBytes code = Body();
  code.push_back(static_cast<uint8_t>(TActionCode::End));
  return code;
}

} // namespace ldk::swf
