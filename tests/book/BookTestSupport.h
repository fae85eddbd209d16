#pragma once
// Small helpers shared by the book description tests.
#include "book/MProjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ldk::test {

inline std::unique_ptr<TMBook> LoadBook(const std::string& xml) {
  auto book = std::make_unique<TMBook>(nullptr);
  book->LoadFromStream(xml.data(), xml.size());
  return book;
}

// The error message of loading xml into book, or "(no error)".
inline std::string BookLoadError(TMBook& book, const std::string& xml) {
  try {
    book.LoadFromStream(xml.data(), xml.size());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Writes object into a fresh element named root and returns the document.
inline std::unique_ptr<pugi::xml_document> Written(const TMBasicObject& object, const char* root = "x") {
  auto document = std::make_unique<pugi::xml_document>();
  object.SaveToXmlNode(document->append_child(root));
  return document;
}

// "name=value" for every attribute of element, in order.
inline std::vector<std::string> Attributes(pugi::xml_node element) {
  std::vector<std::string> out;
  for (pugi::xml_attribute a : element.attributes()) out.push_back(std::string(a.name()) + "=" + a.value());
  return out;
}

inline std::vector<std::string> AttributeNames(pugi::xml_node element) {
  std::vector<std::string> out;
  for (pugi::xml_attribute a : element.attributes()) out.push_back(a.name());
  return out;
}

} // namespace ldk::test
