/*
 * Loads, edits and writes out XML documents in place through pugixml. LoadXmlForEditing keeps
 * nodes that a default parse drops, ZeroPairs and the two setters change values inside that tree,
 * and XmlText turns it into text without reformatting. The setters look for an existing setting
 * before they add one, so that repeated calls do not pile up duplicates.
 */
#include "pack/XmlEditing.h"

#include "text/Errors.h"
#include "text/Text.h"

#include <filesystem>
#include <sstream>
#include <vector>

namespace ldk {

namespace {

bool SameName(const char* a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

// A test of the prefix: "Pos_x" is a pair name, "xpos_" is not.
bool IsPairName(const char* name) {
  const std::string n = LowerAscii(name);
  return n.rfind("pos_", 0) == 0 || n.rfind("size_", 0) == 0;
}

std::vector<pugi::xml_node> ChildElements(pugi::xml_node parent, const std::string& name) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && SameName(child.name(), name)) found.push_back(child);
  return found;
}

pugi::xml_node LastChildElement(pugi::xml_node parent, const std::string& name) {
  auto found = ChildElements(parent, name);
  return found.empty() ? pugi::xml_node() : found.back();
}

pugi::xml_attribute FindAttribute(pugi::xml_node node, const std::string& name) {
  for (pugi::xml_attribute a : node.attributes())
    if (SameName(a.name(), name)) return a;
  return pugi::xml_attribute();
}

// Removes every child, comments and CDATA sections included, so that the element's whole content
// is the one new text.
void SetElementText(pugi::xml_node element, const std::string& text) {
  while (element.first_child()) element.remove_child(element.first_child());
  element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

} // namespace

void LoadXmlForEditing(const std::string& path, pugi::xml_document& doc, const std::string& what) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw Exception(what + " \"" + path + "\" does not exist");
  // Comments, processing instructions, the declaration and the white space
  // between elements are all kept.
  const unsigned options = pugi::parse_full | pugi::parse_ws_pcdata;
  pugi::xml_parse_result result = doc.load_file(path.c_str(), options);
  if (!result)
    throw Exception(what + " \"" + path + "\": " + result.description() + " at offset " +
                    std::to_string(result.offset));
  if (!doc.document_element()) throw Exception(what + " \"" + path + "\" has no root element");
}

// Changes doc itself: the declaration it adds or corrects stays in the tree. A declaration without
// an encoding is left so, as UTF-8 is XML's default.
std::string XmlText(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.first_child();
  if (decl.type() != pugi::node_declaration) {
    decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
  } else if (pugi::xml_attribute enc = decl.attribute("encoding")) {
    enc.set_value("UTF-8");
  }
  std::ostringstream out;
  // format_raw adds no indentation or line breaks; the white space kept as nodes on loading is all
  // there is.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Covers node's own attributes too, then goes down through its child elements.
void ZeroPairs(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes())
    if (IsPairName(a.name())) a.set_value("0");
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    // A pair name on an element with elements inside is taken for a container: replacing its text
    // would delete them, so it is descended into instead. Comments or text inside do not stop an
    // element from being a leaf.
    const bool leaf = !child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (IsPairName(child.name()) && leaf)
      SetElementText(child, "0");
    else
      ZeroPairs(child);
  }
}

// Earlier duplicates keep their old values. The element found keeps its own spelling; name is used
// as given only for an appended one.
void SetProjectSetting(pugi::xml_node object, const std::string& name, const std::string& value) {
  pugi::xml_node element = LastChildElement(object, name);
  if (!element) element = object.append_child(name.c_str());
  SetElementText(element, value);
}

void SetBookSetting(pugi::xml_node object, const std::string& name, const std::string& value) {
  // Matching without case matters here: with "Pos_" present, setting "pos_" updates it rather than
  // adding a second attribute.
  pugi::xml_attribute a = FindAttribute(object, name);
  if (!a) a = object.append_attribute(name.c_str());
  a.set_value(value.c_str());
  // All child elements of that name are set, since whichever one is read last would win; none is
  // created.
  for (pugi::xml_node child : ChildElements(object, name)) SetElementText(child, value);
}

} // namespace ldk
