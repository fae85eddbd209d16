#include "app/FlashCallUtils.h"

#include "text/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ldk {

namespace {

constexpr unsigned RequestParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;
// For the checks below: references left as written, so that they can be
// looked at, and comments and processing instructions kept as nodes.
constexpr unsigned RawParseOptions =
    (RequestParseOptions & ~pugi::parse_escapes) | pugi::parse_comments | pugi::parse_pi;

constexpr std::string_view XmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view XmlnsNamespace = "http://www.w3.org/2000/xmlns/";
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// The characters an XML document may hold, raw or as a reference.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The request as the XML reader gets it. A byte sequence that is not UTF-8
// (each maximal part of one) becomes U+FFFD, as converting the request to
// text makes it. False when a character is one that XML does not allow
// anywhere (C0 controls other than tab, line feed and carriage return;
// U+FFFE, U+FFFF): such a request is not well-formed.
bool ToXmlText(const std::string& bytes, std::string& text) {
  text.clear();
  text.reserve(bytes.size());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      if (!IsXmlChar(lead)) return false;
      text += bytes[i++];
      continue;
    }
    // The sequence's length, and the range of its second byte that keeps
    // it shortest, outside the surrogates and below U+110000.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    uint32_t code = lead & (0x7F >> length);
    size_t got = 1;
    for (; got < length && i + got < n; ++got) {
      const auto next = static_cast<unsigned char>(bytes[i + got]);
      if (next < (got == 1 ? low : 0x80) || next > (got == 1 ? high : 0xBF)) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (length == 0 || got < length) {
      text += ReplacementCharacter;
      i += got;
      continue;
    }
    if (!IsXmlChar(code)) return false;
    text.append(bytes, i, length);
    i += length;
  }
  return true;
}

// Every "&" of raw character data starts a predefined reference or a
// numeric one to a character XML allows.
bool ReferencesWellFormed(const char* text) {
  static const char* const named[] = {"lt;", "gt;", "amp;", "quot;", "apos;"};
  for (const char* p = std::strchr(text, '&'); p; p = std::strchr(p + 1, '&')) {
    bool ok = false;
    for (const char* name : named)
      if (std::strncmp(p + 1, name, std::strlen(name)) == 0) ok = true;
    if (!ok && p[1] == '#') {
      const bool hex = p[2] == 'x';
      const unsigned base = hex ? 16 : 10;
      const char* digits = p + (hex ? 3 : 2);
      const char* q = digits;
      uint32_t code = 0;
      for (;; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        unsigned digit = 0;
        if (std::isdigit(c)) digit = c - '0';
        else if (hex && std::isxdigit(c)) digit = std::tolower(c) - 'a' + 10;
        else break;
        // Held at the first value beyond Unicode, so that long digit runs
        // cannot wrap round to an allowed character.
        code = std::min<uint32_t>(code * base + digit, 0x110000);
      }
      ok = q > digits && *q == ';' && IsXmlChar(code);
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

bool CommentWellFormed(std::string_view comment) {
  return comment.find("--") == std::string_view::npos && (comment.empty() || comment.back() != '-');
}

bool ProcessingInstructionWellFormed(std::string_view target) {
  // "xml" in any case is reserved; namespaces allow no colon in a target.
  const bool reserved = target.size() == 3 && std::tolower(static_cast<unsigned char>(target[0])) == 'x' &&
                        std::tolower(static_cast<unsigned char>(target[1])) == 'm' &&
                        std::tolower(static_cast<unsigned char>(target[2])) == 'l';
  return !reserved && target.find(':') == std::string_view::npos;
}

// pugixml accepts more than XML does: several root elements, a second
// declaration or document type, text beside the root, repeated attributes,
// unknown entity references, references to characters XML does not allow,
// "]]>" in text, "--" in comments and "<" in attribute values. A request
// like that is treated as not well-formed, as an XML reader would. Walks a
// document parsed with RawParseOptions.
class TWellFormedCheck : public pugi::xml_tree_walker {
public:
  bool Ok = true;

  bool for_each(pugi::xml_node& node) override {
    switch (node.type()) {
    case pugi::node_pcdata:
      if (!ReferencesWellFormed(node.value()) || std::strstr(node.value(), "]]>")) Ok = false;
      break;
    case pugi::node_element:
      if (!AttributesWellFormed(node)) Ok = false;
      break;
    case pugi::node_comment:
      if (!CommentWellFormed(node.value())) Ok = false;
      break;
    case pugi::node_pi:
      if (!ProcessingInstructionWellFormed(node.name())) Ok = false;
      break;
    case pugi::node_declaration:
    case pugi::node_doctype:
      // Only before the root; the top level is checked on its own.
      if (depth() > 0) Ok = false;
      break;
    default:
      break;
    }
    return Ok;
  }
};

bool IsWellFormed(pugi::xml_node document) {
  int elements = 0;
  int doctypes = 0;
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
      if (elements > 0 || ++doctypes > 1) return false;
      break;
    default: break;
    }
    first = false;
  }
  if (elements != 1) return false;
  TWellFormedCheck check;
  document.traverse(check);
  return check.Ok;
}

// A qualified name splits into prefix and local part at its only colon;
// a name with more colons, or an empty side, is not one.
bool SplitQName(std::string_view name, std::string_view& prefix, std::string_view& local) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    local = name;
    return !name.empty();
  }
  prefix = name.substr(0, colon);
  local = name.substr(colon + 1);
  return !prefix.empty() && !local.empty() && local.find(':') == std::string_view::npos;
}

// Namespaces in XML: names are qualified names, every prefix is declared on
// the element or an ancestor, a declaration binds a non-empty name and
// respects the reserved "xml" and "xmlns", and no element has two attributes
// with the same namespace name and local part. Walks a document parsed with
// RequestParseOptions (values with their references resolved).
class TNamespaceCheck : public pugi::xml_tree_walker {
public:
  bool Ok = true;

  bool for_each(pugi::xml_node& node) override {
    if (node.type() == pugi::node_element) Ok = CheckElement(node, depth());
    return Ok;
  }

private:
  // Per prefix, the namespace names declared for it, innermost last; and
  // every declaration in document order with the depth of its element, so
  // that leaving an element's scope undoes its declarations.
  std::unordered_map<std::string, std::vector<std::string>> FBound;
  std::vector<std::pair<int, std::string>> FDeclared;

  const std::string* Resolve(std::string_view prefix) const {
    static const std::string xml(XmlNamespace);
    if (prefix == "xml") return &xml;
    auto found = FBound.find(std::string(prefix));
    return found == FBound.end() || found->second.empty() ? nullptr : &found->second.back();
  }

  bool CheckElement(pugi::xml_node element, int depth) {
    // Elements are visited in document order: what was declared at this
    // depth or deeper belongs to an earlier sibling or its descendants.
    while (!FDeclared.empty() && FDeclared.back().first >= depth) {
      FBound[FDeclared.back().second].pop_back();
      FDeclared.pop_back();
    }
    for (pugi::xml_attribute a : element.attributes()) {
      const std::string_view name = a.name();
      const std::string_view value = a.value();
      if (name == "xmlns") {
        if (value == XmlNamespace || value == XmlnsNamespace) return false;
      } else if (name.starts_with("xmlns:")) {
        const std::string_view prefix = name.substr(6);
        if (prefix.empty() || prefix.find(':') != std::string_view::npos || prefix == "xmlns" || value.empty() ||
            value == XmlnsNamespace || (prefix == "xml") != (value == XmlNamespace))
          return false;
        FBound[std::string(prefix)].emplace_back(value);
        FDeclared.emplace_back(depth, prefix);
      }
    }
    std::string_view prefix, local;
    if (!SplitQName(element.name(), prefix, local) || prefix == "xmlns" ||
        (!prefix.empty() && Resolve(prefix) == nullptr))
      return false;
    std::vector<std::pair<std::string_view, std::string_view>> expanded;
    for (pugi::xml_attribute a : element.attributes()) {
      if (!SplitQName(a.name(), prefix, local)) return false;
      if (prefix.empty() || prefix == "xmlns") continue; // same names are caught as repeated attributes
      const std::string* space = Resolve(prefix);
      if (space == nullptr) return false;
      expanded.emplace_back(*space, local);
    }
    std::sort(expanded.begin(), expanded.end());
    return std::adjacent_find(expanded.begin(), expanded.end()) == expanded.end();
  }
};

bool NamespacesWellFormed(pugi::xml_node document) {
  TNamespaceCheck check;
  document.traverse(check);
  return check.Ok;
}

// The text of one argument: character data, or the character data of an
// element with no elements inside (none gives ""). An argument with elements
// inside (an array, an object) has no single text: nothing.
std::optional<std::string> ArgumentText(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return std::string(node.value());
  std::string text;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) return std::nullopt;
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

} // namespace

TFlashParamParser::TFlashParamParser(const std::string& request) {
  try {
    std::string text;
    if (!ToXmlText(std::string(FlashRequestPrefix) + request, text) || IsBlank(text)) return;
    if (!FDocument.load_buffer(text.data(), text.size(), RawParseOptions, pugi::encoding_utf8) ||
        !IsWellFormed(FDocument) ||
        !FDocument.load_buffer(text.data(), text.size(), RequestParseOptions, pugi::encoding_utf8) ||
        !NamespacesWellFormed(FDocument))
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
    // The list ends at the first argument whose text cannot be read.
    for (pugi::xml_node child : FArguments.children()) {
      std::optional<std::string> argument = ArgumentText(child);
      if (!argument) break;
      FArgumentTexts->push_back(std::move(*argument));
    }
  } catch (...) {
    // A request that cannot be read is a call nobody answers.
  }
}

std::string TFlashParamParser::GetFunctionName() const {
  if (!FInvoke) return {};
  return FInvoke.attribute("name").value();
}

bool TogglesFullScreen(const std::string& name, const std::string& request) {
  return name == "fullscreen_error" && request.find("function(") == std::string::npos;
}

} // namespace ldk
