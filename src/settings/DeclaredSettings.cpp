/*
 * Lets generic code read, write and copy a settings object through its class's table of settings.
 * A table entry holds function pointers to one member: scalars travel as a TSettingValue variant,
 * nested objects and lists as references. Assign walks the target's table and recurses into nested
 * objects and lists, and a list calls Assign on the items it creates. Lists own their items; the
 * Owner pointers lead upwards, and through them a node finds the load settings made on its owners.
 * A wrong kind, index or item class ends in an Exception.
 */
#include "settings/DeclaredSettings.h"

#include "text/Errors.h"
#include "text/Numbers.h"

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
  return "?";
}

namespace {

// Folds only A to Z, independent of locale; other bytes, such as those of accented UTF-8 letters,
// must match exactly.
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
  // These numbers must follow the order of the alternatives in TSettingValue. String and
  // WideString share 5 because both store std::string; Object and List would also give 5, but
  // SetValue rejects them earlier, as they have no SetFn.
  switch (kind) {
  case TSettingKind::Integer: return 0;
  case TSettingKind::Cardinal: return 1;
  case TSettingKind::Int64: return 2;
  case TSettingKind::Double: return 3;
  case TSettingKind::Boolean: return 4;
  default: return 5;
  }
}

[[noreturn]] void WrongKind(const TSettingInfo& info, const char* wanted) {
  throw Exception("Setting \"" + std::string(info.Name) + "\" is of kind " + KindName(info.Kind) + ", not " +
                  wanted);
}

} // namespace

// ---------------------------------------------------------------------------
// TSettingInfo

TSettingValue TSettingInfo::Value(const TDeclaredObject& object) const {
  if (GetFn == nullptr) WrongKind(*this, "a scalar");
  return GetFn(object);
}

void TSettingInfo::SetValue(TDeclaredObject& object, const TSettingValue& value) const {
  if (SetFn == nullptr) WrongKind(*this, "a scalar");
  // No conversion between number types: an int32_t has index 0, so an Int64 setting, which needs
  // index 2, refuses it.
  if (value.index() != StorageIndex(Kind))
    throw Exception("Setting \"" + std::string(Name) + "\" cannot take a value of another kind");
  SetFn(object, value);
}

// The setting's member must hold an object, since the pointer is dereferenced unchecked; the
// generated member initialisers create one.
TDeclaredObject& TSettingInfo::Object(TDeclaredObject& object) const {
  if (ObjectFn == nullptr) WrongKind(*this, "Object");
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
  if (base != nullptr) FEntries = base->FEntries;
  // Taken before the loop, so own entries are matched against inherited ones only. With base
  // entries a, b and own entries B, c the table becomes a, B, c.
  const size_t inherited = FEntries.size();
  for (const TSettingInfo& entry : own) {
    bool replaced = false;
    for (size_t i = 0; i < inherited; ++i) {
      if (SameNameIgnoringCase(FEntries[i].Name, entry.Name)) {
        // The whole entry is replaced, accessors included, so generic code now reaches the derived
        // class's own storage.
        FEntries[i] = entry;
        replaced = true;
        break;
      }
    }
    if (!replaced) FEntries.push_back(entry);
  }
}

const TSettingInfo* TSettingTable::Find(std::string_view name) const {
  for (const TSettingInfo& entry : FEntries)
    if (SameNameIgnoringCase(entry.Name, name)) return &entry;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDeclaredNode

IXmlLoadObserver* TDeclaredNode::LoadObserver() const {
  for (const TDeclaredNode* node = this; node != nullptr; node = node->Owner)
    if (node->FLoadObserver != nullptr) return node->FLoadObserver;
  return nullptr;
}

// Unlike the observer, where the nearest node wins, one set flag anywhere up the chain is enough;
// false on a node does not override an owner's true.
bool TDeclaredNode::FreesLoadedXml() const {
  for (const TDeclaredNode* node = this; node != nullptr; node = node->Owner)
    if (node->FFreesLoadedXml) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TDeclaredObject

void TDeclaredObject::NotifyLoading(pugi::xml_node element) const {
  if (IXmlLoadObserver* observer = LoadObserver()) observer->Loading(*this, element);
}

const TSettingTable& TDeclaredObject::StaticSettings() {
  static const TSettingTable empty(nullptr, {});
  return empty;
}

void TDeclaredObject::Assign(const TDeclaredObject& source) {
  if (&source == this) return;
  const TSettingTable& theirs = source.Settings();
  // A class's table is a single static object, so equal addresses mean equal entries and the
  // lookup by name can be skipped.
  const bool sameClass = &theirs == &Settings();
  for (const TSettingInfo& mine : Settings()) {
    const TSettingInfo* from = sameClass ? &mine : theirs.Find(mine.Name);
    // Kinds must match exactly, even String against WideString. Settings that only the source has
    // are ignored. A throw here leaves the settings before this one already copied.
    if (from == nullptr || from->Kind != mine.Kind)
      throw Exception(std::string("Cannot copy ") + source.ClassName() + " to " + ClassName() +
                      ": the source has no " + KindName(mine.Kind) + " setting \"" + mine.Name + "\"");
    switch (mine.Kind) {
    case TSettingKind::Object:
      // Copies into the existing nested object instead of replacing it, so pointers to it stay
      // valid.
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
  // limit is exclusive: InsertItem passes Count() + 1, which makes an index equal to Count() a
  // valid append.
  if (index < 0 || index >= limit)
    throw Exception(std::string(ClassName()) + ": list index out of bounds (" + std::to_string(index) + ")");
}

TDeclaredObject* TDeclaredList::ItemAt(int index) const {
  CheckIndex(index, Count());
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
  // Ownership is taken out first, otherwise erase would free the item. newIndex counts after the
  // removal: Move(0, 2) on A B C D gives B C A D.
  std::unique_ptr<TDeclaredObject> item = std::move(FItems[static_cast<size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
}

void TDeclaredList::ClearItems() {
  // Free in order, as the items were added.
  for (auto& item : FItems) item.reset();
  FItems.clear();
}

void TDeclaredList::AssignItems(const TDeclaredList& source) {
  // Without this, ClearItems would empty the source before it is copied.
  if (&source == this) return;
  ClearItems();
  for (int i = 0; i < source.Count(); ++i) {
    const TDeclaredObject& from = *source.ItemAt(i);
    // CreateSame keeps the source item's own class, which may derive from this list's item class;
    // NewItem would lose that.
    std::unique_ptr<TDeclaredObject> item = from.CreateSame(this);
    item->Assign(from);
    AddItem(std::move(item));
  }
}

TDeclaredObject* TDeclaredList::AddItem(std::unique_ptr<TDeclaredObject> item) {
  return InsertItem(Count(), std::move(item));
}

TDeclaredObject* TDeclaredList::InsertItem(int index, std::unique_ptr<TDeclaredObject> item) {
  if (!item) throw Exception(std::string(ClassName()) + ": cannot hold an empty item");
  if (!Accepts(*item))
    throw Exception(std::string(ClassName()) + " cannot hold an item of class " + item->ClassName());
  CheckIndex(index, Count() + 1);
  // Fetched before the move, which leaves item null. The list keeps ownership; the caller gets
  // only a plain pointer.
  TDeclaredObject* raw = item.get();
  FItems.insert(FItems.begin() + index, std::move(item));
  return raw;
}

// The new item has this list as its owner but is not in it until passed to AddItem or InsertItem.
std::unique_ptr<TDeclaredObject> TDeclaredList::NewItem() {
  if (ItemClass == nullptr) throw Exception(std::string(ClassName()) + " has no item class");
  return ItemClass(this);
}

// ---------------------------------------------------------------------------
// Numbers

TSettingValue NumberFromText(const std::string& text, TSettingKind kind) {
  TNumberKind number = TNumberKind::Int64;
  if (kind == TSettingKind::Integer) number = TNumberKind::Integer;
  else if (kind == TSettingKind::Cardinal) number = TNumberKind::Cardinal;
  else if (kind == TSettingKind::Double) number = TNumberKind::Double;
  // Rewraps the number under its own type, so that its index fits the check in SetValue.
  return std::visit([](auto value) { return TSettingValue(value); }, LocaleTextToNumber(text, number));
}

} // namespace ldk
