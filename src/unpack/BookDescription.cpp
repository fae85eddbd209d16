#include "unpack/BookDescription.h"

#include "book/MPageElements.h"
#include "book/MProjects.h"
#include "container/Layout.h"
#include "container/PageFileTable.h"
#include "project/LdkProjects.h"
#include "text/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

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

std::string Colour(uint64_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xffffffu));
  return text;
}

// A number the page view can compute with: a non-finite one is the default.
double Finite(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == prefix;
}

// An element's link by its linktype; a target the page view cannot follow
// is none.
TJson ElementLink(const TMBaseInteractive& element, int count) {
  const std::string type = LowerAscii(TrimBlanks(element.linktype));
  if (type == "page" && element.page >= 1 && element.page <= count) return {{"page", int(element.page)}};
  if (type == "url") {
    const std::string url = TrimBlanks(element.url);
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return {{"url", url}};
  }
  if (type == "email") {
    const std::string email = TrimBlanks(element.email);
    if (!email.empty()) return {{"email", email}};
  }
  return nullptr;
}

std::string TextAlign(const std::string& align) {
  const std::string lower = LowerAscii(TrimBlanks(align));
  return lower == "center" || lower == "right" || lower == "justify" ? lower : "left";
}

// The page's elements; the names of the files they carry come from
// carried(file), those of files they only name from shared.
TJson Elements(const TMPage& page, int count, const TBookFiles& shared,
               const std::function<TJson(const TPageFile&)>& carried) {
  auto named = [&](const std::string& name) {
    const std::string found = shared.Find(name);
    return found.empty() ? TJson(nullptr) : TJson(found);
  };
  TJson elements = TJson::array();
  for (int j = 0; j < page.elem->Count(); ++j) {
    const TBasicVisualPageElement& element = *page.elem->Items(j);
    const char* kind = DescribedKind(element);
    if (kind == nullptr) continue;
    const auto* text = dynamic_cast<const TMTxt*>(&element);
    TJson entry = {{"kind", kind},
                   {"left", int(element.left)},
                   {"top", int(element.top)},
                   {"width", int(element.width)},
                   {"height", int(element.height)},
                   // A text block keeps its own rotation.
                   {"rotation", text != nullptr ? int(text->rotation) : int(element.rotation)},
                   {"scaleX", Finite(element.scaleX, 1)},
                   {"scaleY", Finite(element.scaleY, 1)},
                   {"link", ElementLink(dynamic_cast<const TMBaseInteractive&>(element), count)}};
    if (dynamic_cast<const TBasicVisualPageFileElement*>(&element) != nullptr) {
      for (const TPageFileKind& kind : PageFileTable) {
        if (!HoldsPageFile(kind, element)) continue;
        const TPageFile file = FileOf(kind, element, j);
        entry[kind.Key] = file.Pos != 0 ? carried(file) : named(file.Name);
      }
      if (const auto* video = dynamic_cast<const TMVid*>(&element))
        entry["loop"] = bool(video->loop);
      else if (const auto* sound = dynamic_cast<const TMSnd*>(&element))
        entry["loop"] = bool(sound->loop);
    } else if (text != nullptr) {
      entry["content"] = std::string(text->content);
      entry["font"] = std::string(text->font);
      entry["size"] = int(text->size);
      entry["color"] = Colour(text->color);
      entry["align"] = TextAlign(text->align);
      entry["bold"] = bool(text->bold);
      entry["italic"] = bool(text->italic);
      entry["underline"] = bool(text->underline);
    } else if (const auto* area = dynamic_cast<const TMArea*>(&element)) {
      entry["color"] = Colour(area->bgcolor);
      entry["alpha"] = std::clamp(Finite(area->alpha, 1), 0.0, 1.0);
    }
    elements.push_back(std::move(entry));
  }
  return elements;
}

TJson Background(const TLdkProject& project) {
  const TLdkBackground& background = *project.background;
  // As the unpacking decides whether the picture is there.
  const bool picture = background.usefile && !IsBlank(background.filename) && background.pos_ > 0 &&
                       background.size_ != 0;
  return {{"color", Colour(background.color)},
          {"color2", background.usegradient ? TJson(Colour(background.color2)) : TJson(nullptr)},
          {"picture", picture ? Name([&] { return layout::Background(background.filename); }) : TJson(nullptr)},
          {"repeat", bool(background.backgroundrepeat)}};
}

} // namespace

TBookFiles::TBookFiles(const TMBook& book) {
  // copy is the page view's copy of a later chapter's file; a first
  // chapter's file keeps the book's name. The first of a name wins.
  auto add = [&](const std::string& name, const std::string& copy) {
    try {
      const std::string relative = layout::Named(name, "src");
      FByName.emplace(relative, copy.empty() ? relative : copy);
    } catch (const std::exception&) {
    }
  };
  // Of a later chapter, only the elements' files are shared.
  int number = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) {
    const TMPages& list = *book.Chapters->Items(c)->Pages;
    for (int i = 0; i < list.Count(); ++i, ++number) {
      for (const TPageFile& file : PageFiles(*list.Items(i), false)) {
        if (file.Pos == 0 || !file.Kind->KeepsName) continue;
        if (c == 0)
          add(file.Name, "");
        else if (file.Element >= 0)
          add(file.Name, file.Kind->ViewLanding(file, number));
      }
    }
  }
}

std::string TBookFiles::Find(const std::string& src) const {
  try {
    const auto it = FByName.find(layout::Named(src, "src"));
    return it == FByName.end() ? std::string() : it->second;
  } catch (const std::exception&) {
    return {};
  }
}

const char* DescribedKind(const TBasicVisualPageElement& element) {
  if (dynamic_cast<const TMGif*>(&element) != nullptr) return "gif";
  if (dynamic_cast<const TMImg*>(&element) != nullptr) return "image";
  if (dynamic_cast<const TMTxt*>(&element) != nullptr) return "text";
  if (dynamic_cast<const TMArea*>(&element) != nullptr) return "area";
  if (dynamic_cast<const TMVid*>(&element) != nullptr) return "video";
  if (dynamic_cast<const TMSnd*>(&element) != nullptr) return "sound";
  return nullptr;
}

std::string DescribeBook(const TLdkProject& project, const TMBook& book) {
  int count = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) count += book.Chapters->Items(c)->Pages->Count();

  const bool downloads = project.navbtn->download;
  const TBookFiles shared(book);
  TJson pages = TJson::array();
  TJson chapters = TJson::array();
  int number = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) {
    const TMPages& list = *book.Chapters->Items(c)->Pages;
    chapters.push_back({{"firstPage", number + 1}, {"pageCount", list.Count()}});
    for (int i = 0; i < list.Count(); ++i, ++number) {
      const TMPage& page = *list.Items(i);
      TJson entry = TJson::object();
      const bool first = c == 0;
      // The name the unpacking gives the file: the first chapter's where the
      // book's movie finds it, a later chapter's the page view's own copy;
      // null where there is none.
      auto landing = [&](const TPageFile& file) -> TJson {
        if (first) return Name([&] { return file.Landing(i); });
        return file.Kind->ViewLanding != nullptr ? TJson(file.Kind->ViewLanding(file, number)) : TJson(nullptr);
      };
      // A file of the page's own where the container carries it.
      auto own = [&](TPageFileRole role) -> TJson {
        const TPageFile file = PageFileOf(page, role);
        if (file.Pos == 0 || (file.Kind->OnlyWithDownloads && !downloads)) return nullptr;
        return landing(file);
      };
      // The derived pictures exist where the large one does.
      const bool pictures = PageFileOf(page, TPageFileRole::LargePicture).Pos != 0;
      auto derived = [&](TPageFileRole role) -> TJson { return pictures ? landing(PageFileOf(page, role)) : nullptr; };
      auto put = [&](TPageFileRole role, TJson value) { entry[PageFileRow(role).Key] = std::move(value); };
      put(TPageFileRole::LargePicture, own(TPageFileRole::LargePicture));
      put(TPageFileRole::SmallPicture, derived(TPageFileRole::SmallPicture));
      put(TPageFileRole::PageThumb, derived(TPageFileRole::PageThumb));
      put(TPageFileRole::PhotoThumb, derived(TPageFileRole::PhotoThumb));
      put(TPageFileRole::SearchText, own(TPageFileRole::SearchText));
      entry["links"] = Links(page, count);
      entry["stiff"] = bool(page.stiff);
      put(TPageFileRole::Download, own(TPageFileRole::Download));
      entry["elements"] = Elements(page, count, shared, landing);
      pages.push_back(std::move(entry));
    }
  }

  TJson bookmarks = TJson::array();
  for (int i = 0; i < book.bookmarks->Count(); ++i) {
    const TMBookmark& mark = *book.bookmarks->Items(i);
    if (mark.page < 1 || mark.page > count) continue;
    bookmarks.push_back({{"title", std::string(mark.title)}, {"page", mark.page}, {"color", Colour(mark.color)}});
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
      {"background", Background(project)},
      {"download", downloads && book.pos_download_ != 0 ? Name([&] { return layout::BookDownload(book.download); })
                                                        : TJson(nullptr)},
      {"downloads", downloads},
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

std::string WithoutPageViewFiles(const std::string& description, const TPageViewGaps& gaps) {
  if (gaps.Pictures.empty() && gaps.Texts.empty() && gaps.Downloads.empty() && gaps.Files.empty())
    return description;
  TJson parsed = TJson::parse(description);
  TJson& list = parsed["pages"];
  auto page = [&](int number) -> TJson* {
    return number >= 0 && size_t(number) < list.size() ? &list[size_t(number)] : nullptr;
  };
  for (int number : gaps.Pictures) {
    if (TJson* entry = page(number)) {
      (*entry)["small"] = nullptr;
      (*entry)["photoThumbnail"] = nullptr;
    }
  }
  for (int number : gaps.Texts)
    if (TJson* entry = page(number)) (*entry)["text"] = nullptr;
  for (int number : gaps.Downloads)
    if (TJson* entry = page(number)) (*entry)["download"] = nullptr;
  if (!gaps.Files.empty()) {
    const std::set<std::string> lost(gaps.Files.begin(), gaps.Files.end());
    for (TJson& entry : list) {
      if (!entry.contains("elements")) continue;
      for (TJson& element : entry["elements"])
        for (const TPageFileKind& kind : PageFileTable) {
          if (kind.Holder == TPageFileHolder::Page) continue;
          const char* key = kind.Key;
          if (element.contains(key) && element[key].is_string() && lost.contains(element[key].get<std::string>()))
            element[key] = nullptr;
        }
    }
  }
  return Dumped(parsed);
}

} // namespace ldk
