#include "unpack/BookDescription.h"

#include "book/MProjects.h"
#include "container/Layout.h"
#include "project/LdkProjects.h"
#include "text/Text.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <optional>

namespace ldk {

namespace {

using TJson = nlohmann::ordered_json;

// The name as the unpacking writes it, or null where it would refuse it.
TJson Name(const std::function<std::string()>& make) {
  try {
    return make();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A link's target page: its decimal number within 1..count, else none.
std::optional<int> LinkPage(const std::string& text, int count) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty() || trimmed.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > count) return std::nullopt;
  return value;
}

TJson Links(const TMPage& page, int count) {
  TJson links = TJson::array();
  for (int i = 0; i < page.links->Count(); ++i) {
    const TMLink& link = *page.links->Items(i);
    const std::optional<int> target = LinkPage(link.page, count);
    std::string url;
    for (int u = 0; u < link.urls->Count() && url.empty(); ++u) url = TrimBlanks(link.urls->Items(u)->src);
    if (!target && url.empty()) continue;
    links.push_back({{"x", link.x},
                     {"y", link.y},
                     {"width", link.width},
                     {"height", link.height},
                     {"page", target ? TJson(*target) : TJson(nullptr)},
                     {"url", url.empty() ? TJson(nullptr) : TJson(url)}});
  }
  return links;
}

// Text from the container may hold bytes that are not UTF-8: they become
// U+FFFD rather than an error.
std::string Dumped(const TJson& description) {
  return description.dump(1, ' ', false, TJson::error_handler_t::replace) + "\n";
}

} // namespace

std::string DescribeBook(const TLdkProject& project, const TMBook& book) {
  TJson pages = TJson::array();
  const TMPages* list = book.Chapters->Count() > 0 ? book.Chapters->Items(0)->Pages.get() : nullptr;
  const int count = list != nullptr ? list->Count() : 0;
  for (int i = 0; i < count; ++i) {
    const TMPage& page = *list->Items(i);
    TJson entry = TJson::object();
    // The three derived pictures exist where the large one does.
    const bool pictures = page.pos_mobilefile2 != 0;
    entry["picture"] = pictures ? Name([&] { return layout::Named(page.mobilefile2, "mobilefile2"); }) : nullptr;
    entry["small"] = pictures ? Name([&] { return layout::SmallPicture(i, page.mobilefile1); }) : nullptr;
    entry["thumbnail"] = pictures ? Name([&] { return layout::PageThumb(i); }) : nullptr;
    entry["photoThumbnail"] =
        pictures ? Name([&] { return layout::PhotoThumb(i, page.photoviewthumb); }) : nullptr;
    entry["text"] = page.pos_search_ != 0 ? Name([&] { return layout::Named(page.searchtxt, "searchtxt"); })
                                          : TJson(nullptr);
    entry["links"] = Links(page, count);
    pages.push_back(std::move(entry));
  }

  TJson bookmarks = TJson::array();
  for (int i = 0; i < book.bookmarks->Count(); ++i) {
    const TMBookmark& mark = *book.bookmarks->Items(i);
    if (mark.page < 1 || mark.page > count) continue;
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(mark.color) & 0xffffffu);
    bookmarks.push_back({{"title", std::string(mark.title)}, {"page", mark.page}, {"color", colour}});
  }

  const TLdkPreloader& preloader = *project.preloader;
  const bool movie = !IsBlank(preloader.filename) && preloader.pos_ != 0 && preloader.size_ != 0;
  const std::string title = !IsBlank(book.title) ? book.title : std::string(project.exetitle);
  const TJson description = {
      {"format", 1},
      {"title", title},
      {"pageWidth", book.pagewidth > 0 ? book.pagewidth : 0},
      {"pageHeight", book.pageheight > 0 ? book.pageheight : 0},
      {"startPage", book.startpage >= 1 && book.startpage <= count ? book.startpage : 1},
      {"rightToLeft", !book.ltr},
      {"movie", movie ? TJson(layout::Preloader()) : TJson(nullptr)},
      {"pages", std::move(pages)},
      {"bookmarks", std::move(bookmarks)},
  };
  return Dumped(description);
}

std::string WithoutPictures(const std::string& description, const std::vector<int>& pages) {
  if (pages.empty()) return description;
  TJson parsed = TJson::parse(description);
  TJson& list = parsed["pages"];
  for (int page : pages)
    if (page >= 0 && size_t(page) < list.size()) list[size_t(page)]["picture"] = nullptr;
  return Dumped(parsed);
}

} // namespace ldk
