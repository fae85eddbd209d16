/*
 * Loads settings objects and lists from XML by looking up the names of attributes and child
 * elements in the object's setting table. An object applies its attributes first and its child
 * elements second, and passes a nested element to the LoadFromXmlNode of the object or list it
 * belongs to, so the load recurses down the tree. Attribute numbers go through NumberFromText,
 * element numbers through parsers that fall back to 0. Exceptions are not caught here and leave in
 * place what was applied before them.
 */
#include "project/LdkBaiscProject.h"

#include "text/Errors.h"
#include "text/Numbers.h"
#include "text/Text.h"

namespace ldk {

namespace {

// The text of a scalar setting's element: empty without children, the value
// of a lone text or CDATA child, an error for anything else.
std::string SingleTextOf(pugi::xml_node element) {
  pugi::xml_node first = element.first_child();
  if (!first) return std::string();
  // Text followed by a CDATA section counts as two nodes and is refused too, even without child
  // elements.
  if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
    throw Exception("Element does not contain a single text node");
  return first.value();
}

bool BoolFromText(const std::string& text) {
  bool value = false;
  if (!TryTextToBool(text, value)) throw Exception("Invalid property element: " + text);
  return value;
}

} // namespace

TSettingValue ProjectElementValue(TSettingKind kind, const std::string& text) {
  switch (kind) {
  case TSettingKind::Integer: {
    int32_t v = 0;
    return TryParseInt(text, v) ? v : 0;
  }
  case TSettingKind::Cardinal: {
    int32_t v = 0;
    // The signed result is converted modulo 2 to the power 32: "-2" gives 4294967294.
    return static_cast<uint32_t>(TryParseInt(text, v) ? v : 0);
  }
  case TSettingKind::Int64: {
    int64_t v = 0;
    return TryParseInt64(text, v) ? v : int64_t{0};
  }
  case TSettingKind::Double: {
    double v = 0;
    return TryLocaleTextToFloat(text, v) ? v : 0.0;
  }
  case TSettingKind::Boolean:
    return BoolFromText(text);
  case TSettingKind::String:
  case TSettingKind::WideString:
    return text;
  default:
    throw Exception(std::string("A ") + KindName(kind) + " setting has no text value");
  }
}

TSettingValue ProjectAttributeValue(TSettingKind kind, const std::string& text) {
  switch (kind) {
  case TSettingKind::Integer:
  case TSettingKind::Cardinal:
  case TSettingKind::Int64:
  case TSettingKind::Double:
    return NumberFromText(text, kind);
  case TSettingKind::Boolean:
    return BoolFromText(text);
  case TSettingKind::String:
  case TSettingKind::WideString:
    return text;
  default:
    throw Exception(std::string("A ") + KindName(kind) + " setting has no text value");
  }
}

void TLdkBasicProject::LoadFromXmlNode(pugi::xml_node element) {
  NotifyLoading(element);
  const TSettingTable& table = Settings();
  // If an attribute and a child element have the same name, the element is applied later and its
  // value stands.
  for (pugi::xml_attribute attribute : element.attributes()) {
    const TSettingInfo* setting = table.Find(attribute.name());
    if (setting == nullptr || !IsScalarKind(setting->Kind)) continue;
    setting->SetValue(*this, ProjectAttributeValue(setting->Kind, attribute.value()));
  }
  for (pugi::xml_node child : element.children()) {
    // Text, CDATA and other nodes have no name that a setting could match.
    if (child.type() != pugi::node_element) continue;
    const TSettingInfo* setting = table.Find(child.name());
    if (setting == nullptr) continue;
    if (setting->Kind == TSettingKind::Object)
      setting->Object(*this).LoadFromXmlNode(child);
    else if (setting->Kind == TSettingKind::List)
      setting->List(*this).LoadFromXmlNode(child);
    else
      setting->SetValue(*this, ProjectElementValue(setting->Kind, SingleTextOf(child)));
  }
}

void TLdkBasicProjects::LoadFromXmlNode(pugi::xml_node element) {
  // Clearing first makes a second load replace the items instead of adding to them.
  ClearItems();
  for (pugi::xml_node child : element.children()) {
    // Only elements describe items; stray text between them is no item.
    if (child.type() != pugi::node_element) continue;
    std::unique_ptr<TDeclaredObject> item = NewItem();
    item->LoadFromXmlNode(child);
    // Added only once loaded: if the load throws, item is destroyed and the list holds just the
    // children before it.
    AddItem(std::move(item));
  }
}

} // namespace ldk
