#include "unpack/BookDescription.h"

#include "book/MPageElements.h"
#include "book/MProjects.h"
#include "container/Layout.h"
#include "container/ProSaver.h"
#include "project/LdkProjects.h"
#include "text/Text.h"
#include "unpack/DeflatedText.h"
#include "unpack/JsonNulls.h"
#include "unpack/JsonWriter.h"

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

// The page view's own pictures keep a PNG's transparency; the rest are JPEG.
std::string OwnPictureExtension(const std::string& mobilefile1) {
  return LowerAscii(ExtractFileExt(mobilefile1)) == ".png" ? ".png" : ".jpg";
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

// A text the book may leave out: trimmed, null when blank.
TJson OptionalText(const std::string& text) {
  const std::string trimmed = TrimBlanks(text);
  return trimmed.empty() ? TJson(nullptr) : TJson(trimmed);
}

std::string TextAlign(const std::string& align) {
  const std::string lower = LowerAscii(TrimBlanks(align));
  return lower == "center" || lower == "right" || lower == "justify" ? lower : "left";
}

// The page's elements, as an array; the names of the files they carry come from
// file(element, index) and preview(video, index), index counting in the
// page's list, those of files they only name from shared.
void WriteElements(TJsonWriter& out, const TMPage& page, int count, const TBookFiles& shared,
                   const std::function<TJson(const TBasicVisualPageFileElement&, int)>& file,
                   const std::function<TJson(const TMVid&, int)>& preview) {
  auto named = [&](const std::string& name) {
    const std::string found = shared.Find(name);
    return found.empty() ? TJson(nullptr) : TJson(found);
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
    if (const auto* withFile = dynamic_cast<const TBasicVisualPageFileElement*>(&element)) {
      out.Key("file").Value(withFile->pos_ != 0 ? file(*withFile, j) : named(withFile->src));
      if (const auto* video = dynamic_cast<const TMVid*>(&element)) {
        out.Key("preview").Value(video->pos_pre_ != 0 ? preview(*video, j) : named(video->preview));
        out.Key("loop").Bool(video->loop);
      } else if (const auto* sound = dynamic_cast<const TMSnd*>(&element)) {
        out.Key("loop").Bool(sound->loop);
      }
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

std::string PageViewWords(int number) { return "pageview/words/page" + PageNumber(number + 1) + ".json"; }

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

void WriteDescription(TJsonWriter& out, const TLdkProject& project, const TMBook& book, const std::string& identity) {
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
      // The derived pictures exist where the large one does.
      const bool pictures = page.pos_mobilefile2 != 0;
      if (c == 0) {
        out.Key("picture").Value(pictures ? Name([&] { return layout::Named(page.mobilefile2, "mobilefile2"); })
                                          : TJson(nullptr));
        out.Key("small").Value(pictures ? Name([&] { return layout::SmallPicture(i, page.mobilefile1); })
                                        : TJson(nullptr));
        out.Key("thumbnail").Value(pictures ? Name([&] { return layout::PageThumb(i); }) : TJson(nullptr));
        out.Key("photoThumbnail")
            .Value(pictures ? Name([&] { return layout::PhotoThumb(i, page.photoviewthumb); }) : TJson(nullptr));
        out.Key("text").Value(page.pos_search_ != 0 ? Name([&] { return layout::Named(page.searchtxt, "searchtxt"); })
                                                    : TJson(nullptr));
      } else {
        out.Key("picture").Value(nullptr);
        out.Key("small").Value(pictures ? TJson(PageViewSmall(number, page.mobilefile1)) : TJson(nullptr));
        out.Key("thumbnail").Value(nullptr);
        out.Key("photoThumbnail").Value(pictures ? TJson(PageViewThumb(number, page.mobilefile1)) : TJson(nullptr));
        out.Key("text").Value(page.pos_search_ != 0 ? TJson(PageViewText(number)) : TJson(nullptr));
      }
      out.Key("words").Value(page.pos_words != 0 ? TJson(PageViewWords(number)) : TJson(nullptr));
      out.Key("label").Value(OptionalText(page.label));
      out.Key("links");
      WriteLinks(out, page, count);
      out.Key("stiff").Value(bool(page.stiff));
      if (!downloads || page.pos_download_ == 0)
        out.Key("download").Value(nullptr);
      else if (c == 0)
        out.Key("download").Value(Name([&] { return layout::PageDownload(i, page.download); }));
      else
        out.Key("download").Value(PageViewDownload(number, page.download));
      out.Key("elements");
      if (c == 0) {
        WriteElements(
            out, page, count, shared,
            [&](const TBasicVisualPageFileElement& e, int) {
              return Name([&] { return layout::Named(e.src, "src"); });
            },
            [&](const TMVid& v, int) { return Name([&] { return layout::Named(v.preview, "preview"); }); });
      } else {
        WriteElements(
            out, page, count, shared,
            [&](const TBasicVisualPageFileElement& e, int j) { return TJson(PageViewElement(number, j, e.src)); },
            [&](const TMVid& v, int j) { return TJson(PageViewPreview(number, j, v.preview)); });
      }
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
  WriteDescription(out, project, book, "");
  measure.Write("\n");
  return measure;
}

} // namespace

// Written twice rather than held as a tree: first for the identity, then
// with it.
void DescribeBook(const TLdkProject& project, const TMBook& book, IJsonSink& sink) {
  const std::string identity = Measured(project, book).Identity();
  TJsonWriter out(sink);
  WriteDescription(out, project, book, identity);
  sink.Write("\n");
}

std::string DescribeBook(const TLdkProject& project, const TMBook& book) {
  const TIdentitySink measure = Measured(project, book);
  const std::string identity = measure.Identity();
  std::string text;
  text.reserve(measure.Length() + identity.size());
  TJsonStringSink sink(text);
  TJsonWriter out(sink);
  WriteDescription(out, project, book, identity);
  text += '\n';
  return text;
}

namespace {

// A member of a page of the description: pages, the page's index, its key.
bool IsPageMember(const TJsonPath& path) {
  return path.size() == 3 && path[0].Key == "pages" && !path[1].InObject && path[2].InObject;
}

// The pictures of the given pages.
TJsonNullPick PicturesOf(const std::vector<int>& pages) {
  return [lost = std::set<size_t>(pages.begin(), pages.end())](const TJsonPath& path, std::string_view) {
    return IsPageMember(path) && path[2].Key == "picture" && lost.contains(path[1].Index);
  };
}

// The files of gaps, wherever the description names them.
TJsonNullPick FilesOf(const TPageViewGaps& gaps) {
  return [pictures = std::set<size_t>(gaps.Pictures.begin(), gaps.Pictures.end()),
          texts = std::set<size_t>(gaps.Texts.begin(), gaps.Texts.end()),
          downloads = std::set<size_t>(gaps.Downloads.begin(), gaps.Downloads.end()),
          words = std::set<size_t>(gaps.Words.begin(), gaps.Words.end()),
          files = std::set<std::string, std::less<>>(gaps.Files.begin(), gaps.Files.end())](
             const TJsonPath& path, std::string_view value) {
    if (IsPageMember(path)) {
      const std::string_view key = path[2].Key;
      const size_t page = path[1].Index;
      return ((key == "small" || key == "photoThumbnail") && pictures.contains(page)) ||
             (key == "text" && texts.contains(page)) || (key == "download" && downloads.contains(page)) ||
             (key == "words" && words.contains(page));
    }
    // An element of a page: pages, index, "elements", index, key.
    return path.size() == 5 && path[0].Key == "pages" && path[2].Key == "elements" && !path[3].InObject &&
           path[4].InObject && (path[4].Key == "file" || path[4].Key == "preview") && !value.empty() &&
           value.front() == '"' && files.contains(JsonStringText(value));
  };
}

bool NoGaps(const TPageViewGaps& gaps) {
  return gaps.Pictures.empty() && gaps.Texts.empty() && gaps.Downloads.empty() && gaps.Words.empty() &&
         gaps.Files.empty();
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

std::string WithoutPictures(const std::string& description, const std::vector<int>& pages) {
  return pages.empty() ? description : NullJsonValues(description, PicturesOf(pages));
}

std::string WithoutPageViewFiles(const std::string& description, const TPageViewGaps& gaps) {
  return NoGaps(gaps) ? description : NullJsonValues(description, FilesOf(gaps));
}

void WriteDescriptionFile(TDeflatedText& description, const std::vector<int>& placeholders,
                          const TPageViewGaps& gaps, const std::string& fileName) {
  TBlobFileWriter file(fileName);
  TFileSink out(file);
  // The pieces pass through what takes out the gaps, and that only where
  // there are some.
  std::optional<TJsonNulling> files, pictures;
  IJsonSink* next = &out;
  if (!NoGaps(gaps)) next = &files.emplace(*next, FilesOf(gaps));
  if (!placeholders.empty()) next = &pictures.emplace(*next, PicturesOf(placeholders));
  description.InflateInto(*next);
  if (pictures) pictures->Finish();
  if (files) files->Finish();
  file.Close();
}

} // namespace ldk
