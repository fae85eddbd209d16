#include "settings/XmlDocument.h"

#include "settings/ReadLimits.h"
#include "settings/XmlMarkupCount.h"
#include "text/Errors.h"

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

void ParseXmlText(pugi::xml_document& document, TXmlText& text, const std::string& subject) {
  CheckXmlLimits(text.Data(), text.Size(), subject);
  CheckParsed(document, document.load_buffer_inplace(text.Data(), text.Size(), ParseOptions, pugi::encoding_auto),
              subject);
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
