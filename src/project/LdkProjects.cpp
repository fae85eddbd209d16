/*
 * Expands each class's setting list into its definitions and loads a TLdkProject by parsing a
 * project document and applying its root element.
 */
#include "project/LdkProjects.h"

#include "settings/XmlDocument.h"

namespace ldk {

LDK_DEFINE_SETTINGS(TLdkText, LDK_TLDKTEXT_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkPagination, LDK_TLDKPAGINATION_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkNavBar, LDK_TLDKNAVBAR_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkButtons, LDK_TLDKBUTTONS_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkBasicBg, LDK_TLDKBASICBG_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkBackground, LDK_TLDKBACKGROUND_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkPreloader, LDK_TLDKFILE_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkLogo, LDK_TLDKLOGO_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkToc, LDK_TLDKFILE_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkSettings, LDK_TLDKSETTINGS_SETTINGS)
LDK_DEFINE_SETTINGS(TLdkProject, LDK_TLDKPROJECT_SETTINGS)

void TLdkProject::LoadFromStream(const char* data, size_t size) {
  pugi::xml_document document;
  ParseXmlBuffer(document, data, size, "project XML");
  // A parse error has already left by exception at this point, so a malformed document changes no
  // setting.
  LoadFromXmlNode(document.document_element());
}

void TLdkProject::LoadFromStream(TXmlText& text) {
  // The nodes refer into text's own buffer; document is local and gone before the caller gets text
  // back.
  pugi::xml_document document;
  ParseXmlText(document, text, "project XML");
  LoadFromXmlNode(document.document_element());
}

} // namespace ldk
