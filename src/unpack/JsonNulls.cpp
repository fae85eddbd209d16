/*
 * A state machine reads JSON text byte by byte and copies it out, holding back just the scalar
 * being read until the pick decides between it and null. The stack of open containers tells what
 * may follow and gives the path of each scalar. Output is gathered and passed to the sink in
 * larger pieces. Finish must follow the last Write: it ends a number at the root, checks that the
 * value is whole and hands on what is still pending.
 */
#include "unpack/JsonNulls.h"

#include "text/Errors.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace ldk {

namespace {

// What is handed on at once; the rest waits for the next write.
constexpr size_t PendingBytes = size_t(64) << 10;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Without the cast, the bytes of UTF-8 text would be negative where char is signed, and count as
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

bool IsLiteral(std::string_view token) {
  const bool number = !token.empty() && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9')) &&
                      token.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
  return number || token == "true" || token == "false" || token == "null";
}

} // namespace

void TJsonNulling::Invalid(const std::string& what, uint64_t at) const {
  throw Exception("Invalid JSON text: " + what + " at offset " + std::to_string(at));
}

// FAt runs on from call to call, so errors name offsets in the whole text, however it was cut. It
// moves after Take, which needs the offset of the byte at hand.
void TJsonNulling::Write(std::string_view text) {
  for (const char c : text) {
    Take(c);
    ++FAt;
    if (FPending.size() >= PendingBytes) Flush();
  }
}

void TJsonNulling::Flush() {
  FOut.Write(FPending);
  FPending.clear();
}

// The path is built anew for each scalar because its keys are views into FOpen, good only during
// the call of the pick. In {"a":[5,7]} the 7 has two steps: key a, then index 1.
void TJsonNulling::Emit() {
  FPath.clear();
  for (const TOpen& open : FOpen) FPath.push_back({open.Object, open.Key, open.Index});
  FPending += FPick(FPath, FToken) ? std::string_view("null") : std::string_view(FToken);
  FToken.clear();
  FState = TState::AfterValue;
}

// A state that meets a byte belonging to the next one changes FState and takes the same byte
// again.
void TJsonNulling::Take(char c) {
  switch (FState) {
  // Kept apart from Value so that [] passes while [1,] does not: after a comma the state is Value,
  // which refuses the bracket.
  case TState::ArrayStart:
    if (IsSpace(c)) return Pass(c);
    if (c == ']') {
      Pass(c);
      FOpen.pop_back();
      FState = TState::AfterValue;
      return;
    }
    FState = TState::Value;
    return Take(c);
  case TState::Value:
    if (IsSpace(c)) return Pass(c);
    if (c == '{' || c == '[') {
      Pass(c);
      FOpen.push_back({c == '{', {}, 0});
      FState = c == '{' ? TState::ObjectStart : TState::ArrayStart;
      return;
    }
    if (c == ',' || c == ']' || c == '}' || c == ':') Invalid("no value", FAt);
    FToken = c;
    FTokenAt = FAt;
    FEscaped = false;
    FState = c == '"' ? TState::String : TState::Literal;
    return;
  case TState::String:
    if (IsControl(c)) Invalid("a control character in a string", FAt);
    FToken += c;
    if (FEscaped)
      FEscaped = false;
    else if (c == '\\')
      FEscaped = true;
    else if (c == '"')
      Emit();
    return;
  case TState::Literal:
    // strchr also finds the terminating zero, so a zero byte ends the literal too and is then
    // refused.
    if (!IsSpace(c) && std::strchr(",]}:", c) == nullptr) {
      FToken += c;
      return;
    }
    if (!IsLiteral(FToken)) Invalid("no value", FTokenAt);
    Emit();
    // The byte that ended the literal belongs to what surrounds it, and must come out after the
    // scalar.
    return Take(c);
  case TState::ObjectStart:
    if (IsSpace(c)) return Pass(c);
    if (c == '}') {
      Pass(c);
      FOpen.pop_back();
      FState = TState::AfterValue;
      return;
    }
    FState = TState::MemberKey;
    return Take(c);
  case TState::MemberKey:
    if (IsSpace(c)) return Pass(c);
    if (c != '"') Invalid("no member name", FAt);
    Pass(c);
    // The last member's key stays until here, as the path of everything inside its value needs it.
    FOpen.back().Key.clear();
    FTokenAt = FAt;
    FEscaped = false;
    FState = TState::Key;
    return;
  case TState::Key:
    if (IsControl(c)) Invalid("a control character in a string", FAt);
    Pass(c);
    // Tested before FEscaped changes, so that the closing quote stays out of the key and an
    // escaped one goes in.
    if (!FEscaped && c == '"') {
      FState = TState::Colon;
      return;
    }
    FEscaped = !FEscaped && c == '\\';
    FOpen.back().Key += c;
    return;
  case TState::Colon:
    if (IsSpace(c)) return Pass(c);
    if (c != ':') Invalid("no \":\" after a member name", FAt);
    Pass(c);
    FState = TState::Value;
    return;
  case TState::AfterValue: {
    if (IsSpace(c)) return Pass(c);
    if (FOpen.empty()) Invalid("text after the value", FAt);
    TOpen& open = FOpen.back();
    if (c == ',') {
      Pass(c);
      if (open.Object) {
        FState = TState::MemberKey;
      } else {
        // Counted at the comma, so Index is already that of the item to come.
        ++open.Index;
        FState = TState::Value;
      }
    } else if (c == (open.Object ? '}' : ']')) {
      Pass(c);
      // FState stays AfterValue: the container just closed is itself a finished value of the one
      // around it.
      FOpen.pop_back();
    } else {
      Invalid(std::string("no \",\" or end of the ") + (open.Object ? "object" : "array"), FAt);
    }
    return;
  }
  }
}

void TJsonNulling::Finish() {
  // A number, true, false or null at the root has no byte after it to end it, so it is ended here.
  if (FState == TState::Literal) {
    if (!IsLiteral(FToken)) Invalid("no value", FTokenAt);
    Emit();
  }
  switch (FState) {
  case TState::Value:
  case TState::ArrayStart: Invalid("no value", FAt);
  case TState::ObjectStart:
  case TState::MemberKey: Invalid("no member name", FAt);
  case TState::Key:
  case TState::String: Invalid("a string without its end", FTokenAt);
  case TState::Colon: Invalid("no \":\" after a member name", FAt);
  case TState::Literal:
  case TState::AfterValue: break;
  }
  if (!FOpen.empty()) Invalid(std::string("no \",\" or end of the ") + (FOpen.back().Object ? "object" : "array"), FAt);
  // Without this, whatever is left below the flush size would never reach the sink.
  Flush();
}

std::string NullJsonValues(const std::string& text, const TJsonNullPick& pick) {
  std::string out;
  out.reserve(text.size());
  TJsonStringSink sink(out);
  TJsonNulling nulling(sink, pick);
  nulling.Write(text);
  nulling.Finish();
  return out;
}

std::string JsonStringText(std::string_view value) {
  // The length test keeps a lone quote from passing as both ends.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"')
    throw Exception("Invalid JSON text: not a string");
  if (value.find('\\') == std::string_view::npos) return std::string(value.substr(1, value.size() - 2));
  // Only text with escapes pays for a parse; a malformed escape raises nlohmann's own exception.
  return nlohmann::json::parse(value).get<std::string>();
}

} // namespace ldk
