#include "unpack/BookDescription.h"

#include "book/MPageElements.h"
#include "book/MProjects.h"
#include "container/Layout.h"
#include "container/PageFileTable.h"
#include "container/ProSaver.h"
#include "project/LdkProjects.h"
#include "text/Errors.h"
#include "text/Text.h"
#include "unpack/Landings.h"
#include "unpack/JsonWriter.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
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

void WriteLinks(TJsonWriter& out, const TMPage& page, int count) {
  out.BeginArray();
  for (int i = 0; i < page.links->Count(); ++i) {
    const TMLink& link = *page.links->Items(i);
    const std::optional<int> target = LinkPage(link.page, count);
    std::string url;
    for (int u = 0; u < link.urls->Count() && url.empty(); ++u) url = TrimBlanks(link.urls->Items(u)->src);
    if (!target && url.empty()) continue;
    out.BeginObject();
    out.Key("x").Int(link.x);
    out.Key("y").Int(link.y);
    out.Key("width").Int(link.width);
    out.Key("height").Int(link.height);
    if (target)
      out.Key("page").Int(*target);
    else
      out.Key("page").Null();
    if (url.empty())
      out.Key("url").Null();
    else
      out.Key("url").String(url);
    out.EndObject();
  }
  out.EndArray();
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

// A text the book may leave out: trimmed, null when blank.
TJson OptionalText(const std::string& text) {
  const std::string trimmed = TrimBlanks(text);
  return trimmed.empty() ? TJson(nullptr) : TJson(trimmed);
}

std::string TextAlign(const std::string& align) {
  const std::string lower = LowerAscii(TrimBlanks(align));
  return lower == "center" || lower == "right" || lower == "justify" ? lower : "left";
}

// The page's elements, as an array; the names of the files they carry come
// from carried(file), those of files they only name from shared (where
// landings do not say that they could not be made).
void WriteElements(TJsonWriter& out, const TMPage& page, int count, const TBookFiles& shared,
                   const TLandings* landings, const std::function<TJson(const TPageFile&)>& carried) {
  // A file another element carries, unless its copy could not be made.
  auto named = [&](const std::string& name) {
    const std::string found = shared.Find(name);
    return found.empty() || (landings != nullptr && landings->Lost(found)) ? TJson(nullptr) : TJson(found);
  };
  out.BeginArray();
  for (int j = 0; j < page.elem->Count(); ++j) {
    const TBasicVisualPageElement& element = *page.elem->Items(j);
    const char* kind = DescribedKind(element);
    if (kind == nullptr) continue;
    const auto* text = dynamic_cast<const TMTxt*>(&element);
    out.BeginObject();
    out.Key("kind").String(kind);
    out.Key("left").Int(element.left);
    out.Key("top").Int(element.top);
    out.Key("width").Int(element.width);
    out.Key("height").Int(element.height);
    // A text block keeps its own rotation.
    out.Key("rotation").Int(text != nullptr ? text->rotation : element.rotation);
    out.Key("scaleX").Value(Finite(element.scaleX, 1));
    out.Key("scaleY").Value(Finite(element.scaleY, 1));
    out.Key("link").Value(ElementLink(dynamic_cast<const TMBaseInteractive&>(element), count));
    if (dynamic_cast<const TBasicVisualPageFileElement*>(&element) != nullptr) {
      for (const TPageFileKind& kind : PageFileTable) {
        if (!HoldsPageFile(kind, element)) continue;
        const TPageFile file = FileOf(kind, element, j);
        out.Key(kind.Key).Value(file.Pos != 0 ? carried(file) : named(file.Name));
      }
      if (const auto* video = dynamic_cast<const TMVid*>(&element))
        out.Key("loop").Bool(video->loop);
      else if (const auto* sound = dynamic_cast<const TMSnd*>(&element))
        out.Key("loop").Bool(sound->loop);
    } else if (text != nullptr) {
      out.Key("content").String(text->content);
      out.Key("font").String(text->font);
      out.Key("size").Int(text->size);
      out.Key("color").String(Colour(text->color));
      out.Key("align").String(TextAlign(text->align));
      out.Key("bold").Bool(text->bold);
      out.Key("italic").Bool(text->italic);
      out.Key("underline").Bool(text->underline);
    } else if (const auto* area = dynamic_cast<const TMArea*>(&element)) {
      out.Key("color").String(Colour(area->bgcolor));
      out.Key("alpha").Value(std::clamp(Finite(area->alpha, 1), 0.0, 1.0));
    }
    out.EndObject();
  }
  out.EndArray();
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

namespace {

// A sink that keeps only the length and the identity of what it is given.
class TIdentitySink : public IJsonSink {
public:
  void Write(std::string_view text) override {
    for (unsigned char c : text) {
      FHash ^= c;
      FHash *= 1099511628211ull;
    }
    FLength += text.size();
  }
  size_t Length() const { return FLength; }
  // 64-bit FNV-1a, as 16 hexadecimal digits.
  std::string Identity() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(FHash));
    return hex;
  }

private:
  uint64_t FHash = 14695981039346656037ull;
  size_t FLength = 0;
};

// The description, its files named where the unpacking puts them; with
// landings, only those it wrote (those it could not write are null).
void WriteDescription(TJsonWriter& out, const TLdkProject& project, const TMBook& book, const std::string& identity,
                      const TLandings* landings) {
  int count = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) count += book.Chapters->Items(c)->Pages->Count();

  const bool downloads = project.navbtn->download;
  const TBookFiles shared(book);
  const TLdkPreloader& preloader = *project.preloader;
  const bool movie = !IsBlank(preloader.filename) && preloader.pos_ != 0 && preloader.size_ != 0;
  out.BeginObject();
  out.Key("format").Value(1);
  out.Key("title").Value(!IsBlank(book.title) ? book.title : std::string(project.exetitle));
  out.Key("author").Value(OptionalText(book.author));
  out.Key("language").Value(OptionalText(book.lang));
  out.Key("identity").Value(identity);
  out.Key("pageWidth").Value(book.pagewidth > 0 ? book.pagewidth : 0);
  out.Key("pageHeight").Value(book.pageheight > 0 ? book.pageheight : 0);
  out.Key("startPage").Value(book.startpage >= 1 && book.startpage <= count ? book.startpage : 1);
  out.Key("rightToLeft").Value(!book.ltr);
  out.Key("movie").Value(movie ? TJson(layout::Preloader()) : TJson(nullptr));

  out.Key("pages").BeginArray();
  int number = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) {
    const TMPages& list = *book.Chapters->Items(c)->Pages;
    for (int i = 0; i < list.Count(); ++i, ++number) {
      const TMPage& page = *list.Items(i);
      out.BeginObject();
      const bool first = c == 0;
      // The name the unpacking gives the file: the first chapter's where the
      // book's movie finds it, a later chapter's the page view's own copy;
      // null where there is none, or where it was not written.
      auto landing = [&](const TPageFile& file) -> TJson {
        if (landings != nullptr) {
          const TLanding* landed = landings->Find(number, file.Kind->Role, file.Element);
          return landed != nullptr && landed->State == TLandingState::Written ? TJson(landed->Relative)
                                                                              : TJson(nullptr);
        }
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
      auto put = [&](TPageFileRole role, TJson value) { out.Key(PageFileRow(role).Key).Value(value); };
      auto derived = [&](TPageFileRole role) { put(role, pictures ? landing(PageFileOf(page, role)) : nullptr); };
      put(TPageFileRole::LargePicture, own(TPageFileRole::LargePicture));
      derived(TPageFileRole::SmallPicture);
      derived(TPageFileRole::PageThumb);
      derived(TPageFileRole::PhotoThumb);
      put(TPageFileRole::SearchText, own(TPageFileRole::SearchText));
      put(TPageFileRole::Words, own(TPageFileRole::Words));
      out.Key("label").Value(OptionalText(page.label));
      out.Key("links");
      WriteLinks(out, page, count);
      out.Key("stiff").Value(bool(page.stiff));
      put(TPageFileRole::Download, own(TPageFileRole::Download));
      out.Key("elements");
      WriteElements(out, page, count, shared, landings, landing);
      out.EndObject();
    }
  }
  out.EndArray();

  out.Key("chapters").BeginArray();
  number = 0;
  for (int c = 0; c < book.Chapters->Count(); ++c) {
    const int pages = book.Chapters->Items(c)->Pages->Count();
    out.BeginObject();
    out.Key("firstPage").Int(number + 1);
    out.Key("pageCount").Int(pages);
    out.EndObject();
    number += pages;
  }
  out.EndArray();

  out.Key("bookmarks").BeginArray();
  for (int i = 0; i < book.bookmarks->Count(); ++i) {
    const TMBookmark& mark = *book.bookmarks->Items(i);
    if (mark.page < 1 || mark.page > count) continue;
    out.BeginObject();
    out.Key("title").String(mark.title);
    out.Key("page").Int(mark.page);
    out.Key("color").String(Colour(mark.color));
    out.EndObject();
  }
  out.EndArray();

  out.Key("background").Value(Background(project));
  out.Key("download").Value(downloads && book.pos_download_ != 0
                                ? Name([&] { return layout::BookDownload(book.download); })
                                : TJson(nullptr));
  out.Key("downloads").Value(downloads);
  out.EndObject();
}

// The length of the description and its identity: that of everything the
// page view shows of the book (written with an empty identity).
TIdentitySink Measured(const TLdkProject& project, const TMBook& book) {
  TIdentitySink measure;
  TJsonWriter out(measure);
  WriteDescription(out, project, book, "", nullptr);
  measure.Write("\n");
  return measure;
}

// Hands the text on to a file.
class TFileSink : public IJsonSink {
public:
  explicit TFileSink(TBlobFileWriter& file) : FFile(file) {}
  void Write(std::string_view text) override { FFile.Write(text.data(), text.size()); }

private:
  TBlobFileWriter& FFile;
};

} // namespace

// Written twice rather than held as a tree: first for the identity, then
// with it.
std::string DescribeBook(const TLdkProject& project, const TMBook& book, const TLandings* landings) {
  const TIdentitySink measure = Measured(project, book);
  const std::string identity = measure.Identity();
  std::string text;
  text.reserve(measure.Length() + identity.size());
  TJsonStringSink sink(text);
  TJsonWriter out(sink);
  WriteDescription(out, project, book, identity, landings);
  text += '\n';
  return text;
}

void WriteDescriptionFile(const TLdkProject& project, const TMBook& book, const TLandings& landings,
                          const std::string& fileName) {
  const std::string identity = Measured(project, book).Identity();
  TBlobFileWriter file(fileName);
  TFileSink sink(file);
  TJsonWriter out(sink);
  WriteDescription(out, project, book, identity, &landings);
  sink.Write("\n");
  file.Close();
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

std::string ContentsOf(const std::string& xml, int pageCount) {
  pugi::xml_document document;
  if (xml.empty() || !document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto))
    return "";
  TJson list = TJson::array();
  int entries = 0;
  ContentsEntries(document.document_element(), pageCount, 1, entries, list);
  return list.empty() ? "" : list.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

void AddContents(const std::string& fileName, const std::string& contents) {
  if (contents.empty()) return;
  std::fstream file(fileName, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(-2, std::ios::end);
  char end[2] = {0, 0};
  file.read(end, 2);
  if (!file || end[0] != '}' || end[1] != '\n') 
    throw Exception("Cannot add the contents to \"" + fileName + "\": it does not end as a description does");
  file.seekp(-2, std::ios::end);
  file << ",\"contents\":" << contents << "}\n";
  file.close();
  if (!file) throw Exception("Cannot write \"" + fileName + "\"");
}

} // namespace ldk
