#pragma once
// A model of the player's (the project or the book) loaded from one of the
// packer's documents as the player reads it, and for each of its objects
// the element of that document that the object came from, so that the
// packer can write a pair into the very element the player will read it
// from.
//
// The model parses the document's text itself, with the player's options,
// so the element found for an object is the one in the same place of the
// packer's copy: both hold the same elements, whatever else the options
// keep.
#include "settings/DeclaredSettings.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace ldk {

class TSourceModel : public IXmlLoadObserver {
public:
  // model is loaded by Load; it lives as long as this.
  explicit TSourceModel(TDeclaredObject& model) : FModel(model) {}

  // Loads the model from document's text (the packer's copy, which it goes
  // on editing). A document the model cannot load gives no files: Loaded
  // is false, and the read-back of the written document says why.
  void Load(pugi::xml_document& document, const std::string& subject);
  bool Loaded() const { return FLoaded; }

  // The element object last loaded from; none for an object the document
  // does not have.
  pugi::xml_node ElementOf(const TDeclaredObject& object) const;

  void Loading(const TDeclaredObject& object, pugi::xml_node element) override;

private:
  TDeclaredObject& FModel;
  bool FLoaded = false;
  std::vector<pugi::xml_node> FElements;
  std::unordered_map<const void*, size_t> FPlaces;
  std::unordered_map<const TDeclaredObject*, pugi::xml_node> FFrom;
};

// The elements below root, root included, in document order.
std::vector<pugi::xml_node> ElementsInOrder(pugi::xml_node root);

} // namespace ldk
