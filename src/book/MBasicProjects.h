#pragma once
// Base classes of the book description: one description object and a list of
// description objects, loaded from and written to attribute-style XML (scalar
// settings are attributes, nested objects and lists are child elements named
// like the setting). The settings are declared per class
// (project/DeclaredSettings.h).
#include "settings/DeclaredSettings.h"

#include <string>
#include <string_view>

namespace ldk {

// Base of every description object. Declares no settings itself.
class TMBasicObject : public TDeclaredObject {
public:
  explicit TMBasicObject(TDeclaredNode* owner) : TDeclaredObject(owner) {}

  // The element name under which the object is written as a list item. Starts
  // as the default tag of the object's class; changed only by
  // TMPage::SetisSimplePage and TBasicVisualPageFileElement::Setsrc.
  std::string TagName;

  // Pass A, the attributes, in document order: int, uint and int64 must be
  // numbers in the kind's range; bool "true"/"false" in any case; double after
  // every "." became the user's decimal separator; strings as they are. The
  // first bad value logs "Error on LoadXMLAttr:" + message + "  PropName:" +
  // name + "  PropValue:" + value and raises the error.
  // Pass B, the child elements, in document order: object and list settings
  // load from the child; int and uint take its text as an integer (0 when it
  // is none), double in the user's format (0 when it is none), bool must be
  // "true"/"false", strings take the text, int64 is ignored.
  // Unknown names are ignored; names match without regard to ASCII case.
  void LoadFromXmlNode(pugi::xml_node element) override;

  // Writes the settings in table order into element: scalars as attributes
  // (doubles with "." and at most 15 significant digits, booleans as
  // "true"/"false"; password, gaaccount, zoomsnap and gui left out when
  // empty, zoominit when 0.5, turningenabled when true, startpage when 1,
  // spinecolor when 13421772), objects and lists as child elements named
  // like the setting.
  virtual void SaveToXmlNode(pugi::xml_node element) const;

protected:
  void ClassCreated(const char* className);
};

// Base of every description list.
class TMBasicObjects : public TDeclaredList {
public:
  explicit TMBasicObjects(TDeclaredNode* owner) : TDeclaredList(owner) {}

  // ClearItems, then one item of ItemClass per child element, whatever its
  // name, each loaded from that child.
  void LoadFromXmlNode(pugi::xml_node element) override;

  // Appends one child element per item: named by the item's TagName for
  // TMPage, TMImg and TMArea, by its class's default tag otherwise.
  void SaveItemsToXmlNode(pugi::xml_node element) const;
};

// A description list whose items are TItem.
template <class TItem> using TMObjectList = TDeclaredListOf<TItem, TMBasicObjects>;

// The class name without its first two characters, lower-cased ("TMPage"
// gives "page").
std::string DefaultTagOf(std::string_view className);

// A double as the book XML writes it: at most 15 significant digits, "." as
// decimal separator, fixed notation from 0.00001 up to 15 integer digits and
// "1E-6"/"1.5E20" style otherwise. Raises an error for infinities and NaN.
std::string FormatXmlDouble(double value);

// The text the writer makes of a scalar setting's value, before any omission
// rule: decimal integers, FormatXmlDouble, "true"/"false", strings as they are.
std::string SettingText(const TSettingValue& value);

} // namespace ldk
