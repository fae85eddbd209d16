#pragma once
// Both settings families' XML documents parsed from memory, within the
// limits of what Leafdeck reads (ReadLimits.h).
#include <cstddef>
#include <string>

#include <pugixml.hpp>

namespace ldk {

// Parses a whole XML document held in memory into document with the options
// both loaders use. Raises an error naming subject (e.g. "project XML"), the
// parser's reason and the offset where parsing stopped. A document larger
// than TReadLimits allows, or with more elements or attributes, raises a
// TLimitError before the parser allocates anything.
void ParseXmlBuffer(pugi::xml_document& document, const char* data, size_t size, const std::string& subject);

} // namespace ldk
