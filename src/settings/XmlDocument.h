#pragma once
// Both settings families' XML documents parsed from memory, within the
// limits of what Leafdeck reads (ReadLimits.h).
#include <cstddef>
#include <string>

#include <pugixml.hpp>

#include "settings/XmlText.h"

namespace ldk {

// Parses a whole XML document held in memory into document with the options
// both loaders use. Raises an error naming subject (e.g. "project XML"), the
// parser's reason and the offset where parsing stopped. A document larger
// than TReadLimits allows, or with more elements or attributes, raises a
// TLimitError before the parser allocates anything.
void ParseXmlBuffer(pugi::xml_document& document, const char* data, size_t size, const std::string& subject);
// The same, parsed in text's own memory (no copy of it): the tree points
// into text, which must outlive document.
void ParseXmlText(pugi::xml_document& document, TXmlText& text, const std::string& subject);

// The element children of node.
size_t CountXmlElements(pugi::xml_node node);

// A document from this size on leaves enough of its tree behind, freed, to
// be worth ReturnFreedHeap.
inline constexpr size_t LargeXmlBytes = size_t(1) << 20;

// Gives the heap's free pages back to the system. A parsed tree lives
// between the objects loaded from it; freed, its pages stay resident among
// them (some 27 MiB for 400000 bookmarks) until they are given back.
void ReturnFreedHeap();

// Removes child of parent and frees it with everything below it, leaves
// first: pugixml frees a subtree by recursion, which a deeply nested
// document would carry past the end of the stack.
void RemoveXmlChild(pugi::xml_node parent, pugi::xml_node child);

} // namespace ldk
