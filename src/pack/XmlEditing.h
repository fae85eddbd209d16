#pragma once
// The packer's edits of the author's XML documents, made in place so that
// everything else the author wrote (comments, processing instructions, the
// declaration, white space, settings Leafdeck does not know) travels
// unchanged. Names of settings are matched without regard to case, as the
// models read them.
#include <pugixml.hpp>

#include <string>

namespace ldk {

// Reads the document at path for editing, keeping everything the author
// wrote. what names it in the messages: "Project XML "PATH" does not
// exist", "... : REASON at offset N", "... has no root element".
void LoadXmlForEditing(const std::string& path, pugi::xml_document& doc, const std::string& what);

// The XML text that goes into the container: UTF-8 with its declaration
// (added when missing, its encoding set to UTF-8 when present).
std::string XmlText(pugi::xml_document& doc);

// Sets every pos_/size_ pair below node (attributes and leaf elements) to
// 0, so that offsets left over from another container never point into
// this one.
void ZeroPairs(pugi::xml_node node);

// Project settings are elements: <background><pos_>123</pos_></background>.
// Of duplicate elements the models apply the last one last, so the value
// goes into the last; a missing one is appended.
void SetProjectSetting(pugi::xml_node object, const std::string& name, const std::string& value);

// Book settings are attributes; a child element of the same name would
// override the attribute when the book is read, so it is kept in step.
void SetBookSetting(pugi::xml_node object, const std::string& name, const std::string& value);

} // namespace ldk
