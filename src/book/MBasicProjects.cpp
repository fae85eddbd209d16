/*
 * Moves book description objects between XML and their declared setting tables. Loading looks up
 * each attribute and child element by name, converts its text to the setting's kind and stores it;
 * nested objects and lists load from their own elements, so the calls recurse down the tree.
 * Saving walks the same table, writes scalars as attributes and leaves out certain default values.
 * Lists create, load and add one item per child element.
 */
#include "book/MBasicProjects.h"

#include "settings/XmlDocument.h"
#include "text/Errors.h"
#include "text/Locale.h"
#include "log/VexaLog.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ldk {

namespace {

// The text of a node and everything below it, like the DOM's text of a node.
std::string TextOf(pugi::xml_node node) {
  // Walks depth first in document order: an element holding x, a child with y, then z gives "xyz".
  // The climb stops at node itself, so text of its siblings is not read.
  std::string text;
  pugi::xml_node current = node.first_child();
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  // Iterative, so that deeply nested content cannot exhaust the stack.
  while (current && current != node) {
    if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) text += current.value();
    if (current.first_child()) {
      current = current.first_child();
      continue;
    }
    while (current != node && !current.next_sibling()) current = current.parent();
    if (current != node) current = current.next_sibling();
  }
  return text;
}

bool BoolFromText(const std::string& text) {
  bool value = false;
  if (!TryTextToBool(text, value)) throw Exception("\"" + text + "\" is not a valid Boolean value");
  return value;
}

// Pass A's conversion of an attribute's text.
TSettingValue AttributeValue(TSettingKind kind, const std::string& text) {
  switch (kind) {
  case TSettingKind::Integer:
  case TSettingKind::Cardinal:
  case TSettingKind::Int64:
    return NumberFromText(text, kind);
  case TSettingKind::Double:
    // Written with "." everywhere, read on every system.
    return NumberFromText(DotToLocalDecimal(text), kind);
  case TSettingKind::Boolean:
    return BoolFromText(text);
  default:
    return text;
  }
}

// Settings the generic writer leaves out when they hold these values.
struct TOmission {
  const char* Name;
  // Compared as a variant, so the type must match as well as the value: an int32_t 1 would not
  // equal a uint32_t 1, and the setting would be written.
  TSettingValue Value;
};

const TOmission* FindOmission(std::string_view name) {
  static const TOmission omissions[] = {
      {"password", std::string()}, {"zoominit", 0.5},    {"zoomsnap", std::string()},
      {"gaaccount", std::string()}, {"turningenabled", true}, {"startpage", int32_t{1}},
      {"gui", std::string()},      {"spinecolor", uint32_t{13421772}},
  };
  for (const TOmission& o : omissions)
    if (name == o.Name) return &o;
  return nullptr;
}

} // namespace

std::string DefaultTagOf(std::string_view className) {
  return className.size() > 2 ? LowerAscii(std::string(className.substr(2))) : std::string();
}

std::string FormatXmlDouble(double value) {
  if (!std::isfinite(value)) throw Exception("Cannot write a non-finite number");
  // Negative zero compares equal too, so it is written without a sign.
  if (value == 0) return "0";
  // 15 significant digits: one before the point, 14 after.
  char buf[64];
  // Rounds to 15 digits, so 0.1 + 0.2 comes out as "0.3". The longest result, with sign and a
  // three-digit exponent, takes 22 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  if (ec != std::errc()) throw Exception("Cannot write a number");
  const std::string sci(buf, end);
  std::string out;
  size_t i = 0;
  if (sci[i] == '-') {
    out += '-';
    ++i;
  }
  std::string digits;
  const size_t ePos = sci.find('e');
  for (size_t k = i; k < ePos; ++k)
    if (sci[k] >= '0' && sci[k] <= '9') digits += sci[k];
  // Reads the signed number after the "e": 1234.5 is "1.23450000000000e+03", which gives exponent
  // 3 and, once trailing zeros are dropped, digits "12345".
  const int exponent = std::atoi(sci.c_str() + ePos + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // 0.00001 has exponent -5, so four zeros go between the point and the digit 1.
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // With exponent 3 there are four integer digits: "12" is padded to "1200", while "12345" is
    // split into "1234.5".
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return out;
}

std::string SettingText(const TSettingValue& value) {
  // Without its own overload a bool would promote to int and be written as 1 or 0.
  struct {
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(uint32_t v) const { return std::to_string(v); }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return FormatXmlDouble(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const std::string& v) const { return v; }
  } visitor;
  return std::visit(visitor, value);
}

void TMBasicObject::ClassCreated(const char* className) { TagName = DefaultTagOf(className); }

void TMBasicObject::LoadFromXmlNode(pugi::xml_node element) {
  NotifyLoading(element);
  const TSettingTable& table = Settings();

  for (pugi::xml_attribute attribute : element.attributes()) {
    const TSettingInfo* setting = table.Find(attribute.name());
    // An attribute named like an object or list setting is skipped; those load from child elements
    // only.
    if (setting == nullptr || !IsScalarKind(setting->Kind)) continue;
    try {
      setting->SetValue(*this, AttributeValue(setting->Kind, attribute.value()));
    } catch (const std::exception& e) {
      LogMessage(std::string("Error on LoadXMLAttr:") + e.what() + "  PropName:" + attribute.name() +
                 "  PropValue:" + attribute.value());
      // Attributes read before the bad one have already been stored, so the object is left partly
      // loaded.
      throw Exception(e.what());
    }
  }

  // Runs after the attributes, so a child element overrides an attribute of the same name.
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    const TSettingInfo* setting = table.Find(child.name());
    if (setting == nullptr) continue;
    switch (setting->Kind) {
    case TSettingKind::Object:
      setting->Object(*this).LoadFromXmlNode(child);
      break;
    case TSettingKind::List:
      setting->List(*this).LoadFromXmlNode(child);
      break;
    case TSettingKind::Integer: {
      int32_t v = 0;
      // Text that is no integer gives 0 here, whereas the same text in an attribute raises an
      // error.
      setting->SetValue(*this, TryParseInt(TextOf(child), v) ? v : 0);
      break;
    }
    case TSettingKind::Cardinal: {
      int32_t v = 0;
      setting->SetValue(*this, static_cast<uint32_t>(TryParseInt(TextOf(child), v) ? v : 0));
      break;
    }
    case TSettingKind::Double: {
      double v = 0;
      setting->SetValue(*this, TryLocaleTextToFloat(TextOf(child), v) ? v : 0.0);
      break;
    }
    case TSettingKind::Boolean:
      // Unlike the numbers in this pass, a bad Boolean raises an error, and it is not logged here.
      setting->SetValue(*this, BoolFromText(TextOf(child)));
      break;
    case TSettingKind::String:
    case TSettingKind::WideString:
      setting->SetValue(*this, TextOf(child));
      break;
    case TSettingKind::Int64:
      break;
    }
  }
}

void TMBasicObject::SaveToXmlNode(pugi::xml_node element) const {
  for (const TSettingInfo& setting : Settings()) {
    if (setting.Kind == TSettingKind::Object) {
      const auto* nested = dynamic_cast<const TMBasicObject*>(&setting.Object(*this));
      if (nested != nullptr) nested->SaveToXmlNode(element.append_child(setting.Name));
    } else if (setting.Kind == TSettingKind::List) {
      const auto* list = dynamic_cast<const TMBasicObjects*>(&setting.List(*this));
      if (list != nullptr) list->SaveItemsToXmlNode(element.append_child(setting.Name));
    } else {
      try {
        const TSettingValue value = setting.Value(*this);
        const TOmission* omission = FindOmission(setting.Name);
        if (omission != nullptr && omission->Value == value) continue;
        // The text is made before the attribute is appended, so a value that fails to convert,
        // such as an infinite double, leaves no empty attribute behind.
        const std::string text = SettingText(value);
        element.append_attribute(setting.Name).set_value(text.c_str());
      } catch (const std::exception&) {
        // A value that cannot be written is left out; the rest still is.
      }
    }
  }
}

void TMBasicObjects::LoadFromXmlNode(pugi::xml_node element) {
  ClearItems();
  ReserveItems(CountXmlElements(element));
  const bool frees = FreesLoadedXml();
  for (pugi::xml_node child = element.first_child(); child;) {
    // Taken before the child may be removed, since the link to its sibling is read from the child.
    const pugi::xml_node next = child.next_sibling();
    // Only elements describe items; stray text between them is no item.
    if (child.type() == pugi::node_element) {
      std::unique_ptr<TDeclaredObject> item = NewItem();
      // Loaded before it joins the list: if loading throws, this item is destroyed and the list
      // keeps only the items completed before it.
      item->LoadFromXmlNode(child);
      AddItem(std::move(item));
    }
    // Dropping each child once its item is loaded lets the XML tree shrink as the list grows. The
    // element cannot be loaded a second time afterwards.
    if (frees) RemoveXmlChild(element, child);
    child = next;
  }
}

void TMBasicObjects::SaveItemsToXmlNode(pugi::xml_node element) const {
  for (int i = 0; i < Count(); ++i) {
    const auto* item = dynamic_cast<const TMBasicObject*>(ItemAt(i));
    if (item == nullptr) continue;
    const std::string_view cls = item->ClassName();
    // These three classes may carry a changed TagName, so the item's own is used; an empty one
    // falls back to the class default, "img" for TMImg.
    std::string tag = cls == "TMPage" || cls == "TMImg" || cls == "TMArea" ? item->TagName : DefaultTagOf(cls);
    if (tag.empty()) tag = DefaultTagOf(cls);
    item->SaveToXmlNode(element.append_child(tag.c_str()));
  }
}

} // namespace ldk
