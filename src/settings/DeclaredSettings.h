#pragma once
// Declared settings: the one mechanism behind both settings families (the
// project settings of LdkBaiscProject/LdkProjects and the book description of
// MBasicProjects/MProjects/MPageElements).
//
// Every settings class declares its settings once, in one list macro, in
// declaration order: kind, name, default. That list produces the public data
// members (named exactly like the settings) and the class's table of settings;
// a derived class's table is its base's table followed by its own entries. A
// class may declare an inherited name again with storage of its own; the entry
// then keeps the inherited position. Generic code walks the table to create,
// copy, load, write and inspect any settings object.
//
//   #define LDK_TMURL_SETTINGS(S, F, D)
//     S(String, src, "")                       a plain setting
//     F(Boolean, isSimplePage, false, SetisSimplePage)
//                                              a setting whose writes go
//                                              through a member function
//     D(priority, 5)                           a new default for an inherited
//                                              setting, stored by the
//                                              constructor
//     S(Object, box, TMBox)                    a nested object, created with
//     S(List, Chapters, TMChapters)            this object as its owner
//
//   class TMURL : public TMBasicObject {
//     LDK_DECLARE_SETTINGS(TMURL, TMBasicObject, LDK_TMURL_SETTINGS)
//   };
//   LDK_DEFINE_SETTINGS(TMURL, LDK_TMURL_SETTINGS)      (in the .cpp)
//
// Storage per kind: Integer int32_t, Cardinal uint32_t, Int64 int64_t, Double
// double, Boolean bool, String and WideString std::string (both hold UTF-8;
// the kind still records which one the format means), Object
// std::unique_ptr<TClass>, List std::unique_ptr<TListClass>.
//
// Inspecting any settings object generically (for example a JSON dump):
//
//   void Dump(const TDeclaredObject& object) {
//     object.ClassName();                               e.g. "TMImg"
//     for (const TSettingInfo& s : object.Settings()) { declaration order
//       s.Name; s.Kind; KindName(s.Kind);
//       if (s.Kind == TSettingKind::Object) Dump(s.Object(object));
//       else if (s.Kind == TSettingKind::List) {
//         const TDeclaredList& list = s.List(object);
//         for (int i = 0; i < list.Count(); ++i) Dump(*list.ItemAt(i));
//       } else {
//         TSettingValue v = s.Value(object);   int32_t, uint32_t, int64_t,
//       }                                      double, bool or std::string
//     }
//   }
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <pugixml.hpp>

namespace ldk {

enum class TSettingKind { Integer, Cardinal, Int64, Double, Boolean, String, WideString, Object, List };

// "Integer", "Cardinal", "Int64", "Double", "Boolean", "String", "WideString",
// "Object", "List".
const char* KindName(TSettingKind kind);

// True for every kind but Object and List.
constexpr bool IsScalarKind(TSettingKind kind) {
  return kind != TSettingKind::Object && kind != TSettingKind::List;
}

template <TSettingKind K> struct TKindStorage;
template <> struct TKindStorage<TSettingKind::Integer> { using Type = int32_t; };
template <> struct TKindStorage<TSettingKind::Cardinal> { using Type = uint32_t; };
template <> struct TKindStorage<TSettingKind::Int64> { using Type = int64_t; };
template <> struct TKindStorage<TSettingKind::Double> { using Type = double; };
template <> struct TKindStorage<TSettingKind::Boolean> { using Type = bool; };
template <> struct TKindStorage<TSettingKind::String> { using Type = std::string; };
template <> struct TKindStorage<TSettingKind::WideString> { using Type = std::string; };

// The value of a scalar setting; the alternative follows the kind's storage.
using TSettingValue = std::variant<int32_t, uint32_t, int64_t, double, bool, std::string>;

class TDeclaredObject;
class TDeclaredList;

// Told of each settings object as it starts loading from an XML element, in
// document order; an object loaded from several elements is told of each.
// Lets a caller that edits the document find the element every object came
// from (`leafdeck pack` writes the pairs it fills in there).
class IXmlLoadObserver {
public:
  virtual ~IXmlLoadObserver() = default;
  virtual void Loading(const TDeclaredObject& object, pugi::xml_node element) = 0;
};

// Anything that can own a settings object: another settings object or a list.
class TDeclaredNode {
public:
  explicit TDeclaredNode(TDeclaredNode* owner) : Owner(owner) {}
  virtual ~TDeclaredNode() = default;
  TDeclaredNode(const TDeclaredNode&) = delete;
  TDeclaredNode& operator=(const TDeclaredNode&) = delete;

  // The class's own name, e.g. "TLdkProject", "TMImg", "TMPages".
  virtual const char* ClassName() const = 0;

  // The object or list that created this one; none for a root.
  TDeclaredNode* Owner;

  // observer hears of every object at or below this node that loads from
  // XML; nullptr for none.
  void SetLoadObserver(IXmlLoadObserver* observer) { FLoadObserver = observer; }

  // Loads at or below this node free each list item's XML element as soon
  // as the item is loaded, so that a document read only for this load never
  // holds its whole tree beside all the objects made from it. For a
  // document that nothing reads after the load.
  void SetFreesLoadedXml(bool frees) { FFreesLoadedXml = frees; }

protected:
  // The observer of this node or of its nearest owner that has one.
  IXmlLoadObserver* LoadObserver() const;
  // Whether this node or an owner frees what it loaded (SetFreesLoadedXml).
  bool FreesLoadedXml() const;

private:
  IXmlLoadObserver* FLoadObserver = nullptr;
  bool FFreesLoadedXml = false;
};

// One entry of a settings table.
struct TSettingInfo {
  const char* Name = "";
  TSettingKind Kind = TSettingKind::Integer;

  // Scalar kinds: the current value of the setting on object.
  TSettingValue Value(const TDeclaredObject& object) const;
  // Scalar kinds: stores value (of the kind's storage type) through the
  // class's setter, so that side effects happen.
  void SetValue(TDeclaredObject& object, const TSettingValue& value) const;
  // Object kind: the nested object that the setting holds.
  TDeclaredObject& Object(TDeclaredObject& object) const;
  const TDeclaredObject& Object(const TDeclaredObject& object) const;
  // List kind: the nested list that the setting holds.
  TDeclaredList& List(TDeclaredObject& object) const;
  const TDeclaredList& List(const TDeclaredObject& object) const;

  // Filled by MakeSetting.
  TSettingValue (*GetFn)(const TDeclaredObject&) = nullptr;
  void (*SetFn)(TDeclaredObject&, const TSettingValue&) = nullptr;
  TDeclaredObject* (*ObjectFn)(const TDeclaredObject&) = nullptr;
  TDeclaredList* (*ListFn)(const TDeclaredObject&) = nullptr;
};

// The ordered settings of one class.
class TSettingTable {
public:
  // base's entries, then own; an own entry named like a base entry replaces it
  // in place.
  TSettingTable(const TSettingTable* base, std::initializer_list<TSettingInfo> own);

  // The entry named name, compared without regard to ASCII letter case; none
  // when the class has no such setting.
  const TSettingInfo* Find(std::string_view name) const;

  size_t size() const { return FEntries.size(); }
  const TSettingInfo& operator[](size_t index) const { return FEntries[index]; }
  std::vector<TSettingInfo>::const_iterator begin() const { return FEntries.begin(); }
  std::vector<TSettingInfo>::const_iterator end() const { return FEntries.end(); }

private:
  std::vector<TSettingInfo> FEntries;
};

// Base of every settings object of both families.
class TDeclaredObject : public TDeclaredNode {
public:
  using TDeclaredNode::TDeclaredNode;

  // The table of the object's own class, in declaration order.
  virtual const TSettingTable& Settings() const = 0;
  // A new object of this object's own class, with its defaults.
  virtual std::unique_ptr<TDeclaredObject> CreateSame(TDeclaredNode* owner) const = 0;

  // Deep copy, setting by setting in this object's table: nested objects copy
  // from the source's nested objects, lists from its lists (AssignItems),
  // scalars are read from the source by name and stored through the setter.
  // Raises an error when the source lacks one of the settings.
  virtual void Assign(const TDeclaredObject& source);

  // Applies an XML element by the family's rules.
  virtual void LoadFromXmlNode(pugi::xml_node element) = 0;

  // The empty table that the families' root classes derive from.
  static const TSettingTable& StaticSettings();

protected:
  // Tells the load observer, if any, that this object loads from element;
  // each family's LoadFromXmlNode calls it first.
  void NotifyLoading(pugi::xml_node element) const;

  // Called by each generated constructor with its class's name, base first.
  void ClassCreated(const char*) {}
};

// Base of every settings list of both families: an ordered list that owns its
// items.
class TDeclaredList : public TDeclaredNode {
public:
  using TItemFactory = std::unique_ptr<TDeclaredObject> (*)(TDeclaredNode* owner);

  using TDeclaredNode::TDeclaredNode;

  // Creates the items of a load; set by each concrete list class.
  TItemFactory ItemClass = nullptr;

  int Count() const { return static_cast<int>(FItems.size()); }
  TDeclaredObject* ItemAt(int index) const;
  // Frees the item at index and removes it.
  void Delete(int index);
  void Exchange(int index1, int index2);
  // Takes the item at curIndex out and inserts it at newIndex.
  void Move(int curIndex, int newIndex);
  // Frees every item; the list stays.
  void ClearItems();
  // ClearItems, then a deep copy of each source item, created with its own
  // class and this list as owner.
  virtual void AssignItems(const TDeclaredList& source);

  // Replaces the items by those an XML element describes (family rules).
  virtual void LoadFromXmlNode(pugi::xml_node element) = 0;

  // Whether item may live in this list (its class derives from the item class).
  virtual bool Accepts(const TDeclaredObject& item) const = 0;

protected:
  TDeclaredObject* AddItem(std::unique_ptr<TDeclaredObject> item);
  // Room for count items, so that a load of many does not grow the list
  // step by step.
  void ReserveItems(size_t count) { FItems.reserve(count); }
  TDeclaredObject* InsertItem(int index, std::unique_ptr<TDeclaredObject> item);
  // A new item of ItemClass owned by this list.
  std::unique_ptr<TDeclaredObject> NewItem();

private:
  void CheckIndex(int index, int limit) const;
  std::vector<std::unique_ptr<TDeclaredObject>> FItems;
};

// A list whose items are TItem (or derive from it). FamilyList is
// TLdkBasicProjects or TMBasicObjects.
template <class TItem, class FamilyList>
class TDeclaredListOf : public FamilyList {
public:
  explicit TDeclaredListOf(TDeclaredNode* owner) : FamilyList(owner) {
    this->ItemClass = [](TDeclaredNode* o) -> std::unique_ptr<TDeclaredObject> {
      return std::make_unique<TItem>(o);
    };
  }
  TItem* Items(int index) const { return static_cast<TItem*>(this->ItemAt(index)); }
  // Appends item, taking ownership; returns it.
  TItem* Add(std::unique_ptr<TItem> item) { return static_cast<TItem*>(this->AddItem(std::move(item))); }
  TItem* Insert(int index, std::unique_ptr<TItem> item) {
    return static_cast<TItem*>(this->InsertItem(index, std::move(item)));
  }
  bool Accepts(const TDeclaredObject& item) const override {
    return dynamic_cast<const TItem*>(&item) != nullptr;
  }
};

// ---------------------------------------------------------------------------
// Table entries from member pointers.

template <class M> struct TMemberTraits;
template <class C, class T> struct TMemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T> struct TOwnedPointee;
template <class T> struct TOwnedPointee<std::unique_ptr<T>> { using Type = T; };

template <TSettingKind K, auto Member, auto Setter = nullptr>
TSettingInfo MakeSetting(const char* name) {
  using C = typename TMemberTraits<decltype(Member)>::Class;
  using T = typename TMemberTraits<decltype(Member)>::Type;
  TSettingInfo info;
  info.Name = name;
  info.Kind = K;
  if constexpr (K == TSettingKind::Object) {
    static_assert(std::is_base_of_v<TDeclaredObject, typename TOwnedPointee<T>::Type>,
                  "an object setting holds a settings object");
    info.ObjectFn = [](const TDeclaredObject& o) -> TDeclaredObject* {
      return (static_cast<const C&>(o).*Member).get();
    };
  } else if constexpr (K == TSettingKind::List) {
    static_assert(std::is_base_of_v<TDeclaredList, typename TOwnedPointee<T>::Type>,
                  "a list setting holds a settings list");
    info.ListFn = [](const TDeclaredObject& o) -> TDeclaredList* {
      return (static_cast<const C&>(o).*Member).get();
    };
  } else {
    static_assert(std::is_same_v<T, typename TKindStorage<K>::Type>, "member type does not match the kind");
    info.GetFn = [](const TDeclaredObject& o) -> TSettingValue {
      return TSettingValue(std::in_place_type<T>, static_cast<const C&>(o).*Member);
    };
    info.SetFn = [](TDeclaredObject& o, const TSettingValue& v) {
      auto& self = static_cast<C&>(o);
      if constexpr (std::is_null_pointer_v<decltype(Setter)>)
        self.*Member = std::get<T>(v);
      else
        (self.*Setter)(std::get<T>(v));
    };
  }
  return info;
}

// ---------------------------------------------------------------------------
// Numbers of the families' loaders.

// The general numeric conversion (LocaleTextToNumber in text/Numbers.h) for a
// setting of kind, its result of the kind's storage type. kind is Integer,
// Cardinal, Int64 or Double.
TSettingValue NumberFromText(const std::string& text, TSettingKind kind);

} // namespace ldk

// ---------------------------------------------------------------------------
// Declaration macros (see the top of this file).

#define LDK_SETTING_MEMBER_Integer(Name, Default) int32_t Name = Default;
#define LDK_SETTING_MEMBER_Cardinal(Name, Default) uint32_t Name = Default;
#define LDK_SETTING_MEMBER_Int64(Name, Default) int64_t Name = Default;
#define LDK_SETTING_MEMBER_Double(Name, Default) double Name = Default;
#define LDK_SETTING_MEMBER_Boolean(Name, Default) bool Name = Default;
#define LDK_SETTING_MEMBER_String(Name, Default) std::string Name = Default;
#define LDK_SETTING_MEMBER_WideString(Name, Default) std::string Name = Default;
#define LDK_SETTING_MEMBER_Object(Name, Class) std::unique_ptr<Class> Name = std::make_unique<Class>(this);
#define LDK_SETTING_MEMBER_List(Name, Class) std::unique_ptr<Class> Name = std::make_unique<Class>(this);

#define LDK_MEMBER_S(Kind, Name, Default) LDK_SETTING_MEMBER_##Kind(Name, Default)
#define LDK_MEMBER_F(Kind, Name, Default, Setter) LDK_SETTING_MEMBER_##Kind(Name, Default)
#define LDK_MEMBER_D(Name, Default)

#define LDK_ENTRY_S(Kind, Name, Default) ::ldk::MakeSetting<::ldk::TSettingKind::Kind, &TSelf::Name>(#Name),
#define LDK_ENTRY_F(Kind, Name, Default, Setter) \
  ::ldk::MakeSetting<::ldk::TSettingKind::Kind, &TSelf::Name, &TSelf::Setter>(#Name),
#define LDK_ENTRY_D(Name, Default)

#define LDK_DEFAULT_S(Kind, Name, Default)
#define LDK_DEFAULT_F(Kind, Name, Default, Setter)
#define LDK_DEFAULT_D(Name, Default) this->Name = Default;

// Inside the class body: constructor, class name, table access, factory and
// the setting members. Leaves the access at public.
#define LDK_DECLARE_SETTINGS(Class, Base, LIST)                                                        \
public:                                                                                                \
  using TInherited = Base;                                                                             \
  explicit Class(::ldk::TDeclaredNode* owner);                                                         \
  static const ::ldk::TSettingTable& StaticSettings();                                                 \
  const char* ClassName() const override { return #Class; }                                            \
  const ::ldk::TSettingTable& Settings() const override { return StaticSettings(); }                   \
  std::unique_ptr<::ldk::TDeclaredObject> CreateSame(::ldk::TDeclaredNode* owner) const override {     \
    return std::make_unique<Class>(owner);                                                             \
  }                                                                                                    \
  LIST(LDK_MEMBER_S, LDK_MEMBER_F, LDK_MEMBER_D)

// In the source file: the constructor (nested objects and own defaults come
// from the member initialisers, new defaults of inherited settings are stored
// after them) and the table.
#define LDK_DEFINE_SETTINGS(Class, LIST)                                                               \
  Class::Class(::ldk::TDeclaredNode* owner) : TInherited(owner) {                                      \
    this->ClassCreated(#Class);                                                                        \
    LIST(LDK_DEFAULT_S, LDK_DEFAULT_F, LDK_DEFAULT_D)                                                  \
  }                                                                                                    \
  const ::ldk::TSettingTable& Class::StaticSettings() {                                                \
    using TSelf [[maybe_unused]] = Class;                                                                             \
    static const ::ldk::TSettingTable table(&TInherited::StaticSettings(),                             \
                                            {LIST(LDK_ENTRY_S, LDK_ENTRY_F, LDK_ENTRY_D)});            \
    return table;                                                                                      \
  }
