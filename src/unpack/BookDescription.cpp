#include "unpack/BookDescription.h"

#include "book/MPageElements.h"
#include "book/MProjects.h"
#include "container/Layout.h"
#include "project/LdkProjects.h"
#include "text/Text.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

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

std::string Colour(uint64_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xffffffu));
  return text;
}

// A number the page view can compute with: a non-finite one is the default.
double Finite(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

// The extension of a page view copy: the name's own, lower-cased, when it is
// short letters and digits; else none.
std::string CopyExtension(const std::string& name) {
  const std::string ext = LowerAscii(ExtractFileExt(name));
  if (ext.size() < 2 || ext.size() > 9) return "";
  for (size_t i = 1; i < ext.size(); ++i)
    if (!((ext[i] >= 'a' && ext[i] <= 'z') || (ext[i] >= '0' && ext[i] <= '9'))) return "";
  return ext;
}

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
// file(element, index) and preview(video, index), index counting in the
// page's list, those of files they only name from shared.
TJson Elements(const TMPage& page, int count, const TBookFiles& shared,
               const std::function<TJson(const TBasicVisualPageFileElement&, int)>& file,
               const std::function<TJson(const TMVid&, int)>& preview) {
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
    if (const auto* withFile = dynamic_cast<const TBasicVisualPageFileElement*>(&element)) {
      entry["file"] = withFile->pos_ != 0 ? file(*withFile, j) : named(withFile->src);
      if (const auto* video = dynamic_cast<const TMVid*>(&element)) {
        entry["preview"] = video->pos_pre_ != 0 ? preview(*video, j) : named(video->preview);
        entry["loop"] = bool(video->loop);
      } else if (const auto* sound = dynamic_cast<const TMSnd*>(&element)) {
        entry["loop"] = bool(sound->loop);
      }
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
  int number = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) {
    const TMPages& list = *book.Chapters->Items(c)->Pages;
    for (int i = 0; i < list.Count(); ++i, ++number) {
      const TMPage& page = *list.Items(i);
      if (c == 0 && page.pos_search_ != 0) add(page.searchtxt, "");
      if (c == 0 && page.pos_mobilefile2 != 0) add(page.mobilefile2, "");
      for (int j = 0; j < page.elem->Count(); ++j) {
        const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
        if (element == nullptr) continue;
        if (element->pos_ != 0) add(element->src, c == 0 ? "" : PageViewElement(number, j, element->src));
        const auto* video = dynamic_cast<const TMVid*>(element);
        if (video != nullptr && video->pos_pre_ != 0)
          add(video->preview, c == 0 ? "" : PageViewPreview(number, j, video->preview));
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

std::string PageViewElement(int number, int index, const std::string& src) {
  return "pageview/elements/page" + PageNumber(number + 1) + "-" + std::to_string(index + 1) + CopyExtension(src);
}

std::string PageViewPreview(int number, int index, const std::string& preview) {
  return "pageview/elements/page" + PageNumber(number + 1) + "-" + std::to_string(index + 1) + "-preview" +
         CopyExtension(preview);
}

std::string PageViewDownload(int number, const std::string& download) {
  return "pageview/downloads/page" + PageNumber(number + 1) + CopyExtension(download);
}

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
      entry["stiff"] = bool(page.stiff);
      if (!downloads || page.pos_download_ == 0)
        entry["download"] = nullptr;
      else if (c == 0)
        entry["download"] = Name([&] { return layout::PageDownload(i, page.download); });
      else
        entry["download"] = PageViewDownload(number, page.download);
      if (c == 0) {
        entry["elements"] = Elements(
            page, count, shared,
            [&](const TBasicVisualPageFileElement& e, int) {
              return Name([&] { return layout::Named(e.src, "src"); });
            },
            [&](const TMVid& v, int) { return Name([&] { return layout::Named(v.preview, "preview"); }); });
      } else {
        entry["elements"] = Elements(
            page, count, shared,
            [&](const TBasicVisualPageFileElement& e, int j) { return TJson(PageViewElement(number, j, e.src)); },
            [&](const TMVid& v, int j) { return TJson(PageViewPreview(number, j, v.preview)); });
      }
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

namespace {

// The entries of the contents under node, within count pages, into list.
void ContentsEntries(const pugi::xml_node& node, int count, int depth, int& entries, TJson& list) {
  for (const pugi::xml_node& item : node.children("item")) {
    if (entries >= MaxContentsEntries) return;
    const std::string title = TrimBlanks(item.attribute("title").as_string());
    const std::optional<int> page = LinkPage(item.attribute("page").as_string(), count);
    if (title.empty() || !page) {
      ContentsEntries(item, count, depth, entries, list);
      continue;
    }
    ++entries;
    TJson entry = {{"title", title}, {"page", *page}, {"items", TJson::array()}};
    if (depth < MaxContentsDepth) {
      ContentsEntries(item, count, depth + 1, entries, entry["items"]);
      list.push_back(std::move(entry));
    } else {
      list.push_back(std::move(entry));
      ContentsEntries(item, count, depth, entries, list);
    }
  }
}

} // namespace

std::string WithContents(const std::string& description, const std::string& xml) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto)) return description;
  TJson parsed = TJson::parse(description);
  const int count = int(parsed["pages"].size());
  TJson list = TJson::array();
  int entries = 0;
  ContentsEntries(document.document_element(), count, 1, entries, list);
  if (list.empty()) return description;
  parsed["contents"] = std::move(list);
  return Dumped(parsed);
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
        for (const char* key : {"file", "preview"})
          if (element.contains(key) && element[key].is_string() && lost.contains(element[key].get<std::string>()))
            element[key] = nullptr;
    }
  }
  return Dumped(parsed);
}

} // namespace ldk
