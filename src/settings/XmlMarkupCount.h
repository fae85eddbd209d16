#pragma once
// The markup of an XML document counted from its bytes, without parsing it,
// so that a document can be refused before the parser allocates its tree.
#include <cstddef>
#include <cstdint>

namespace ldk {

// Start tags (elements) and the attributes in them. Comments, CDATA
// sections, processing instructions and the document type declaration are
// passed over. NUL bytes are skipped, so UTF-16 and UTF-32 markup counts too.
struct TXmlMarkupCount {
  uint64_t Elements = 0;
  uint64_t Attributes = 0;
};
TXmlMarkupCount CountXmlMarkup(const char* data, size_t size);

} // namespace ldk
