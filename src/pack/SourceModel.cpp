/*
 * Ties the objects of a model to elements of the packer's own document. Load writes that document
 * out, parses the text a second time and pairs the elements of both trees by position. FModel is
 * then loaded with this as its observer, Loading records where an object came from, and ElementOf
 * answers from that record. The recorded handles point into the packer's document, which must
 * outlive their use.
 */
#include "pack/SourceModel.h"

#include "pack/XmlEditing.h"
#include "settings/XmlDocument.h"
#include "text/Errors.h"

namespace ldk {

void TSourceModel::Load(pugi::xml_document& document, const std::string& subject) {
  const std::string text = XmlText(document);
  FElements = ElementsInOrder(document.document_element());
  pugi::xml_document parsed;
  try {
    ParseXmlBuffer(parsed, text.data(), text.size(), subject);
    const std::vector<pugi::xml_node> read = ElementsInOrder(parsed.document_element());
    // Pairing by position needs equal counts; this throw ends in the catch below and leaves
    // FLoaded false.
    if (read.size() != FElements.size())
      throw Exception("The " + subject + " reads back with other elements than it was written with");
    for (size_t i = 0; i < read.size(); ++i) FPlaces.emplace(read[i].internal_object(), i);
    FModel.SetLoadObserver(this);
    FModel.LoadFromXmlNode(parsed.document_element());
    FLoaded = true;
  } catch (const std::exception&) {
    FLoaded = false;
  }
  FModel.SetLoadObserver(nullptr);
  // The keys are addresses inside parsed, which is destroyed when Load returns.
  FPlaces.clear();
}

pugi::xml_node TSourceModel::ElementOf(const TDeclaredObject& object) const {
  auto it = FFrom.find(&object);
  return it == FFrom.end() ? pugi::xml_node() : it->second;
}

// Goes from the parsed element to its index and on to the packer's element: the third element read
// gives FElements[2].
void TSourceModel::Loading(const TDeclaredObject& object, pugi::xml_node element) {
  FFrom[&object] = FElements.at(FPlaces.at(element.internal_object()));
}

// For a root a holding b and d, with c inside b, the result is a, b, c, d. The climb back up stops
// at root, so its siblings stay out, and a null root gives an empty list.
std::vector<pugi::xml_node> ElementsInOrder(pugi::xml_node root) {
  std::vector<pugi::xml_node> elements;
  pugi::xml_node node = root;
  // Iterative, so that deeply nested content cannot exhaust the stack.
  while (node) {
    if (node.type() == pugi::node_element) elements.push_back(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return elements;
}

} // namespace ldk
