// Page elements: the class chosen by element name, defaults, the src setter.
#include "book/MPageElements.h"

#include "book/BookTestSupport.h"
#include "book/MProjects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ldk;
using namespace ldk::test;

namespace {

// Puts the children into an elem element and loads it into the page's own list, replacing what was
// there. The result refers to that list, so it is valid only as long as the page.
TBasicVisualPageElements& LoadElements(TMPage& page, const std::string& children) {
  pugi::xml_document document;
  document.load_string(("<elem>" + children + "</elem>").c_str());
  page.elem->LoadFromXmlNode(document.document_element());
  return *page.elem;
}

} // namespace

TEST(PageElements, TheElementNameChoosesTheClassExactly) {
  const struct {
    const char* Name;
    const char* Class;
    int32_t Priority;
    // Null skips the check, for the rows whose class is the plain TBasicVisualPageElement; "" is a
    // real expected value.
    const char* Linktype;
  } cases[] = {
      {"img", "TMImg", 10, "none"},  {"IMG", "TBasicVisualPageElement", 10, nullptr},
      {"button", "TBasicVisualPageElement", 10, nullptr},
      {"gif", "TMGif", 10, ""},      {"snd", "TMSnd", 15, ""},
      {"vid", "TMVid", 20, ""},      {"txt", "TMTxt", 5, "none"},
      {"area", "TMArea", 5, ""},
  };
  std::string children;
  // Elements are built in table order, so item i belongs to row i.
  for (const auto& c : cases) children += std::string("<") + c.Name + "/>";
  TMPage page(nullptr);
  LoadElements(page, "<img/><img/>");
  TBasicVisualPageElements& elements = LoadElements(page, children);  // replaces what the page held
  // Eight, one per row; ten would mean that the two images loaded before were kept.
  ASSERT_EQ(elements.Count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < elements.Count(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Name);
    TBasicVisualPageElement* element = elements.Items(i);
    EXPECT_STREQ(element->ClassName(), c.Class);
    EXPECT_EQ(element->priority, c.Priority);
    EXPECT_EQ(element->scaleX, 1);
    EXPECT_TRUE(element->mouseenabled);
    if (c.Linktype != nullptr) {
      EXPECT_EQ(dynamic_cast<TMBaseInteractive&>(*element).linktype, c.Linktype);
    }
  }

  // The fixed positions here and below follow the table (4 snd, 5 vid, 6 txt, 7 area), so a row
  // inserted further up shifts them.
  const auto& txt = dynamic_cast<TMTxt&>(*elements.Items(6));
  EXPECT_EQ(txt.align, "left");
  EXPECT_EQ(txt.font, "Tahoma");
  EXPECT_EQ(txt.size, 12);
  EXPECT_TRUE(txt.rasterize);
  EXPECT_FALSE(txt.selectable);
  EXPECT_EQ(txt.target, "_blank");
  EXPECT_EQ(txt.page, 1);
  const auto& vid = dynamic_cast<TMVid&>(*elements.Items(5));
  EXPECT_EQ(vid.gui, "res/other/videoskin.swf");
  EXPECT_EQ(vid.guicolor, 3425907507);
  EXPECT_TRUE(vid.autoplay && vid.loop && vid.onlywhenactive);
  EXPECT_EQ(vid.fade, 2000);
  const auto& snd = dynamic_cast<TMSnd&>(*elements.Items(4));
  EXPECT_TRUE(snd.loop && snd.onlywhenactive);
  EXPECT_FALSE(snd.restart);
  const auto& area = dynamic_cast<TMArea&>(*elements.Items(7));
  EXPECT_EQ(area.bgcolor, 16777215u);
  EXPECT_EQ(area.alpha, 0.2);

  // A text's rotation is its own, written in the seventh position.
  LoadElements(page, "<txt rotation=\"45\"/>");
  auto& rotated = dynamic_cast<TMTxt&>(*page.elem->Items(0));
  EXPECT_EQ(rotated.rotation, 45);
  // The text class has a second field of the same name that hides the inherited one. Through the
  // base type the inherited field is read, and it still has its 0.
  EXPECT_EQ(static_cast<TBasicVisualPageElement&>(rotated).rotation, 0);
  auto written = Written(rotated);
  // Index 6 is the seventh attribute, right after orght.
  EXPECT_EQ(Attributes(written->document_element())[6], "rotation=45");
  EXPECT_THAT(AttributeNames(written->document_element()),
              ::testing::ElementsAre("left", "top", "width", "height", "orgwd", "orght", "rotation", "scaleX",
                                     "scaleY", "mouseenabled", "priority", "url", "target", "linktype", "page",
                                     "email", "align", "color", "content", "rasterize", "selectable", "bold",
                                     "italic", "underline", "size", "font"));
}

// Only the file name counts, after the last slash, backslash or drive colon, and its ending in any
// letter case: "res/a.gif/photo" stays img, "c:x.gif" becomes gif. The rule changes img elements
// alone; a sound, a video or an element loaded as gif keeps its name whatever the source.
TEST(PageElements, TheSourceFileNameChoosesTheImageElementName) {
  const struct {
    const char* Kind;
    const char* Src;
    const char* Written;
  } cases[] = {
      {"img", "res/pages/Photo.GIF", "gif"},  {"img", "res/a.gif/photo", "img"},
      {"img", "res\\pages\\x.gif", "gif"},    {"img", "c:x.gif", "gif"},
      {"img", "photo.jpg", "img"},            {"img", "", "img"},
      {"snd", "tune.gif", "snd"},             {"gif", "still.png", "gif"},
      {"vid", "clip.gif", "vid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " " + c.Src);
    TMPage page(nullptr);
    // Through the loader ...
    LoadElements(page, std::string("<") + c.Kind + " src=\"" + c.Src + "\"/>");
    auto written = Written(page);
    EXPECT_STREQ(written->document_element().child("elem").first_child().name(), c.Written);
    // ... and through the setter.
    auto& element = dynamic_cast<TBasicVisualPageFileElement&>(*page.elem->Items(0));
    // Another source first, so that the next call has to work out the name again and cannot pass
    // on the one left by the loader.
    element.Setsrc("other.jpg");
    element.Setsrc(c.Src);
    EXPECT_EQ(element.src, c.Src);
    // Must match the name reached through the loader, so both ways follow one rule.
    EXPECT_STREQ(Written(page)->document_element().child("elem").first_child().name(), c.Written);
  }
}
