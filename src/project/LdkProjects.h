/*
 * Declares the tree of project settings as macro lists. Each list is expanded by
 * LDK_DECLARE_SETTINGS in a class here and by LDK_DEFINE_SETTINGS in LdkProjects.cpp, so an entry
 * is added or changed in the list alone and both uses stay in step. The first argument of S is the
 * kind, which picks the text conversion, and the second is the name; the third is the default or,
 * for Object, the class of the nested object. A load starts in TLdkProject::LoadFromStream and
 * goes down through the inherited LoadFromXmlNode of the nested objects.
 */
#pragma once
// The project settings: how the book looks and behaves, and where the engine
// files lie in the container. Read from the project XML (element style, root
// "project") into a tree rooted in TLdkProject. Each list below is the class's
// settings in declaration order, which is also the XML format; a document may
// name any subset in any order, the rest keep these defaults.
#include "project/LdkBaiscProject.h"
#include "settings/XmlText.h"

#include <cstddef>

namespace ldk {

// The title text with its font and a link.
#define LDK_TLDKTEXT_SETTINGS(S, F, D)                                                                 \
  S(WideString, value, "www.leafdeck.example")                                                         \
  S(Cardinal, color, 16777215)                                                                         \
  S(Integer, size, 12)                                                                                 \
  S(WideString, font, "Tahoma")                                                                        \
  S(Boolean, bold, false)                                                                              \
  S(Boolean, italic, false)                                                                            \
  S(Boolean, underline, false)                                                                         \
  S(String, url, "https://www.leafdeck.example/")

// Loading changes only what the element names: a title element whose one child is a size of 20
// changes size from 12 to 20 and leaves the font "Tahoma" and the other settings as they were. The
// order of the children matters only when a name occurs twice; then the later one is applied last
// and its value stands.
class TLdkText : public TLdkBasicProject {
  // color is a Cardinal, so its element may hold decimal or hexadecimal text: "16777215" and
  // "$FFFFFF" give the same value. size is an Integer and becomes 0, not its default 12, when its
  // element holds text that is no number.
  LDK_DECLARE_SETTINGS(TLdkText, TLdkBasicProject, LDK_TLDKTEXT_SETTINGS)
};

// The page number text.
#define LDK_TLDKPAGINATION_SETTINGS(S, F, D)                                                           \
  S(Boolean, usepagination, true)                                                                      \
  S(Cardinal, color, 16777215)                                                                         \
  S(Integer, size, 12)                                                                                 \
  S(String, font, "Tahoma")                                                                            \
  S(Boolean, bold, false)                                                                              \
  S(Boolean, italic, false)                                                                            \
  S(Boolean, underline, false)

// Six of these settings have the names and defaults of settings in TLdkText, but the two classes
// have separate lists and neither derives from the other. A new text setting has to be entered in
// both lists to exist in both.
class TLdkPagination : public TLdkBasicProject {
  // font is a String here and a WideString in TLdkText. ProjectElementValue and
  // ProjectAttributeValue return the text unchanged for both kinds, so the XML looks the same;
  // code that switches on the kind has to handle both.
  LDK_DECLARE_SETTINGS(TLdkPagination, TLdkBasicProject, LDK_TLDKPAGINATION_SETTINGS)
};

// The navigation bar; its files travel as one group blob at pos_.
#define LDK_TLDKNAVBAR_SETTINGS(S, F, D)                                                               \
  S(Boolean, usetop, true)                                                                             \
  S(Boolean, usebottom, true)                                                                          \
  S(Boolean, usefile, true)                                                                            \
  S(Cardinal, color, 3355443)                                                                          \
  S(WideString, name, "")                                                                              \
  S(WideString, topfile, "")                                                                           \
  S(WideString, bottomfile, "")                                                                        \
  S(Integer, height, 45)                                                                               \
  S(String, scale9grid, "15,1,85,34")                                                                  \
  S(Boolean, backgroundrepeat, false)                                                                  \
  S(Integer, alpha, 100)                                                                               \
  S(String, anchors_top, "0,0,pw")                                                                     \
  S(String, anchors_bottom, "0,ph-h,pw")                                                               \
  S(Integer, left, 0)                                                                                  \
  S(Integer, right, 0)                                                                                 \
  S(Integer, pos_, 0)                                                                                  \
  S(Cardinal, size_, 0)

// The switches, file names and layout values are loaded independently: a topfile does not turn
// usetop on, and the load does not check that a file name goes with usefile. The anchor and
// scale9grid texts are kept as written, so "0,ph-h,pw" is still plain text after loading, neither
// parsed nor evaluated.
class TLdkNavBar : public TLdkBasicProject {
  // alpha is an Integer with default 100, while alpha of TLdkBasicBg is a Double with default 1.0,
  // so the same text can load differently: "0.5" is a number for the Double where the regional
  // format has a decimal point, but bad text for the Integer, which gives 0. pos_ is signed and
  // ends at 2147483647; size_ is a Cardinal and can hold 4294967295.
  LDK_DECLARE_SETTINGS(TLdkNavBar, TLdkBasicProject, LDK_TLDKNAVBAR_SETTINGS)
};

// The navigation buttons and keys (key codes in virtual-key numbering); its
// files travel as one group blob at pos_.
#define LDK_TLDKBUTTONS_SETTINGS(S, F, D)                                                              \
  S(WideString, name, "")                                                                              \
  S(Integer, margin_lt_x, 5)                                                                           \
  S(Integer, margin_lt_y, 8)                                                                           \
  S(Integer, margin_lb_x, 5)                                                                           \
  S(Integer, margin_lb_y, 8)                                                                           \
  S(Integer, margin_rt_x, 5)                                                                           \
  S(Integer, margin_rb_x, 5)                                                                           \
  S(Boolean, firstpage, true)                                                                          \
  S(Boolean, previous, true)                                                                           \
  S(Boolean, play, true)                                                                               \
  S(Boolean, thumbnail, true)                                                                          \
  S(Boolean, fullscreen, true)                                                                         \
  S(Boolean, music, true)                                                                              \
  S(Boolean, print, true)                                                                              \
  S(Boolean, toc, true)                                                                                \
  S(Boolean, zoomin, true)                                                                             \
  S(Boolean, zoombar, true)                                                                            \
  S(Boolean, share, true)                                                                              \
  S(Boolean, download, false)                                                                          \
  S(Boolean, bookmarks, true)                                                                          \
  S(Boolean, email, true)                                                                              \
  S(Boolean, search, false)                                                                            \
  S(Boolean, searchbox, true)                                                                          \
  S(Boolean, usekey, true)                                                                             \
  S(Integer, keyfullscreen, 122)                                                                       \
  S(Integer, keyprevpage, 37)                                                                          \
  S(Integer, keynextpage, 39)                                                                          \
  S(Integer, keyfirstpage, 36)                                                                         \
  S(Integer, keylastpage, 35)                                                                          \
  S(Integer, keyzoomin, 38)                                                                            \
  S(Integer, keyzoomout, 40)                                                                           \
  S(Cardinal, pos_, 0)                                                                                 \
  S(Cardinal, size_, 0)

// The key settings hold plain numbers: 122 is F11, 37 and 39 are the left and right arrows, 36 and
// 35 are Home and End, 38 and 40 are the up and down arrows. A document changes a key by its
// number; a key name such as "F11" is no number and gives 0 from an element.
class TLdkButtons : public TLdkBasicProject {
  // download and search start off and the other Boolean settings on, so a button that the document
  // leaves out keeps that state. A name absent from the list is skipped by the load without an
  // error; a misspelt name therefore shows only as a setting that did not change.
  LDK_DECLARE_SETTINGS(TLdkButtons, TLdkBasicProject, LDK_TLDKBUTTONS_SETTINGS)
};

// A background picture, colour or gradient.
#define LDK_TLDKBASICBG_SETTINGS(S, F, D)                                                              \
  S(Boolean, usefile, false)                                                                           \
  S(Boolean, usegradient, false)                                                                       \
  S(String, gradienttype, "radial")                                                                    \
  S(Cardinal, color, 0)                                                                                \
  S(Cardinal, color2, 10066329)                                                                        \
  S(WideString, filename, "")                                                                          \
  S(WideString, filenamesrc, "")                                                                       \
  S(Boolean, backgroundrepeat, false)                                                                  \
  S(String, scale9grid, "")                                                                            \
  S(String, filltype, "")                                                                              \
  S(Integer, width, 0)                                                                                 \
  S(Integer, height, 0)                                                                                \
  S(Double, alpha, 1.0)                                                                                \
  S(String, anchors, "")                                                                               \
  S(Integer, pos_, 0)                                                                                  \
  S(Cardinal, size_, 0)

// Picture, gradient and plain colour are separate settings with no check between them: usefile and
// usegradient can both be true after a load, and color2 can be set while usegradient is false.
// Code that uses the object has to decide which of them counts.
class TLdkBasicBg : public TLdkBasicProject {
  // alpha is the one Double in this list. An element's text is read in the user's regional format,
  // an attribute's by the general numeric conversion, so where the decimal separator is a comma
  // the element has to hold "0,5". color2 may be written as "$999999", which is its default
  // 10066329.
  LDK_DECLARE_SETTINGS(TLdkBasicBg, TLdkBasicProject, LDK_TLDKBASICBG_SETTINGS)
};

// Empty, yet it has to be defined: LDK_DECLARE_SETTINGS and LDK_DEFINE_SETTINGS both take a list
// name for each class, and TLdkBackground passes this one. A setting meant for the background
// alone goes here; one entered in the list of TLdkBasicBg belongs to that base class.
#define LDK_TLDKBACKGROUND_SETTINGS(S, F, D)

class TLdkBackground : public TLdkBasicBg {
  // The second argument names the direct base class, here TLdkBasicBg and not TLdkBasicProject. It
  // has to agree with the class head above, so a change of base means changing both.
  LDK_DECLARE_SETTINGS(TLdkBackground, TLdkBasicBg, LDK_TLDKBACKGROUND_SETTINGS)
};

// A file carried in the container: the start movie and the table of contents.
#define LDK_TLDKFILE_SETTINGS(S, F, D)                                                                 \
  S(WideString, filename, "")                                                                          \
  S(Cardinal, pos_, 0)                                                                                 \
  S(Cardinal, size_, 0)

// The start movie, unpacked as "book.swf".
class TLdkPreloader : public TLdkBasicProject {
  // Uses the same list as TLdkToc, so an entry added to LDK_TLDKFILE_SETTINGS appears in both
  // classes and both accept the same XML. They stay separate types, and LdkProjects.cpp needs a
  // definition line for each.
  LDK_DECLARE_SETTINGS(TLdkPreloader, TLdkBasicProject, LDK_TLDKFILE_SETTINGS)
};

// The logo.
#define LDK_TLDKLOGO_SETTINGS(S, F, D)                                                                 \
  S(Boolean, usefile, false)                                                                           \
  S(WideString, filename, "")                                                                          \
  S(String, position, "logo_left_bottom")                                                              \
  S(Integer, width, 0)                                                                                 \
  S(Integer, height, 0)                                                                                \
  S(String, url, "")                                                                                   \
  S(Cardinal, pos_, 0)                                                                                 \
  S(Cardinal, size_, 0)

// usefile starts false and filename empty, and a document has to name both to change both; a
// filename alone leaves usefile false. position is free text: "logo_left_bottom" is only its
// default, and the conversion passes other text on without a check.
class TLdkLogo : public TLdkBasicProject {
  // The load sets pos_ and size_ one by one. An element with only pos_ keeps the size_ from
  // before, so the XML has to give the pair together. Negative text is no error for a Cardinal:
  // "-1" as size_ becomes 4294967295.
  LDK_DECLARE_SETTINGS(TLdkLogo, TLdkBasicProject, LDK_TLDKLOGO_SETTINGS)
};

// The table of contents file, unpacked under the file name of filename.
class TLdkToc : public TLdkBasicProject {
  // A toc element without attributes or children leaves the three settings as they are, because
  // there is nothing to apply. An empty filename element inside it does set filename to an empty
  // text, because an element without a text node counts as empty text.
  LDK_DECLARE_SETTINGS(TLdkToc, TLdkBasicProject, LDK_TLDKFILE_SETTINGS)
};

// Switches named after generation steps.
#define LDK_TLDKSETTINGS_SETTINGS(S, F, D)                                                             \
  S(Boolean, genmobile, true)                                                                          \
  S(Boolean, genthumbnail, true)                                                                       \
  S(Boolean, extractpdflink, true)                                                                     \
  S(Boolean, extracttoc, true)

// All four settings are Booleans, so they accept "True" or "False" in any case. Other text such as
// "yes" is not taken as false: it raises "Invalid property element: yes" and ends the load of the
// whole project, since no level of the load catches it.
class TLdkSettings : public TLdkBasicProject {
  LDK_DECLARE_SETTINGS(TLdkSettings, TLdkBasicProject, LDK_TLDKSETTINGS_SETTINGS)
};

// The root of the project settings. pos_X_/size_X_ locate the engine files in
// the container: bookinfo "framework.swf", mag "mag.swf", toolbar
// "toolbar.swf", input "input.png", vs "videoskin.swf", thumbswf "thumb.swf".
#define LDK_TLDKPROJECT_SETTINGS(S, F, D)                                                              \
  S(Integer, booksizetype, 1)                                                                          \
  S(Integer, swfwd, 900)                                                                               \
  S(Integer, swfht, 600)                                                                               \
  S(WideString, templatename, "")                                                                      \
  S(WideString, videoskin, "01")                                                                       \
  S(Int64, videoskincolor, 3425907507)                                                                 \
  S(Integer, pagewidth, 0)                                                                             \
  S(Integer, pageheight, 0)                                                                            \
  S(Object, title, TLdkText)                                                                           \
  S(Object, pagination, TLdkPagination)                                                                \
  S(Boolean, right2left, false)                                                                        \
  S(Boolean, hardcover, false)                                                                         \
  S(Boolean, hardpage, false)                                                                          \
  S(Double, pagethickness, 0.2)                                                                        \
  S(Double, spinecurvature, -0.5)                                                                      \
  S(Cardinal, spinecolor, 13421772)                                                                    \
  S(String, gaaccount, "")                                                                             \
  S(Boolean, landscape, false)                                                                         \
  S(Boolean, canclose, true)                                                                           \
  S(Boolean, centercovor, true)                                                                        \
  S(Object, navbar, TLdkNavBar)                                                                        \
  S(Object, navbtn, TLdkButtons)                                                                       \
  S(Object, background, TLdkBackground)                                                                \
  S(Boolean, usepassword, false)                                                                       \
  S(String, password, "")                                                                              \
  S(Integer, pwstart, 1)                                                                               \
  S(Double, dragspeed, 0.5)                                                                            \
  S(String, dragarea, "top,middle,bottom")                                                             \
  S(String, dragrange, "auto")                                                                         \
  S(Double, slidedelay, 3.0)                                                                           \
  S(Boolean, sliderepeat, false)                                                                       \
  S(Boolean, slidestart, false)                                                                        \
  S(Boolean, handcursor, true)                                                                         \
  S(String, layoutfile, "")                                                                            \
  S(Object, preloader, TLdkPreloader)                                                                  \
  S(Object, logo, TLdkLogo)                                                                            \
  S(Object, toc, TLdkToc)                                                                              \
  S(Boolean, bgsound, true)                                                                            \
  S(Boolean, pagesound, true)                                                                          \
  S(Integer, maxloaded, 30)                                                                            \
  S(Boolean, cornerhint, true)                                                                         \
  S(Boolean, reflection, false)                                                                        \
  S(Double, reflectionalpha, 0.25)                                                                     \
  S(Boolean, reflectionfade, false)                                                                    \
  S(Integer, reflectionoffset, 0)                                                                      \
  S(String, zoomsnap, "1,3,5")                                                                         \
  S(Double, zoomminscale, 0.1)                                                                         \
  S(Boolean, zoomdoubleclick, false)                                                                   \
  S(Boolean, useminfixzoom, true)                                                                      \
  S(Cardinal, pos_bookinfo_, 0)                                                                        \
  S(Cardinal, size_bookinfo_, 0)                                                                       \
  S(Cardinal, pos_mag_, 0)                                                                             \
  S(Cardinal, size_mag_, 0)                                                                            \
  S(Cardinal, pos_toolbar_, 0)                                                                         \
  S(Cardinal, size_toolbar_, 0)                                                                        \
  S(Cardinal, pos_input_, 0)                                                                           \
  S(Cardinal, size_input_, 0)                                                                          \
  S(Cardinal, pos_vs_, 0)                                                                              \
  S(Cardinal, size_vs_, 0)                                                                             \
  S(Cardinal, pos_thumbswf_, 0)                                                                        \
  S(Cardinal, size_thumbswf_, 0)                                                                       \
  S(Boolean, fullscreenopened, false)                                                                  \
  S(Integer, marginleft, 20)                                                                           \
  S(Integer, marginright, 20)                                                                          \
  S(Integer, margintop, 70)                                                                            \
  S(Integer, marginbottom, 75)                                                                         \
  S(Boolean, minimode, true)                                                                           \
  S(Integer, miniwidth, 400)                                                                           \
  S(Integer, miniheight, 300)                                                                          \
  S(WideString, tag_title, "Leafdeck")                                                                 \
  S(WideString, tag_keywords, "")                                                                      \
  S(WideString, tag_description, "")                                                                  \
  S(WideString, tag_generator, "")                                                                     \
  S(WideString, exetitle, "Flash Player")                                                              \
  S(Object, settings, TLdkSettings)

// A nested element is loaded into the object already held, not into a new one, and the load does
// not go back to defaults first. If one document sets pagewidth to 500 and a second one, loaded
// into the same TLdkProject, leaves it out, pagewidth stays 500. Use a new TLdkProject where a
// document has to start from the defaults.
class TLdkProject : public TLdkBasicProject {
  // Scalar settings may also stand as attributes of the root element. With swfwd as 1000 in an
  // attribute and 1200 in a child element, the attribute pass stores 1000 and the element pass
  // then 1200. Attributes named after object settings, such as title, are skipped. videoskincolor
  // has to stay an Int64 to hold its default as a positive number: 3425907507 is above 2147483647,
  // the largest Integer.
  LDK_DECLARE_SETTINGS(TLdkProject, TLdkBasicProject, LDK_TLDKPROJECT_SETTINGS)

  // Parses a whole project XML document held in memory and applies its root
  // element, whatever its name. Raises an error with the parser's reason and
  // offset for a document that is not well-formed (nothing is changed then),
  // and the load's error otherwise (settings applied before it stay).
  void LoadFromStream(const char* data, size_t size);
  // The same, parsed in text's own memory, which it changes.
  void LoadFromStream(TXmlText& text);
};

} // namespace ldk
