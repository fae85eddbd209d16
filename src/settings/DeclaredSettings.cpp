/*
 * Drives settings objects through tables: each entry carries function pointers that read, write or
 * reach one member, so generic code need not know the concrete class. Assign walks the target's
 * table, recurses into nested objects and hands lists to AssignItems, which recreates each item
 * and calls Assign on it in turn. The text half checks numbers against a grammar in the user's
 * locale, then converts them independently of it. XML passes size and markup limits before the
 * parser runs. Failures are thrown as exceptions, except in the Try functions, which return false.
 */
#include "settings/DeclaredSettings.h"

#include "settings/ReadLimits.h"

#include "text/Errors.h"
#include "text/Locale.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ldk {

const char* KindName(TSettingKind kind) {
  switch (kind) {
  case TSettingKind::Integer: return "Integer";
  case TSettingKind::Cardinal: return "Cardinal";
  case TSettingKind::Int64: return "Int64";
  case TSettingKind::Double: return "Double";
  case TSettingKind::Boolean: return "Boolean";
  case TSettingKind::String: return "String";
  case TSettingKind::WideString: return "WideString";
  case TSettingKind::Object: return "Object";
  case TSettingKind::List: return "List";
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return "?";
}

namespace {

// Folds only A to Z and ignores the locale, so bytes of non-ASCII UTF-8 characters must match
// exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Index of the kind's storage type in TSettingValue.
size_t StorageIndex(TSettingKind kind) {
  // The numbers must follow the order of alternatives in TSettingValue; reordering the variant
  // means changing them too. String and WideString share 5. Object and List would also yield 5,
  // but SetValue rejects them before asking.
  switch (kind) {
  case TSettingKind::Integer: return 0;
  case TSettingKind::Cardinal: return 1;
  case TSettingKind::Int64: return 2;
  case TSettingKind::Double: return 3;
  case TSettingKind::Boolean: return 4;
  default: return 5;
  }
}

// Never returns, which lets callers use the function pointer right after their null check.
[[noreturn]] void WrongKind(const TSettingInfo& info, const char* wanted) {
  throw Exception("Setting \"" + std::string(info.Name) + "\" is of kind " + KindName(info.Kind) + ", not " +
                  wanted);
}

} // namespace

// ---------------------------------------------------------------------------
// TSettingInfo

TSettingValue TSettingInfo::Value(const TDeclaredObject& object) const {
  // MakeSetting fills GetFn and SetFn for scalar kinds only, so a null pointer means an Object or
  // List entry. The object must be of the class that declared the setting or derive from it,
  // because the accessor casts to it with static_cast.
  if (GetFn == nullptr) WrongKind(*this, "a scalar");
  return GetFn(object);
}

void TSettingInfo::SetValue(TDeclaredObject& object, const TSettingValue& value) const {
  if (SetFn == nullptr) WrongKind(*this, "a scalar");
  // No numeric widening takes place: an int32_t (index 0) offered to an Int64 setting (index 2) is
  // refused. The check comes first so that the caller gets an error naming the setting rather than
  // the std::bad_variant_access of std::get in the setter.
  if (value.index() != StorageIndex(Kind))
    throw Exception("Setting \"" + std::string(Name) + "\" cannot take a value of another kind");
  SetFn(object, value);
}

TDeclaredObject& TSettingInfo::Object(TDeclaredObject& object) const {
  if (ObjectFn == nullptr) WrongKind(*this, "Object");
  // Dereferenced without a check, so the nested object must exist. The declaration macros create
  // it together with its owner; code that resets the member has to put another object in place.
  return *ObjectFn(object);
}

const TDeclaredObject& TSettingInfo::Object(const TDeclaredObject& object) const {
  if (ObjectFn == nullptr) WrongKind(*this, "Object");
  return *ObjectFn(object);
}

TDeclaredList& TSettingInfo::List(TDeclaredObject& object) const {
  if (ListFn == nullptr) WrongKind(*this, "List");
  return *ListFn(object);
}

const TDeclaredList& TSettingInfo::List(const TDeclaredObject& object) const {
  if (ListFn == nullptr) WrongKind(*this, "List");
  return *ListFn(object);
}

// ---------------------------------------------------------------------------
// TSettingTable

TSettingTable::TSettingTable(const TSettingTable* base, std::initializer_list<TSettingInfo> own) {
  // Starting from a copy of the base's entries keeps inherited settings first and at the same
  // positions. With base A, B and own entries b, C the result is A, b, C.
  if (base != nullptr) FEntries = base->FEntries;
  const size_t inherited = FEntries.size();
  for (const TSettingInfo& entry : own) {
    bool replaced = false;
    // The search covers only the inherited part, so two own entries with the same name are both
    // appended, and Find then returns the first.
    for (size_t i = 0; i < inherited; ++i) {
      if (SameNameIgnoringCase(FEntries[i].Name, entry.Name)) {
        FEntries[i] = entry;
        replaced = true;
        break;
      }
    }
    if (!replaced) FEntries.push_back(entry);
  }
}

const TSettingInfo* TSettingTable::Find(std::string_view name) const {
  // The returned pointer refers into the table and stays valid as long as the table lives, since
  // nothing alters the entries after construction.
  for (const TSettingInfo& entry : FEntries)
    if (SameNameIgnoringCase(entry.Name, name)) return &entry;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDeclaredObject

const TSettingTable& TDeclaredObject::StaticSettings() {
  // Built on the first call, so a derived table that copies it finds it ready whatever order the
  // static objects of different files are initialised in.
  static const TSettingTable empty(nullptr, {});
  return empty;
}

void TDeclaredObject::Assign(const TDeclaredObject& source) {
  // Copying onto itself would make AssignItems work on a list that is both source and target.
  if (&source == this) return;
  const TSettingTable& theirs = source.Settings();
  // Each class hands out one static table, so equal addresses mean equal classes and the lookup by
  // name can be skipped.
  const bool sameClass = &theirs == &Settings();
  // This object's table decides what is copied; settings that only the source has are ignored. If
  // an entry throws, those before it have already been stored.
  for (const TSettingInfo& mine : Settings()) {
    const TSettingInfo* from = sameClass ? &mine : theirs.Find(mine.Name);
    // Kinds must match exactly, even where the storage is the same: a String setting does not
    // accept a WideString source.
    if (from == nullptr || from->Kind != mine.Kind)
      throw Exception(std::string("Cannot copy ") + source.ClassName() + " to " + ClassName() +
                      ": the source has no " + KindName(mine.Kind) + " setting \"" + mine.Name + "\"");
    switch (mine.Kind) {
    case TSettingKind::Object:
      mine.Object(*this).Assign(from->Object(source));
      break;
    case TSettingKind::List:
      mine.List(*this).AssignItems(from->List(source));
      break;
    default:
      mine.SetValue(*this, from->Value(source));
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// TDeclaredList

void TDeclaredList::CheckIndex(int index, int limit) const {
  // The limit is exclusive. Access passes Count(), while insertion passes Count() + 1 so that the
  // position just past the last item is allowed.
  if (index < 0 || index >= limit)
    throw Exception(std::string(ClassName()) + ": list index out of bounds (" + std::to_string(index) + ")");
}

TDeclaredObject* TDeclaredList::ItemAt(int index) const {
  CheckIndex(index, Count());
  // The list keeps ownership; the pointer dies with the item on Delete, ClearItems or AssignItems.
  return FItems[static_cast<size_t>(index)].get();
}

void TDeclaredList::Delete(int index) {
  CheckIndex(index, Count());
  FItems.erase(FItems.begin() + index);
}

void TDeclaredList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
}

void TDeclaredList::Move(int curIndex, int newIndex) {
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  if (curIndex == newIndex) return;
  // Removal comes first, so newIndex is the item's final position. Move(0, 2) on a, b, c, d leaves
  // b, c, d and then inserts at 2, giving b, c, a, d. The erased slot holds only an empty pointer,
  // so the item itself survives.
  std::unique_ptr<TDeclaredObject> item = std::move(FItems[static_cast<size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
}

void TDeclaredList::ClearItems() {
  // Free in order, as the items were added.
  for (auto& item : FItems) item.reset();
  // Until this line the freed slots still count as items, so Count() keeps its old value while the
  // item destructors run.
  FItems.clear();
}

void TDeclaredList::AssignItems(const TDeclaredList& source) {
  // Without this test ClearItems would destroy the items about to be copied.
  if (&source == this) return;
  ClearItems();
  for (int i = 0; i < source.Count(); ++i) {
    const TDeclaredObject& from = *source.ItemAt(i);
    // CreateSame keeps the item's own class, which may derive from the list's item class. The copy
    // is filled before it is added, so if Assign throws, the half-filled item is freed and never
    // enters the list.
    std::unique_ptr<TDeclaredObject> item = from.CreateSame(this);
    item->Assign(from);
    AddItem(std::move(item));
  }
}

TDeclaredObject* TDeclaredList::AddItem(std::unique_ptr<TDeclaredObject> item) {
  return InsertItem(Count(), std::move(item));
}

TDeclaredObject* TDeclaredList::InsertItem(int index, std::unique_ptr<TDeclaredObject> item) {
  // The null test must precede Accepts, which takes a reference. Since item is passed by value, a
  // rejected item is destroyed when the exception leaves.
  if (!item) throw Exception(std::string(ClassName()) + ": cannot hold an empty item");
  if (!Accepts(*item))
    throw Exception(std::string(ClassName()) + " cannot hold an item of class " + item->ClassName());
  CheckIndex(index, Count() + 1);
  // Taken before the move, which leaves item empty.
  TDeclaredObject* raw = item.get();
  FItems.insert(FItems.begin() + index, std::move(item));
  return raw;
}

// The new item has this list as owner but is not yet among its items; AddItem or InsertItem has to
// store it.
std::unique_ptr<TDeclaredObject> TDeclaredList::NewItem() {
  if (ItemClass == nullptr) throw Exception(std::string(ClassName()) + " has no item class");
  return ItemClass(this);
}

// ---------------------------------------------------------------------------
// Text conversions

namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod in the "C" locale, whatever LC_NUMERIC says.
double CStrToDouble(const std::string& text, bool& overflow) {
  // Created once and kept for the life of the process.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod does not reset errno on success, so an old ERANGE would otherwise look like a failure
  // here.
  errno = 0;
  double v = strtod_l(text.c_str(), nullptr, cLocale);
  // ERANGE is also reported for results too small to represent. Only an infinite result counts as
  // overflow, so 1e999 is flagged while 1e-400 is accepted as zero or a tiny value.
  overflow = errno == ERANGE && std::isinf(v);
  return v;
}

// Checks text against the number grammar and rewrites it with "." as the
// decimal separator. Integral is set when the text has neither a fraction nor
// an exponent.
bool NormaliseNumber(const std::string& text, std::string& normal, bool& integral) {
  const std::string sep = LocaleDecimalSeparator();
  std::string_view t = TrimView(text);
  normal.clear();
  integral = true;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    // A plus sign is dropped because std::from_chars does not accept one.
    if (t[i] == '-') normal += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) {
    normal += t[i++];
    ++digits;
  }
  // Compared as a string because a locale's separator can take several bytes. With a comma as
  // separator, " -1,50E3 " becomes "-1.50e3" and is not integral.
  if (!sep.empty() && t.substr(i, sep.size()) == sep) {
    i += sep.size();
    integral = false;
    normal += '.';
    while (i < t.size() && IsDigit(t[i])) {
      normal += t[i++];
      ++digits;
    }
  }
  // Digits on either side of the separator are enough, so ".5" and "5." pass in a locale with a
  // point, but a lone separator or sign does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    integral = false;
    normal += 'e';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) normal += t[i++];
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) {
      normal += t[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  // Leftover characters, such as a unit or a grouping mark, make the text invalid.
  return i == t.size();
}

[[noreturn]] void RangeError(const std::string& text, TSettingKind kind) {
  const char* range = "";
  switch (kind) {
  case TSettingKind::Integer: range = "-2147483648..2147483647"; break;
  case TSettingKind::Cardinal: range = "0..4294967295"; break;
  case TSettingKind::Int64: range = "-9223372036854775808..9223372036854775807"; break;
  default: range = "a finite double"; break;
  }
  throw Exception("\"" + text + "\" is out of range for " + KindName(kind) + " (" + range + ")");
}

// Narrows a 64-bit value that has already been rounded. The comparisons are made in 64 bits, so
// nothing wraps before the check: -1 for Cardinal is a range error, not 4294967295.
TSettingValue IntegerOfKind(int64_t v, const std::string& text, TSettingKind kind) {
  switch (kind) {
  case TSettingKind::Integer:
    if (v < INT32_MIN || v > INT32_MAX) RangeError(text, kind);
    return static_cast<int32_t>(v);
  case TSettingKind::Cardinal:
    if (v < 0 || v > UINT32_MAX) RangeError(text, kind);
    return static_cast<uint32_t>(v);
  default:
    return v;
  }
}

} // namespace

bool TryLocaleTextToFloat(const std::string& text, double& value) {
  // Cleared first, so the caller gets 0 whenever the result is false.
  value = 0;
  std::string normal;
  bool integral = false;
  if (!NormaliseNumber(text, normal, integral)) return false;
  bool overflow = false;
  double v = CStrToDouble(normal, overflow);
  if (overflow) return false;
  value = v;
  return true;
}

TSettingValue NumberFromText(const std::string& text, TSettingKind kind) {
  std::string normal;
  bool integral = false;
  if (!NormaliseNumber(text, normal, integral)) throw Exception("\"" + text + "\" is not a valid number");
  bool overflow = false;
  if (kind == TSettingKind::Double) {
    double v = CStrToDouble(normal, overflow);
    if (overflow) RangeError(text, kind);
    return v;
  }
  // Going through double would lose digits above 2^53: 9007199254740993 would turn into
  // 9007199254740992.
  if (integral) {
    // Exact, so that large 64-bit values keep every digit.
    int64_t v = 0;
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (ec == std::errc::result_out_of_range) RangeError(text, kind);
    if (ec != std::errc() || end != normal.data() + normal.size()) throw Exception("\"" + text + "\" is not a valid number");
    return IntegerOfKind(v, text, kind);
  }
  // Text with a fraction or an exponent comes here even when its value is whole, so "1e3" is a
  // valid Integer, 1000.
  double v = CStrToDouble(normal, overflow);
  if (overflow) RangeError(text, kind);
  // The range is tested on the double, since converting one outside the 64-bit range to an integer
  // is undefined. The kind's own range is checked after rounding, so "4294967295.4" still fits
  // Cardinal.
  const double rounded = std::nearbyint(v);
  // 2^63 is the first double outside the 64-bit range.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) RangeError(text, kind);
  return IntegerOfKind(RoundHalfEven(v), text, kind);
}

// Does no trimming of its own and leaves value untouched when it returns false, unlike
// TryLocaleTextToFloat.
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

TXmlMarkupCount CountXmlMarkup(const char* data, size_t size) {
  TXmlMarkupCount count;
  size_t i = 0;
  // The next byte that is not NUL, from i on; 0 at the end.
  auto peek = [&](size_t& at) -> char {
    while (at < size && data[at] == '\0') ++at;
    // The position is taken by reference and left on the byte found, so a caller's variable moves
    // past the NULs.
    return at < size ? data[at] : '\0';
  };
  // Moves i past the next occurrence of the ASCII text end (NULs skipped).
  auto skipPast = [&](std::string_view end) {
    size_t matched = 0;
    for (; i < size && matched < end.size(); ++i) {
      if (data[i] == '\0') continue;
      matched = data[i] == end[matched] ? matched + 1 : (data[i] == end[0] ? 1 : 0);
    }
  };
  // Takes its position by value, so a failed or successful test does not move the caller's.
  auto startsWith = [&](size_t at, std::string_view text) {
    for (char c : text) {
      if (peek(at) != c) return false;
      ++at;
    }
    return true;
  };
  // Each branch moves i forward by at least one byte, and unclosed markup simply runs to the end
  // of the data, so the scan ends on malformed input too.
  while (i < size) {
    if (data[i] != '<') {
      ++i;
      continue;
    }
    size_t next = i + 1;
    const char c = peek(next);
    // Comments and CDATA are tested before the plain "!" case, because all three start with the
    // same two characters.
    if (startsWith(next, "!--")) {
      i = next;
      skipPast("-->");
    } else if (startsWith(next, "![CDATA[")) {
      i = next;
      skipPast("]]>");
    } else if (c == '?') {
      i = next;
      skipPast("?>");
    } else if (c == '!') {
      // The document type declaration, its internal subset included.
      int depth = 0;
      char quote = 0;
      for (i = next; i < size; ++i) {
        const char d = data[i];
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '[') {
          ++depth;
        } else if (d == ']') {
          // A ">" inside the brackets belongs to an inner declaration. In <!DOCTYPE a [<!ELEMENT b
          // ANY>]> only the last one, at depth 0, ends the scan.
          --depth;
        } else if (d == '>' && depth <= 0) {
          ++i;
          break;
        }
      }
    } else if (c == '/') {
      // Only the slash is reached here; the main loop then passes over the name as ordinary text,
      // and nothing is counted.
      i = next;
    } else {
      // A start tag: its attributes are the "=" outside quoted values.
      ++count.Elements;
      char quote = 0;
      for (i = next; i < size; ++i) {
        const char d = data[i];
        // Inside quotes only the matching quote character matters, so <a x="1=2" y='3'> counts as
        // one element with two attributes, and a ">" within a value does not end the tag.
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '=') {
          ++count.Attributes;
        } else if (d == '>') {
          ++i;
          break;
        }
      }
    }
  }
  return count;
}

void ParseXmlBuffer(pugi::xml_document& document, const char* data, size_t size, const std::string& subject) {
  // The parsed tree costs several times the document's bytes: bound the
  // document and its markup first.
  if (size > TReadLimits::XmlDocumentBytes)
    throw TLimitError(subject + " of " + std::to_string(size) + " bytes exceeds the " +
                      std::to_string(TReadLimits::XmlDocumentBytes >> 20) + " MiB Leafdeck reads");
  // A single pass over the bytes that builds no tree, so it costs little next to the parse it
  // guards.
  const TXmlMarkupCount markup = CountXmlMarkup(data, size);
  if (markup.Elements > TReadLimits::XmlElements)
    throw TLimitError(subject + " has " + std::to_string(markup.Elements) + " elements, more than the " +
                      std::to_string(TReadLimits::XmlElements) + " Leafdeck reads");
  if (markup.Attributes > TReadLimits::XmlAttributes)
    throw TLimitError(subject + " has " + std::to_string(markup.Attributes) + " attributes, more than the " +
                      std::to_string(TReadLimits::XmlAttributes) + " Leafdeck reads");
  // Comments and processing instructions are not kept; white space between
  // elements is dropped, the white-space-only text of a leaf element is kept.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  // The encoding is detected from the data itself. The const buffer is left unmodified, as pugixml
  // works on its own copy.
  pugi::xml_parse_result result = document.load_buffer(data, size, options, pugi::encoding_auto);
  if (!result)
    throw Exception("Invalid " + subject + ": " + result.description() + " at offset " +
                    std::to_string(result.offset));
  if (!document.document_element())
    throw Exception("Invalid " + subject + ": no root element");
}

} // namespace ldk
