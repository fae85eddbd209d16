#include "settings/XmlDocument.h"

#include "settings/ReadLimits.h"
#include "settings/XmlMarkupCount.h"
#include "text/Errors.h"

namespace ldk {

void ParseXmlBuffer(pugi::xml_document& document, const char* data, size_t size, const std::string& subject) {
  // The parsed tree costs several times the document's bytes: bound the
  // document and its markup first.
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
  // Comments and processing instructions are not kept; white space between
  // elements is dropped, the white-space-only text of a leaf element is kept.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result result = document.load_buffer(data, size, options, pugi::encoding_auto);
  if (!result)
    throw Exception("Invalid " + subject + ": " + result.description() + " at offset " +
                    std::to_string(result.offset));
  if (!document.document_element())
    throw Exception("Invalid " + subject + ": no root element");
}

} // namespace ldk
