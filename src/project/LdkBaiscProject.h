#pragma once
// Base classes of the project settings: one settings object and a list of
// settings objects, both loaded from element-style XML (one child element per
// setting, the value as the element's text; nested objects as nested elements).
// The settings themselves are declared per class (DeclaredSettings.h).
#include "settings/DeclaredSettings.h"

#include <string>

namespace ldk {

// Base of every project settings object. Declares no settings itself.
class TLdkBasicProject : public TDeclaredObject {
public:
  explicit TLdkBasicProject(TDeclaredNode* owner) : TDeclaredObject(owner) {}

  // The attribute pass, then the element pass. Settings the element does not
  // name keep their values; a failure leaves the settings applied before it.
  //
  // Attributes: scalar settings only, numbers by the general numeric
  // conversion (NumberFromText), booleans "True"/"False" in any case.
  // Child elements, in document order: an object setting loads the child into
  // the object it holds, a list setting rebuilds its list from the child, a
  // scalar setting takes the child's single text node:
  //   Integer    decimal, or hexadecimal after "$" or "0x"; bad text gives 0
  //   Cardinal   the same parse stored as its 32-bit pattern ("-1" 4294967295)
  //   Int64      the same parse with a 64-bit result
  //   Double     the user's regional format; bad text gives 0
  //   Boolean    "True"/"False" in any case, else "Invalid property element: %s"
  //   strings    the text unchanged
  // A scalar element with child elements or mixed content raises
  // "Element does not contain a single text node".
  void LoadFromXmlNode(pugi::xml_node element) override;
};

// Base of every project settings list.
class TLdkBasicProjects : public TDeclaredList {
public:
  explicit TLdkBasicProjects(TDeclaredNode* owner) : TDeclaredList(owner) {}

  // ClearItems, then one item of ItemClass per child element, whatever its
  // name, each loaded from that child.
  void LoadFromXmlNode(pugi::xml_node element) override;
};

// A project settings list whose items are TItem.
template <class TItem> using TLdkProjectList = TDeclaredListOf<TItem, TLdkBasicProjects>;

// The value of a scalar setting of kind from an element's text, by the
// element rules above.
TSettingValue ProjectElementValue(TSettingKind kind, const std::string& text);
// The value of a scalar setting of kind from an attribute's text.
TSettingValue ProjectAttributeValue(TSettingKind kind, const std::string& text);

} // namespace ldk
