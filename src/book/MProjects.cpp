/*
 * Reads a book from XML, writes it back as XML text, and moves pages within one page list. Loading
 * has a fixed order: the text is parsed into a document, the chapters, pages and elements in that
 * tree are counted against the read limits, and only then are objects created, with tree nodes
 * freed along the way. Saving fills a new document from the book and prints it to a string. The
 * box has its own save, which leaves out some values.
 */
#include "book/MProjects.h"

#include "settings/ReadLimits.h"
#include "settings/XmlDocument.h"
#include "text/Errors.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

namespace ldk {

LDK_DEFINE_SETTINGS(TMURL, LDK_TMURL_SETTINGS)
LDK_DEFINE_SETTINGS(TMLink, LDK_TMLINK_SETTINGS)
LDK_DEFINE_SETTINGS(TMPage, LDK_TMPAGE_SETTINGS)
LDK_DEFINE_SETTINGS(TMChapter, LDK_TMCHAPTER_SETTINGS)
LDK_DEFINE_SETTINGS(TMBookmark, LDK_TMBOOKMARK_SETTINGS)
LDK_DEFINE_SETTINGS(TMBox, LDK_TMBOX_SETTINGS)
LDK_DEFINE_SETTINGS(TMBackground, LDK_TMBACKGROUND_SETTINGS)
LDK_DEFINE_SETTINGS(TMBook, LDK_TMBOOK_SETTINGS)

uint32_t RandomBookmarkColor() {
  // One generator for the run, seeded from the clock at first use.
  static std::mutex lock;
  // Built at the first call, so a settings default can call this at any time. Drawing changes the
  // generator's state, which is why each draw holds the lock.
  static std::mt19937 generator(
      static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<uint32_t> range(0, 2147483646);
  std::lock_guard<std::mutex> guard(lock);
  return range(generator);
}

void TMPage::SetisSimplePage(bool value) {
  isSimplePage = value;
  TagName = value ? "spreadpage" : "page";
}

void TMPages::MovePages(const std::vector<std::string>& indices, int target) {
  // Ascending by number, as CompareNumberStrings orders them.
  std::vector<size_t> order(indices.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Texts that are no numbers are sorted too and rejected below. The ascending order matters
  // twice: for the order of the copies and for the deletion at the end.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareNumberStrings(indices, a, b) < 0; });

  std::vector<int> sorted;
  std::set<int> seen;
  for (size_t k : order) {
    int32_t index = 0;
    if (!TryParseInt(indices[k], index) || index < 0 || index >= Count())
      throw Exception("MovePages: invalid page index \"" + indices[k] + "\"");
    // The set holds parsed numbers, so two texts that parse to the same index count as a repeat.
    if (!seen.insert(index).second) throw Exception("MovePages: page index " + indices[k] + " given twice");
    sorted.push_back(index);
  }
  if (target < 0 || target > Count()) throw Exception("MovePages: invalid target " + std::to_string(target));

  // All copies are made before the list changes, so a failing Assign leaves it as it was.
  std::vector<std::unique_ptr<TMPage>> copies;
  for (int index : sorted) {
    auto copy = std::make_unique<TMPage>(this);
    copy->Assign(*Items(index));
    copies.push_back(std::move(copy));
  }
  const int moved = static_cast<int>(copies.size());
  for (int k = 0; k < moved; ++k) Insert(target + k, std::move(copies[static_cast<size_t>(k)]));
  // Originals at or after target were shifted by the insertion. Deleting from the highest down
  // keeps the lower positions valid. With pages A B C D E, indices 1 and 3 and target 2, the
  // insertion gives A B B' D' C D E; deleting 3 + 2 = 5 and then 1 leaves A B' D' C E.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) Delete(*it < target ? *it : *it + moved);
}

void TMBox::SaveToXmlNode(pugi::xml_node element) const {
  for (const TSettingInfo& setting : Settings()) {
    if (!IsScalarKind(setting.Kind)) continue;
    try {
      const std::string text = SettingText(setting.Value(*this));
      const std::string_view name = setting.Name;
      // The tests compare the written text, so they depend on how SettingText spells a value.
      if ((name == "width" || name == "height") && text == "0") continue;
      if (name == "backgroundrepeat" && text == "false") continue;
      if (name == "scale9grid" && text.empty()) continue;
      if (name == "alpha" && text == "1") continue;
      element.append_attribute(setting.Name).set_value(text.c_str());
    } catch (const std::exception&) {
      // A value that cannot be written is left out; the rest still is.
    }
  }
}

namespace {

// The element children of node named name (without regard to case, as the
// settings are looked up).
template <typename F> void ForEachNamed(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LowerAscii(child.name()) == LowerAscii(std::string(name))) f(child);
}

void CheckLimit(uint64_t count, uint64_t limit, const char* what) {
  // A count equal to the limit still passes.
  if (count > limit)
    throw TLimitError("book XML has " + std::to_string(count) + " " + what + ", more than the " +
                      std::to_string(limit) + " Leafdeck reads");
}

// Counts the chapters, pages and page elements that loading root would
// create, before any of them is. A list given twice counts twice.
void CheckBookLimits(pugi::xml_node root) {
  // Children of Chapters and Pages count whatever their element name is; two chapters of three
  // pages each give 6 pages.
  uint64_t chapters = 0, pages = 0, elements = 0;
  ForEachNamed(root, "Chapters", [&](pugi::xml_node list) {
    for (pugi::xml_node chapter : list.children()) {
      if (chapter.type() != pugi::node_element) continue;
      ++chapters;
      ForEachNamed(chapter, "Pages", [&](pugi::xml_node pageList) {
        for (pugi::xml_node page : pageList.children()) {
          if (page.type() != pugi::node_element) continue;
          ++pages;
          ForEachNamed(page, "elem", [&](pugi::xml_node elem) { elements += CountXmlElements(elem); });
        }
      });
    }
  });
  CheckLimit(chapters, TReadLimits::Chapters, "chapters");
  CheckLimit(pages, TReadLimits::Pages, "pages");
  CheckLimit(elements, TReadLimits::PageElements, "page elements");
}

} // namespace

void TMBook::LoadFromStream(const char* data, size_t size) {
  pugi::xml_document document;
  ParseXmlBuffer(document, data, size, "book XML");
  LoadFromDocument(document);
}

void TMBook::LoadFromStream(TXmlText& text) {
  {
    // The inner block destroys the document before ReturnFreedHeap runs, so the tree's memory has
    // already been released by then.
    pugi::xml_document document;
    ParseXmlText(document, text, "book XML");
    LoadFromDocument(document);
  }
  if (text.Size() >= LargeXmlBytes) ReturnFreedHeap();
}

void TMBook::LoadFromDocument(pugi::xml_document& document) {
  CheckBookLimits(document.document_element());
  // The document is ours alone: the tree goes as the objects come.
  SetFreesLoadedXml(true);
  // The destructor clears the flag on every way out, including an exception from the load.
  struct TRestore {
    TMBook& Book;
    ~TRestore() { Book.SetFreesLoadedXml(false); }
  } restore{*this};
  LoadFromXmlNode(document.document_element());
}

std::string SaveBookToXmlText(const TMBook& book) {
  pugi::xml_document document;
  // The declaration is added before the root so that it stands first; its encoding has to match
  // the one passed to save.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  book.SaveToXmlNode(document.append_child("book"));
  std::ostringstream out;
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

int PageCount(const TMBook& book) {
  int pages = 0;
  for (int i = 0; i < book.Chapters->Count(); ++i) pages += book.Chapters->Items(i)->Pages->Count();
  return pages;
}

} // namespace ldk
