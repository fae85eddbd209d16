#pragma once
// The page elements: pictures, GIF pictures, sounds, videos, text blocks and
// areas, each placed on its page; and the element list of a page, which picks
// each element's class from its XML element name.
#include "book/MBasicProjects.h"

#include <string>

namespace ldk {

#define LDK_TMBASICPAGEELEMENT_SETTINGS(S, F, D)

class TMBasicPageElement : public TMBasicObject {
  LDK_DECLARE_SETTINGS(TMBasicPageElement, TMBasicObject, LDK_TMBASICPAGEELEMENT_SETTINGS)
};

// Placement shared by every element; also the class of an element whose XML
// name is none of the known kinds.
#define LDK_TBASICVISUALPAGEELEMENT_SETTINGS(S, F, D)                                                  \
  S(Integer, left, 0)                                                                                  \
  S(Integer, top, 0)                                                                                   \
  S(Integer, width, 0)                                                                                 \
  S(Integer, height, 0)                                                                                \
  S(Integer, orgwd, 0)                                                                                 \
  S(Integer, orght, 0)                                                                                 \
  S(Integer, rotation, 0)                                                                              \
  S(Double, scaleX, 1)                                                                                 \
  S(Double, scaleY, 1)                                                                                 \
  S(Boolean, mouseenabled, true)                                                                       \
  S(Integer, priority, 10)

class TBasicVisualPageElement : public TMBasicPageElement {
  LDK_DECLARE_SETTINGS(TBasicVisualPageElement, TMBasicPageElement, LDK_TBASICVISUALPAGEELEMENT_SETTINGS)
};

// Link settings of every element that can act as a link.
#define LDK_TMBASEINTERACTIVE_SETTINGS(S, F, D)                                                        \
  S(String, url, "")                                                                                   \
  S(String, target, "_blank")                                                                          \
  S(String, linktype, "")                                                                              \
  S(Integer, page, 1)                                                                                  \
  S(String, email, "")

class TMBaseInteractive : public TBasicVisualPageElement {
  LDK_DECLARE_SETTINGS(TMBaseInteractive, TBasicVisualPageElement, LDK_TMBASEINTERACTIVE_SETTINGS)
};

// An area with a fill colour and an opacity.
#define LDK_TMAREA_SETTINGS(S, F, D)                                                                   \
  D(priority, 5)                                                                                       \
  S(Cardinal, bgcolor, 16777215)                                                                       \
  S(Double, alpha, 0.2)                                                                                \
  S(Double, orgWidth, 0)                                                                               \
  S(Double, orgHeight, 0)

class TMArea : public TMBaseInteractive {
  LDK_DECLARE_SETTINGS(TMArea, TMBaseInteractive, LDK_TMAREA_SETTINGS)
};

// A text block. rotation is its own setting (its own storage, in the
// inherited position): read it through a TMTxt, not through a base pointer.
#define LDK_TMTXT_SETTINGS(S, F, D)                                                                    \
  D(priority, 5)                                                                                       \
  D(linktype, "none")                                                                                  \
  S(Integer, rotation, 0)                                                                              \
  S(String, align, "left")                                                                             \
  S(Cardinal, color, 0)                                                                                \
  S(String, content, "")                                                                               \
  S(Boolean, rasterize, true)                                                                          \
  S(Boolean, selectable, false)                                                                        \
  S(Boolean, bold, false)                                                                              \
  S(Boolean, italic, false)                                                                            \
  S(Boolean, underline, false)                                                                         \
  S(Integer, size, 12)                                                                                 \
  S(String, font, "Tahoma")

class TMTxt : public TMBaseInteractive {
  LDK_DECLARE_SETTINGS(TMTxt, TMBaseInteractive, LDK_TMTXT_SETTINGS)
};

// An element backed by a file that the container holds at pos_. Assign src
// through Setsrc, which also picks the element name.
#define LDK_TBASICVISUALPAGEFILEELEMENT_SETTINGS(S, F, D)                                              \
  F(WideString, src, "", Setsrc)                                                                       \
  S(Cardinal, pos_, 0)                                                                                 \
  S(Cardinal, size_, 0)                                                                                \
  S(WideString, thumb, "")                                                                             \
  S(Cardinal, pos_thumb_, 0)                                                                           \
  S(Cardinal, size_thumb_, 0)

class TBasicVisualPageFileElement : public TMBaseInteractive {
  LDK_DECLARE_SETTINGS(TBasicVisualPageFileElement, TMBaseInteractive, LDK_TBASICVISUALPAGEFILEELEMENT_SETTINGS)

  // Stores value and sets TagName to "gif" when its extension (after the last
  // "/", "\" or ":") is ".gif" in any case, to "img" otherwise.
  void Setsrc(const std::string& value);
};

// A picture; written as "gif" when its file is a GIF.
#define LDK_TMIMG_SETTINGS(S, F, D)                                                                    \
  D(linktype, "none")                                                                                  \
  S(Boolean, keepar, false)                                                                            \
  S(Boolean, yt, false)                                                                                \
  S(Boolean, aa, false)                                                                                \
  S(Boolean, rasterize, false)                                                                         \
  S(Boolean, onlywhenactive, false)                                                                    \
  S(Boolean, sameappdomain, false)                                                                     \
  S(Boolean, samesecdomain, false)

class TMImg : public TBasicVisualPageFileElement {
  LDK_DECLARE_SETTINGS(TMImg, TBasicVisualPageFileElement, LDK_TMIMG_SETTINGS)
};

#define LDK_TMGIF_SETTINGS(S, F, D) S(Boolean, cache, true)

class TMGif : public TBasicVisualPageFileElement {
  LDK_DECLARE_SETTINGS(TMGif, TBasicVisualPageFileElement, LDK_TMGIF_SETTINGS)
};

#define LDK_TMSND_SETTINGS(S, F, D)                                                                    \
  D(priority, 15)                                                                                      \
  S(Integer, delay, 0)                                                                                 \
  S(Integer, fade, 2000)                                                                               \
  S(Boolean, loop, true)                                                                               \
  S(Boolean, onlywhenactive, true)                                                                     \
  S(Boolean, restart, false)

class TMSnd : public TBasicVisualPageFileElement {
  LDK_DECLARE_SETTINGS(TMSnd, TBasicVisualPageFileElement, LDK_TMSND_SETTINGS)
};

// A video; preview is its preview picture, held at pos_pre_.
#define LDK_TMVID_SETTINGS(S, F, D)                                                                    \
  D(priority, 20)                                                                                      \
  S(Boolean, autoplay, true)                                                                           \
  S(Integer, delay, 0)                                                                                 \
  S(Integer, fade, 2000)                                                                               \
  S(String, gui, "res/other/videoskin.swf")                                                            \
  S(Int64, guicolor, 3425907507)                                                                       \
  S(Boolean, loop, true)                                                                               \
  S(Boolean, nopause, false)                                                                           \
  S(Boolean, onlywhenactive, true)                                                                     \
  S(String, preview, "")                                                                               \
  S(Boolean, restart, false)                                                                           \
  S(Cardinal, pos_pre_, 0)                                                                             \
  S(Cardinal, size_pre_, 0)

class TMVid : public TBasicVisualPageFileElement {
  LDK_DECLARE_SETTINGS(TMVid, TBasicVisualPageFileElement, LDK_TMVID_SETTINGS)
};

// The element list of a page (its setting elem).
class TBasicVisualPageElements : public TMObjectList<TBasicVisualPageElement> {
public:
  using TDeclaredListOf::TDeclaredListOf;
  const char* ClassName() const override { return "TBasicVisualPageElements"; }

  // ClearItems, then one element per child element, its class chosen by the
  // child's name compared exactly: "img" TMImg, "snd" TMSnd, "vid" TMVid,
  // "gif" TMGif, "area" TMArea, "txt" TMTxt, anything else
  // TBasicVisualPageElement.
  void LoadFromXmlNode(pugi::xml_node element) override;

private:
  // The element of child's class, loaded from it.
  std::unique_ptr<TBasicVisualPageElement> LoadedElement(pugi::xml_node child);
};

} // namespace ldk
