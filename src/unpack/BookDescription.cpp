#include "unpack/BookDescription.h"

#include "book/MProjects.h"
#include "container/Layout.h"
#include "project/LdkProjects.h"
#include "text/Text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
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

// The page view's own pictures keep a PNG's transparency; the rest are JPEG.
std::string OwnPictureExtension(const std::string& mobilefile1) {
  return LowerAscii(ExtractFileExt(mobilefile1)) == ".png" ? ".png" : ".jpg";
}

// 64-bit FNV-1a of text, as 16 hexadecimal digits.
std::string Fnv1a64(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

} // namespace

std::string PageViewSmall(int number, const std::string& mobilefile1) {
  return "pageview/pages/page" + PageNumber(number + 1) + OwnPictureExtension(mobilefile1);
}

std::string PageViewThumb(int number, const std::string& mobilefile1) {
  return "pageview/thumbs/page" + PageNumber(number + 1) + OwnPictureExtension(mobilefile1);
}

std::string PageViewText(int number) { return "pageview/texts/page" + PageNumber(number + 1) + ".txt"; }

std::string DescribeBook(const TLdkProject& project, const TMBook& book) {
  int count = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) count += book.Chapters->Items(c)->Pages->Count();

  TJson pages = TJson::array();
  TJson chapters = TJson::array();
  int number = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) {
    const TMPages& list = *book.Chapters->Items(c)->Pages;
    chapters.push_back({{"firstPage", number + 1}, {"pageCount", list.Count()}});
    for (int i = 0; i < list.Count(); ++i, ++number) {
      const TMPage& page = *list.Items(i);
      TJson entry = TJson::object();
      // The derived pictures exist where the large one does.
      const bool pictures = page.pos_mobilefile2 != 0;
      if (c == 0) {
        entry["picture"] = pictures ? Name([&] { return layout::Named(page.mobilefile2, "mobilefile2"); }) : nullptr;
        entry["small"] = pictures ? Name([&] { return layout::SmallPicture(i, page.mobilefile1); }) : nullptr;
        entry["thumbnail"] = pictures ? Name([&] { return layout::PageThumb(i); }) : nullptr;
        entry["photoThumbnail"] =
            pictures ? Name([&] { return layout::PhotoThumb(i, page.photoviewthumb); }) : nullptr;
        entry["text"] = page.pos_search_ != 0 ? Name([&] { return layout::Named(page.searchtxt, "searchtxt"); })
                                              : TJson(nullptr);
      } else {
        entry["picture"] = nullptr;
        entry["small"] = pictures ? TJson(PageViewSmall(number, page.mobilefile1)) : TJson(nullptr);
        entry["thumbnail"] = nullptr;
        entry["photoThumbnail"] = pictures ? TJson(PageViewThumb(number, page.mobilefile1)) : TJson(nullptr);
        entry["text"] = page.pos_search_ != 0 ? TJson(PageViewText(number)) : TJson(nullptr);
      }
      entry["links"] = Links(page, count);
      pages.push_back(std::move(entry));
    }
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
  TJson description = {
      {"format", 1},
      {"title", title},
      {"identity", ""},
      {"pageWidth", book.pagewidth > 0 ? book.pagewidth : 0},
      {"pageHeight", book.pageheight > 0 ? book.pageheight : 0},
      {"startPage", book.startpage >= 1 && book.startpage <= count ? book.startpage : 1},
      {"rightToLeft", !book.ltr},
      {"movie", movie ? TJson(layout::Preloader()) : TJson(nullptr)},
      {"pages", std::move(pages)},
      {"chapters", std::move(chapters)},
      {"bookmarks", std::move(bookmarks)},
  };
  // Everything the page view shows of the book, and nothing of the run.
  description["identity"] = Fnv1a64(Dumped(description));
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

std::string WithoutPageViewFiles(const std::string& description, const std::vector<int>& pictures,
                                 const std::vector<int>& texts) {
  if (pictures.empty() && texts.empty()) return description;
  TJson parsed = TJson::parse(description);
  TJson& list = parsed["pages"];
  for (int page : pictures) {
    if (page < 0 || size_t(page) >= list.size()) continue;
    list[size_t(page)]["small"] = nullptr;
    list[size_t(page)]["photoThumbnail"] = nullptr;
  }
  for (int page : texts)
    if (page >= 0 && size_t(page) < list.size()) list[size_t(page)]["text"] = nullptr;
  return Dumped(parsed);
}

} // namespace ldk
