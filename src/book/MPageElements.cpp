/*
 * Turns the XML children of a page's element list into objects and keeps a file element's name in
 * step with its src. Loading empties the list, then walks the children in document order: the
 * child's name selects a class, the new object loads itself from that child, and the list takes it
 * over. When the list frees loaded XML, each child leaves the tree once it has been handled, so
 * the tree shrinks as the list grows.
 */
#include "book/MPageElements.h"

#include "settings/XmlDocument.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include <cstring>

namespace ldk {

LDK_DEFINE_SETTINGS(TMBasicPageElement, LDK_TMBASICPAGEELEMENT_SETTINGS)
LDK_DEFINE_SETTINGS(TBasicVisualPageElement, LDK_TBASICVISUALPAGEELEMENT_SETTINGS)
LDK_DEFINE_SETTINGS(TMBaseInteractive, LDK_TMBASEINTERACTIVE_SETTINGS)
LDK_DEFINE_SETTINGS(TMArea, LDK_TMAREA_SETTINGS)
LDK_DEFINE_SETTINGS(TMTxt, LDK_TMTXT_SETTINGS)
LDK_DEFINE_SETTINGS(TBasicVisualPageFileElement, LDK_TBASICVISUALPAGEFILEELEMENT_SETTINGS)
LDK_DEFINE_SETTINGS(TMImg, LDK_TMIMG_SETTINGS)
LDK_DEFINE_SETTINGS(TMGif, LDK_TMGIF_SETTINGS)
LDK_DEFINE_SETTINGS(TMSnd, LDK_TMSND_SETTINGS)
LDK_DEFINE_SETTINGS(TMVid, LDK_TMVID_SETTINGS)

void TBasicVisualPageFileElement::Setsrc(const std::string& value) {
  // Assigning "a.GIF" gives the extension ".GIF", lowered to ".gif", so TagName becomes "gif"; the
  // object's class stays what it was.
  src = value;
  // The extension counts after the last "/", "\" or ":" only.
  TagName = LowerAscii(ExtractFileExt(value)) == ".gif" ? "gif" : "img";
}

void TBasicVisualPageElements::LoadFromXmlNode(pugi::xml_node element) {
  ClearItems();
  ReserveItems(CountXmlElements(element));
  const bool frees = FreesLoadedXml();
  for (pugi::xml_node child = element.first_child(); child;) {
    // The next sibling is fetched first, because child may be removed from the tree below and
    // could not lead on to it afterwards.
    const pugi::xml_node next = child.next_sibling();
    // Only elements describe page elements; stray text between them is none.
    if (child.type() == pugi::node_element) Add(LoadedElement(child));
    if (frees) RemoveXmlChild(element, child);
    child = next;
  }
}

std::unique_ptr<TBasicVisualPageElement> TBasicVisualPageElements::LoadedElement(pugi::xml_node child) {
  const char* name = child.name();
  std::unique_ptr<TBasicVisualPageElement> item;
  if (std::strcmp(name, "img") == 0)
    item = std::make_unique<TMImg>(this);
  else if (std::strcmp(name, "snd") == 0)
    item = std::make_unique<TMSnd>(this);
  else if (std::strcmp(name, "vid") == 0)
    item = std::make_unique<TMVid>(this);
  else if (std::strcmp(name, "gif") == 0)
    item = std::make_unique<TMGif>(this);
  else if (std::strcmp(name, "area") == 0)
    item = std::make_unique<TMArea>(this);
  else if (std::strcmp(name, "txt") == 0)
    item = std::make_unique<TMTxt>(this);
  else
    item = std::make_unique<TBasicVisualPageElement>(this);
  // If loading throws, item is destroyed here and never reaches the list.
  item->LoadFromXmlNode(child);
  return item;
}

} // namespace ldk
