#include "settings/XmlDocument.h"

#include "settings/ReadLimits.h"
#include "settings/XmlMarkupCount.h"
#include "text/Errors.h"

#include <cctype>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ldk {

namespace {

// The parsed tree costs several times the document's bytes: bound the
// document and its markup first.
void CheckXmlLimits(const char* data, size_t size, const std::string& subject) {
  if (size > TReadLimits::XmlDocumentBytes)
    throw TLimitError(subject + " of " + std::to_string(size) + " bytes exceeds the " +
                      std::to_string(TReadLimits::XmlDocumentBytes >> 20) + " MiB Leafdeck reads");
  const TXmlMarkupCount markup = CountXmlMarkup(data, size);
  if (markup.Elements > TReadLimits::XmlElements)
    throw TLimitError(subject + " has " + std::to_string(markup.Elements) + " elements, more than the " +
                      std::to_string(TReadLimits::XmlElements) + " Leafdeck reads");
  if (markup.Attributes > TReadLimits::XmlAttributes)
    throw TLimitError(subject + " has " + std::to_string(markup.Attributes) + " attributes, more than the " +
                      std::to_string(TReadLimits::XmlAttributes) + " Leafdeck reads");
}

// Comments and processing instructions are not kept; white space between
// elements is dropped, the white-space-only text of a leaf element is kept.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

void CheckParsed(const pugi::xml_document& document, const pugi::xml_parse_result& result,
                 const std::string& subject) {
  if (!result)
    throw Exception("Invalid " + subject + ": " + result.description() + " at offset " +
                    std::to_string(result.offset));
  if (!document.document_element()) throw Exception("Invalid " + subject + ": no root element");
}

} // namespace

void ParseXmlBuffer(pugi::xml_document& document, const char* data, size_t size, const std::string& subject) {
  CheckXmlLimits(data, size, subject);
  CheckParsed(document, document.load_buffer(data, size, ParseOptions, pugi::encoding_auto), subject);
}

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether pugixml takes data for UTF-8 as it stands, so that its parse in
// place reads what a parse of its own copy would read. Anything it might take
// for another encoding (a byte-order mark, a zero among the first bytes, a
// declaration naming an encoding other than UTF-8) is parsed from the copy.
bool ReadAsUtf8(const char* data, size_t size) {
  std::string_view text(data, size);
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
  if (text.size() < 2 || text[0] != '<' || text[1] == '\0') return false;
  if (text.substr(0, 5) != "<?xml") return true;
  const std::string_view declaration = text.substr(0, text.find("?>", 0));
  if (declaration.size() == text.size() || declaration.size() > 1024) return false;
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return true;
  const size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return false;
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view name = declaration.substr(open + 1, close - open - 1);
  return SameNoCase(name, "UTF-8") || SameNoCase(name, "UTF8");
}

} // namespace

void ParseXmlText(pugi::xml_document& document, TXmlText& text, const std::string& subject) {
  CheckXmlLimits(text.Data(), text.Size(), subject);
  // With the zero after it, as pugixml parses its own copy of a document.
  const pugi::xml_parse_result result =
      ReadAsUtf8(text.Data(), text.Size())
          ? document.load_buffer_inplace(text.Data(), text.Size() + 1, ParseOptions, pugi::encoding_auto)
          : document.load_buffer(text.Data(), text.Size(), ParseOptions, pugi::encoding_auto);
  CheckParsed(document, result, subject);
}

void ReturnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

size_t CountXmlElements(pugi::xml_node node) {
  size_t count = 0;
  for (pugi::xml_node child : node.children()) count += child.type() == pugi::node_element;
  return count;
}

void RemoveXmlChild(pugi::xml_node parent, pugi::xml_node child) {
  pugi::xml_node node = child;
  for (;;) {
    while (node.first_child()) node = node.first_child();
    if (node == child) break;
    pugi::xml_node up = node.parent();
    up.remove_child(node);
    node = up;
  }
  parent.remove_child(child);
}

} // namespace ldk
