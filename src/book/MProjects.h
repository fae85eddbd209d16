/*
 * Declares the object tree that stands for a book in memory: chapters hold pages, pages hold
 * elements and links, and the book adds bookmarks and a background. Each class that carries
 * settings is built from a list macro giving the kind, name and default of its settings; the
 * declaration here and the definition in the source file expand the same list, so a setting is
 * added in one place. Classes stand from the inside out, since a list or object setting names the
 * class it holds. XML enters through TMBook::LoadFromStream, which fills the tree, and leaves
 * through SaveBookToXmlText.
 */
#pragma once
// The book description above the page elements: the book with its chapters,
// pages, links and their URLs, bookmarks, and the background with its box.
// Each list below is the class's settings in setting order, which is also the
// order of the attributes in the book XML (root "book").
#include "book/MBasicProjects.h"
#include "book/MPageElements.h"
#include "platform/Guid.h"
#include "settings/XmlText.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ldk {

// A pseudo-random bookmark colour in 0..2147483646 from the program's
// generator, seeded from the clock once per run.
uint32_t RandomBookmarkColor();

// A plain String setting without a setter. The src of TBasicVisualPageFileElement is a different
// one: it is a WideString, and its setter also changes TagName.
#define LDK_TMURL_SETTINGS(S, F, D) S(String, src, "")

class TMURL : public TMBasicObject {
  // The same list has to be passed to LDK_DEFINE_SETTINGS in the source file. A new settings class
  // therefore needs three things that agree: the list, this line and the definition.
  LDK_DECLARE_SETTINGS(TMURL, TMBasicObject, LDK_TMURL_SETTINGS)
};

// Held by a link's urls setting, so one link can carry several URLs or none at all.
class TMURLs : public TMObjectList<TMURL> {
public:
  using TDeclaredListOf::TDeclaredListOf;
  // A string literal, so the pointer stays valid for the whole run and no caller has to free it.
  // It is typed by hand in each list class and has to be changed along with the class name.
  const char* ClassName() const override { return "TMURLs"; }
};

// A rectangular link on a page.
#define LDK_TMLINK_SETTINGS(S, F, D)                                                                   \
  S(Integer, x, 0)                                                                                     \
  S(Integer, y, 0)                                                                                     \
  S(Integer, width, 0)                                                                                 \
  S(Integer, height, 0)                                                                                \
  S(List, urls, TMURLs)                                                                                \
  S(String, page, "")

// A new link starts at 0, 0 with no width or height, so it covers no area until these are set. Its
// page is text, while the page of TMBookmark is an Integer that starts at 1; a value needs
// converting between the two.
class TMLink : public TMBasicObject {
  LDK_DECLARE_SETTINGS(TMLink, TMBasicObject, LDK_TMLINK_SETTINGS)
};

// Held by a page's links setting, apart from elem: a link here is no page element, has no src or
// priority, and does not add to the page element count that is checked before loading.
class TMLinks : public TMObjectList<TMLink> {
public:
  using TDeclaredListOf::TDeclaredListOf;
  const char* ClassName() const override { return "TMLinks"; }
};

// The setting names are more than C++ names, since the book XML uses them. CheckBookLimits looks
// for a child named "elem" by its own string, so renaming that setting means changing the string
// there as well, or the elements would no longer be counted. Mind the spelling of the position and
// size pairs: those for print, search and download end in an underscore, those for mobilefile2 and
// words do not. The default of bgcolor, 4291611852, is above 2147483647, so a signed 32-bit kind
// could not hold it.
#define LDK_TMPAGE_SETTINGS(S, F, D)                                                                   \
  F(Boolean, isSimplePage, false, SetisSimplePage)                                                     \
  S(Int64, bgcolor, 4291611852)                                                                        \
  S(Double, foldfx, 0.5)                                                                               \
  S(Double, shadows, 0.5)                                                                              \
  S(Boolean, stiff, false)                                                                             \
  S(Boolean, turningenabled, true)                                                                     \
  S(String, print, "")                                                                                 \
  S(String, searchtxt, "")                                                                             \
  S(String, download, "")                                                                              \
  S(List, elem, TBasicVisualPageElements)                                                              \
  S(Cardinal, pos_print_, 0)                                                                           \
  S(Cardinal, size_print_, 0)                                                                          \
  S(Cardinal, pos_search_, 0)                                                                          \
  S(Cardinal, size_search_, 0)                                                                         \
  S(Cardinal, pos_download_, 0)                                                                        \
  S(Cardinal, size_download_, 0)                                                                       \
  S(WideString, mobilefile1, "")                                                                       \
  S(WideString, mobilefile2, "")                                                                       \
  S(Cardinal, pos_mobilefile2, 0)                                                                      \
  S(Cardinal, size_mobilefile2, 0)                                                                     \
  S(WideString, pagethumb, "")                                                                         \
  S(WideString, photoviewthumb, "")                                                                    \
  S(List, links, TMLinks)                                                                              \
  S(WideString, label, "")                                                                             \
  S(WideString, words, "")                                                                             \
  S(Cardinal, pos_words, 0)                                                                            \
  S(Cardinal, size_words, 0)

// One page; written as "spreadpage" when isSimplePage is true. Assign
// isSimplePage through SetisSimplePage, which also sets TagName. label
// (the page's own number, such as "iv") and the words file with its pair
// (the page's words and their places, docs/PDF.md) are Leafdeck's own: a
// player that does not know them passes over them.
class TMPage : public TMBasicObject {
  // isSimplePage and TagName have to agree, because TagName decides the name the page is written
  // under. The setter handles both directions: true and then false brings TagName back to "page".
  // Writing the field directly changes one of them and leaves the other behind.
  LDK_DECLARE_SETTINGS(TMPage, TMBasicObject, LDK_TMPAGE_SETTINGS)

  // Stores value; TagName becomes "spreadpage" when true, "page" when false.
  void SetisSimplePage(bool value);
};

// The pages of one chapter. MovePages copies from this list and inserts into this list, so it
// cannot carry a page over to another chapter. The moved pages are new objects and their originals
// are deleted, so a pointer to a moved page has to be fetched again through Items afterwards. That
// holds even when the order stays the same: moving index 1 to target 1 inserts a copy at 1 and
// deletes the original, by then at 2.
class TMPages : public TMObjectList<TMPage> {
public:
  using TDeclaredListOf::TDeclaredListOf;
  // For MovePages below, target may equal Count(), which puts the pages at the end: with pages A B
  // C, index 0 and target 3 the result is B C A. An empty indices moves nothing, but target is
  // still checked.
  const char* ClassName() const override { return "TMPages"; }

  // Moves the pages at indices (0-based, as decimal text) so that they stand,
  // in ascending index order, at target (0-based, counted before the move).
  // The pages are deep copies of the originals. Raises an error, changing
  // nothing, when an index is no integer, out of range or repeated, or target
  // lies outside 0..Count().
  void MovePages(const std::vector<std::string>& indices, int target);
};

// Pages is the list that CheckBookLimits and PageCount go through. The limit check finds it in the
// XML by the string "Pages", without regard to case, so the setting and that string have to change
// together. bgcolor has the same default as a page's bgcolor, but the two are separate settings,
// and changing one default does not change the other.
#define LDK_TMCHAPTER_SETTINGS(S, F, D)                                                                \
  S(List, Pages, TMPages)                                                                              \
  S(WideString, bgsound, "")                                                                           \
  S(Integer, fade, 1000)                                                                               \
  S(Int64, bgcolor, 4291611852)                                                                        \
  S(Cardinal, pos_, 0)                                                                                 \
  S(Cardinal, size_, 0)

// A chapter does not store how many pages it has or where its first page stands in the book. Code
// that needs a position over the whole book has to add up the Pages counts of the chapters before
// it, in the way PageCount adds up all of them.
class TMChapter : public TMBasicObject {
  LDK_DECLARE_SETTINGS(TMChapter, TMBasicObject, LDK_TMCHAPTER_SETTINGS)
};

// The order of this list is the order of the chapters in the book. An empty list is valid, and
// PageCount then returns 0; two chapters with 3 and 5 pages give 8.
class TMChapters : public TMObjectList<TMChapter> {
public:
  using TDeclaredListOf::TDeclaredListOf;
  const char* ClassName() const override { return "TMChapters"; }
};

// The default of color is a function call and not a constant, so no code can test for an unset
// colour by comparing with a fixed value. The call returns at most 2147483646, which fits a
// Cardinal with room to spare. It also takes a lock and advances the shared generator, so each
// evaluation of the default changes the colours drawn later.
#define LDK_TMBOOKMARK_SETTINGS(S, F, D)                                                               \
  S(WideString, title, "")                                                                             \
  S(Integer, page, 1)                                                                                  \
  S(Cardinal, color, RandomBookmarkColor())

// page is a plain number and no reference to a TMPage. Moving, adding or deleting pages leaves it
// as it is, so code that changes the page order has to decide what becomes of the bookmarks.
class TMBookmark : public TMBasicObject {
  LDK_DECLARE_SETTINGS(TMBookmark, TMBasicObject, LDK_TMBOOKMARK_SETTINGS)
};

// Held by the book itself and not by a chapter, so one list serves all chapters.
class TMBookmarks : public TMObjectList<TMBookmark> {
public:
  using TDeclaredListOf::TDeclaredListOf;
  const char* ClassName() const override { return "TMBookmarks"; }
};

// TMBox::SaveToXmlNode compares the names width, height, backgroundrepeat, scale9grid and alpha as
// strings. A setting renamed here without its string there would no longer be recognised and would
// be written even at the value that is meant to be left out. The values skipped for width, height,
// backgroundrepeat and alpha are the defaults given here, so a changed default needs a changed
// test too. If alpha started at 0.5 while the test still skipped 1, a box with alpha 1 would lose
// that value in the XML.
#define LDK_TMBOX_SETTINGS(S, F, D)                                                                    \
  S(String, anchors, "0, 0, pw, ph")                                                                   \
  S(Integer, width, 0)                                                                                 \
  S(Integer, height, 0)                                                                                \
  S(String, background, "")                                                                            \
  S(Boolean, backgroundrepeat, false)                                                                  \
  S(String, scale9grid, "")                                                                            \
  S(Double, alpha, 1)                                                                                  \
  S(Integer, pos, 0)

// The only class in this header with its own save. It does not call the base version, and it
// passes over settings whose kind is not scalar, so a list or object setting added to the box
// would need its own code there. For example, a box with width 640 and its other settings at their
// defaults is written with anchors, width, background and pos; height, backgroundrepeat,
// scale9grid and alpha are missing.
class TMBox : public TMBasicObject {
  LDK_DECLARE_SETTINGS(TMBox, TMBasicObject, LDK_TMBOX_SETTINGS)

  // Writes every setting but width 0, height 0, backgroundrepeat false, an
  // empty scale9grid and alpha 1.
  void SaveToXmlNode(pugi::xml_node element) const override;
};

// For an object setting the third entry is the class to hold and not a default value; the same
// goes for list settings. TMBox therefore has to be declared above this class.
#define LDK_TMBACKGROUND_SETTINGS(S, F, D) S(Object, box, TMBox)

// Nothing but a holder for the box: the visible settings, such as alpha and background, are those
// of TMBox.
class TMBackground : public TMBasicObject {
  LDK_DECLARE_SETTINGS(TMBackground, TMBasicObject, LDK_TMBACKGROUND_SETTINGS)
};

// New settings belong where their attribute should appear, as the order here is the order in the
// XML. Do not put a // comment between the lines: the backslashes join them before comments are
// removed, so it would swallow the settings after it. The default of uid is a call and not a
// constant, so it must not be compared with a fixed value. Chapters is also looked up by name in
// CheckBookLimits, and a new name has to be entered there too. bgcolor here starts at 13421772,
// unlike the bgcolor of pages and chapters.
#define LDK_TMBOOK_SETTINGS(S, F, D)                                                                   \
  S(String, version, "")                                                                               \
  S(String, title, "")                                                                                 \
  S(String, uid, NewGuidText())                                                                        \
  S(String, asulextension, "swf")                                                                      \
  S(Int64, bgcolor, 13421772)                                                                          \
  S(Double, foldfx, 0.5)                                                                               \
  S(String, plugins, "")                                                                               \
  S(String, guipath, "res/other/")                                                                     \
  S(String, flagpath, "res/flags/")                                                                    \
  S(Boolean, ignoresyslang, false)                                                                     \
  S(String, gaaccount, "")                                                                             \
  S(String, lang, "")                                                                                  \
  S(Boolean, handcursor, true)                                                                         \
  S(Boolean, ltr, true)                                                                                \
  S(Double, pagethickness, 0.3)                                                                        \
  S(Boolean, pagesounds, true)                                                                         \
  S(Integer, pagewidth, 0)                                                                             \
  S(Integer, pageheight, 0)                                                                            \
  S(Boolean, reflection, false)                                                                        \
  S(Double, reflectionalpha, 0.25)                                                                     \
  S(Boolean, reflectionfade, false)                                                                    \
  S(Integer, reflectionoffset, 0)                                                                      \
  S(Boolean, minimode, false)                                                                          \
  S(Integer, miniwidth, 400)                                                                           \
  S(Integer, miniheight, 300)                                                                          \
  S(Integer, marginleft, 20)                                                                           \
  S(Integer, marginright, 20)                                                                          \
  S(Integer, margintop, 70)                                                                            \
  S(Integer, marginbottom, 75)                                                                         \
  S(Integer, rotate, 0)                                                                                \
  S(Integer, startpage, 1)                                                                             \
  S(Double, slidedelay, 3)                                                                             \
  S(Boolean, sliderepeat, false)                                                                       \
  S(Boolean, slidestart, false)                                                                        \
  S(Boolean, centercovers, true)                                                                       \
  S(Boolean, cornerhint, false)                                                                        \
  S(String, pluginpath, "plugins/")                                                                    \
  S(Double, dragspeed, 0.5)                                                                            \
  S(String, dragarea, "top,middle,bottom")                                                             \
  S(String, dragrange, "auto")                                                                         \
  S(Double, zoominit, 0.5)                                                                             \
  S(Double, zoomminscale, 0.1)                                                                         \
  S(Double, zoommaxscale, 5)                                                                           \
  S(Boolean, zoomliquidscaling, true)                                                                  \
  S(Integer, zoomsteps, 1)                                                                             \
  S(String, zoomsnap, "1,2,3,5")                                                                       \
  S(Boolean, zoomwheel, false)                                                                         \
  S(Boolean, zoomdoubleclick, false)                                                                   \
  S(Boolean, useminfixzoom, true)                                                                      \
  S(Boolean, zoombar, true)                                                                            \
  S(Double, spinecurvature, -0.5)                                                                      \
  S(Cardinal, spinecolor, 13421772)                                                                    \
  S(Integer, maxloaded, 30)                                                                            \
  S(Boolean, bggradient, false)                                                                        \
  S(String, password, "")                                                                              \
  S(Integer, pwstart, 1)                                                                               \
  S(Boolean, simplepage, false)                                                                        \
  S(String, searchindex, "")                                                                           \
  S(Boolean, searchclear, false)                                                                       \
  S(Integer, printmaxpages, 30)                                                                        \
  S(Integer, printthumbsperpage, 30)                                                                   \
  S(Boolean, printselectcurrent, true)                                                                 \
  S(Boolean, printstretch, true)                                                                       \
  S(Integer, keyfullscreen, 0)                                                                         \
  S(Integer, keyprevpage, 0)                                                                           \
  S(Integer, keynextpage, 0)                                                                           \
  S(Integer, keyfirstpage, 0)                                                                          \
  S(Integer, keylastpage, 0)                                                                           \
  S(Integer, keyzoomin, 0)                                                                             \
  S(Integer, keyzoomout, 0)                                                                            \
  S(String, thumbloadtext, "")                                                                         \
  S(WideString, thumbpath, "res/thumbnails/thumb_{{num}}.png")                                         \
  S(Boolean, thumbstatic, true)                                                                        \
  S(Boolean, thumbauto, true)                                                                          \
  S(Boolean, pagepreview, true)                                                                        \
  S(Double, thumbscale, 0.2)                                                                           \
  S(Boolean, alwayshowthumb, false)                                                                    \
  S(Boolean, autoMove, false)                                                                          \
  S(Boolean, fullscreenopened, false)                                                                  \
  S(String, langpath, "res/languages/")                                                                \
  S(String, download, "")                                                                              \
  S(Object, background, TMBackground)                                                                  \
  S(List, bookmarks, TMBookmarks)                                                                      \
  S(List, Chapters, TMChapters)                                                                        \
  S(Cardinal, pos_search_, 0)                                                                          \
  S(Cardinal, size_search_, 0)                                                                         \
  S(Cardinal, pos_download_, 0)                                                                        \
  S(Cardinal, size_download_, 0)                                                                       \
  S(Cardinal, pos_langs_, 0)                                                                           \
  S(Cardinal, size_langs_, 0)                                                                          \
  S(String, bookmarktype, "box")                                                                       \
  S(String, errorlevel, "NONE")                                                                        \
  S(WideString, author, "")

// The root of the book description; author is Leafdeck's own, as a page's
// label and words are.
class TMBook : public TMBasicObject {
  // Both overloads end in LoadFromDocument, which is private because it uses up the tree it is
  // given; the caller's document cannot be read again afterwards. Errors from parsing and from the
  // limit check come before any setting is touched, so the book then keeps its former content.
  // Nothing here undoes a load that fails later on, so a caller who needs the old content in that
  // case should load into a fresh TMBook and take it over on success.
  LDK_DECLARE_SETTINGS(TMBook, TMBasicObject, LDK_TMBOOK_SETTINGS)

  // Parses a whole book XML document held in memory and loads its root
  // element into the book, whatever its name. Raises an error with the
  // parser's reason and offset for a document that is not well-formed, and
  // the load's error otherwise.
  void LoadFromStream(const char* data, size_t size);
  // The same, parsed in text's own memory, which it changes.
  void LoadFromStream(TXmlText& text);

private:
  // Loads a parsed book XML, freeing its tree as it goes.
  void LoadFromDocument(pugi::xml_document& document);
};

// The book as a UTF-8 XML document: declaration, root "book".
std::string SaveBookToXmlText(const TMBook& book);

// The pages of a book over all its chapters.
int PageCount(const TMBook& book);

} // namespace ldk
