#include "app/FlashCallUtils.h"

#include "text/Text.h"

#include <cctype>
#include <cstring>

namespace ldk {

namespace {

constexpr unsigned RequestParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;
// The same without decoding references, so that the check below sees them.
constexpr unsigned RawParseOptions = RequestParseOptions & ~pugi::parse_escapes;

// Every "&" of raw character data starts a predefined or a numeric reference.
bool ReferencesWellFormed(const char* text) {
  static const char* const named[] = {"lt;", "gt;", "amp;", "quot;", "apos;"};
  for (const char* p = std::strchr(text, '&'); p; p = std::strchr(p + 1, '&')) {
    bool ok = false;
    for (const char* name : named)
      if (std::strncmp(p + 1, name, std::strlen(name)) == 0) ok = true;
    if (!ok && p[1] == '#') {
      const bool hex = p[2] == 'x';
      const char* digits = p + (hex ? 3 : 2);
      const char* q = digits;
      while (hex ? std::isxdigit(static_cast<unsigned char>(*q)) : std::isdigit(static_cast<unsigned char>(*q)))
        ++q;
      ok = q > digits && *q == ';';
    }
    if (!ok) return false;
  }
  return true;
}

bool AttributesWellFormed(pugi::xml_node element) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (std::strchr(a.value(), '<') || !ReferencesWellFormed(a.value())) return false;
    for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
      if (std::strcmp(a.name(), b.name()) == 0) return false;
  }
  return true;
}

// pugixml accepts more than XML does: several root elements, a second
// declaration, text beside the root, repeated attributes, unknown entity
// references and "<" in attribute values. A request like that is treated as
// not well-formed, as an XML reader would. Works on a document parsed with
// RawParseOptions.
class TWellFormedCheck : public pugi::xml_tree_walker {
public:
  bool Ok = true;

  bool for_each(pugi::xml_node& node) override {
    switch (node.type()) {
    case pugi::node_pcdata:
      if (!ReferencesWellFormed(node.value())) Ok = false;
      break;
    case pugi::node_element:
      if (!AttributesWellFormed(node)) Ok = false;
      break;
    case pugi::node_declaration:
      Ok = false; // only the leading one is allowed, and it is not walked
      break;
    default:
      break;
    }
    return Ok;
  }
};

bool IsWellFormed(const pugi::xml_document& document) {
  int elements = 0;
  bool first = true;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
    case pugi::node_element: ++elements; break;
    case pugi::node_declaration:
      if (!first) return false;
      break;
    case pugi::node_pcdata:
    case pugi::node_cdata: return false;
    case pugi::node_doctype:
      if (elements > 0) return false;
      break;
    default: break;
    }
    first = false;
  }
  if (elements != 1) return false;
  pugi::xml_node root = document.document_element();
  if (!AttributesWellFormed(root)) return false;
  TWellFormedCheck check;
  root.traverse(check);
  return check.Ok;
}

// Concatenated character data of a node and everything below it.
class TTextCollector : public pugi::xml_tree_walker {
public:
  std::string Text;
  bool for_each(pugi::xml_node& node) override {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) Text += node.value();
    return true;
  }
};

std::string TextContent(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  TTextCollector collector;
  node.traverse(collector);
  return collector.Text;
}

} // namespace

TFlashParamParser::TFlashParamParser(const std::string& request) {
  const std::string text = std::string(FlashRequestPrefix) + request;
  try {
    if (IsBlank(text)) return;
    if (!FDocument.load_buffer(text.data(), text.size(), RawParseOptions, pugi::encoding_utf8) ||
        !IsWellFormed(FDocument) ||
        !FDocument.load_buffer(text.data(), text.size(), RequestParseOptions, pugi::encoding_utf8))
      return;
    for (pugi::xml_node node : FDocument.children()) {
      if (node.type() == pugi::node_element && std::strcmp(node.name(), "invoke") == 0) {
        FInvoke = node;
        break;
      }
    }
    if (!FInvoke) return;
    FArguments = FInvoke.child("arguments");
    FArgumentTexts = std::make_unique<std::vector<std::string>>();
    if (!FArguments) return;
    for (pugi::xml_node child : FArguments.children()) FArgumentTexts->push_back(TextContent(child));
  } catch (...) {
    // A request that cannot be read is a call nobody answers.
  }
}

std::string TFlashParamParser::GetFunctionName() const {
  if (!FInvoke) return {};
  return FInvoke.attribute("name").value();
}

} // namespace ldk
