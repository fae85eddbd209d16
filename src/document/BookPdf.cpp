#include "document/BookPdf.h"

#include "document/BookContents.h"
#include "document/PdfLanguage.h"
#include "document/PdfPictures.h"
#include "pictures/PictureProbe.h"
#include "pictures/PlaceholderPicture.h"
#include "text/Errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

namespace ldk {

namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::json;

// No page's picture, element file or contents is larger; a page's text is
// bounded as the unpacking bounds it.
constexpr uint64_t MaxFileBytes = uint64_t(512) << 20;
constexpr uint64_t MaxTextBytes = uint64_t(4) << 20;

std::string Str(const TJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double Num(const TJson& object, const char* key, double fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  const double value = it->get<double>();
  return std::isfinite(value) ? value : fallback;
}

std::optional<int> Int(const TJson& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

bool Bool(const TJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<TRgb> Colour(const std::string& text) {
  static const std::regex hex("#[0-9a-fA-F]{6}");
  if (!std::regex_match(text, hex)) return std::nullopt;
  const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
  return TRgb{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The file the description names, inside files only; raises otherwise and
// for one beyond limit.
std::string ReadBookFile(const std::string& files, const std::string& name, uint64_t limit) {
  const fs::path relative = fs::path(name).lexically_normal();
  if (name.empty() || relative.is_absolute() || relative.empty() || *relative.begin() == "..")
    throw Exception("\"" + name + "\" is no file of the book");
  const fs::path path = fs::path(files) / relative;
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (ec) throw Exception("\"" + name + "\": " + ec.message());
  if (size > limit) throw Exception("\"" + name + "\" is larger than " + std::to_string(limit >> 20) + " MiB");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) throw Exception("\"" + name + "\" cannot be read");
  return bytes;
}

// A picture in its box: a JPEG's bytes as they are, anything else decoded.
void DrawPicture(TPdfWriter& writer, const std::string& bytes, const std::string& name, const TPlace& place) {
  if (const auto jpeg = ReadJpegHeader(bytes)) {
    writer.DrawJpeg(bytes, jpeg->Width, jpeg->Height, place);
    return;
  }
  writer.DrawPixels(DecodePicture(bytes, name), place);
}

TPlace PlaceOf(const TJson& element) {
  TPlace place;
  place.Left = Num(element, "left", 0);
  place.Top = Num(element, "top", 0);
  place.Width = std::max(0.0, Num(element, "width", 0));
  place.Height = std::max(0.0, Num(element, "height", 0));
  place.Rotation = std::fmod(Num(element, "rotation", 0), 360.0);
  place.ScaleX = Num(element, "scaleX", 1);
  place.ScaleY = Num(element, "scaleY", 1);
  return place;
}

class TBookWriter {
public:
  TBookWriter(const TBookPdfInput& input, IBookPdfListener& listener) : FInput(input), FListener(listener) {
    try {
      FBook = TJson::parse(input.Description);
    } catch (const TJson::exception& e) {
      throw Exception(std::string("The book's description is not JSON: ") + e.what());
    }
    if (!FBook.is_object() || !FBook.contains("pages") || !FBook["pages"].is_array())
      throw Exception("The book's description has no pages");
    FPages = &FBook["pages"];
    FCount = static_cast<int>(FPages->size());
    const TJson& chapters = FBook.value("chapters", TJson::array());
    FFirstChapter = chapters.is_array() && !chapters.empty() && chapters[0].is_object()
                        ? Int(chapters[0], "pageCount").value_or(FCount)
                        : FCount;
    FPageWidth = Num(FBook, "pageWidth", 0);
    FPageHeight = Num(FBook, "pageHeight", 0);
  }

  int Write(const std::string& path) {
    TPdfMetadata metadata = FInput.Metadata;
    if (metadata.Title.empty()) metadata.Title = Str(FBook, "title");
    if (metadata.Author.empty()) metadata.Author = Str(FBook, "author");
    const bool language = !LanguageTag(metadata.Language).empty();
    if (!language && !metadata.Language.empty())
      FListener.Warning("The book's language \"" + metadata.Language +
                        "\" is no language tag (such as \"en\" or \"pt-BR\"), so the document names none");
    TPdfWriter writer(path, metadata);
    Measure();
    AddContents(writer);
    for (int i = 0; i < FCount; ++i) {
      WritePage(writer, i);
      FListener.Progress(i + 1, FCount);
    }
    writer.Finish();
    if (language && !writer.LanguageWritten())
      FListener.Warning("The document's language cannot be named: cairo's file is not laid out as expected");
    return FCount;
  }

private:
  const TBookPdfInput& FInput;
  IBookPdfListener& FListener;
  TJson FBook;
  const TJson* FPages = nullptr;
  int FCount = 0;
  int FFirstChapter = 0;
  double FPageWidth = 0, FPageHeight = 0;
  double FUnit = 1; // points per page unit

  const TJson& Page(int index) const { return (*FPages)[size_t(index)]; }

  void Warn(const std::string& text) { FListener.Warning(text); }
  std::string PageName(int index) const { return "Page " + std::to_string(index + 1); }

  // The bytes of the page's large picture, or none when the book has none
  // that can be read (the unpacking found it damaged, or it is missing).
  std::optional<std::string> PictureBytes(int index, std::string& reason) {
    const TJson& page = Page(index);
    if (!page.is_object()) return std::nullopt;
    if (index < FFirstChapter) {
      const std::string name = Str(page, "picture");
      if (name.empty()) return std::nullopt;
      try {
        return ReadBookFile(FInput.Files, name, MaxFileBytes);
      } catch (const std::exception& e) {
        reason = e.what();
        return std::nullopt;
      }
    }
    // A later chapter's picture that its page view pictures could not be
    // made from is the damaged one.
    if (Str(page, "small").empty() || !FInput.LargePicture) return std::nullopt;
    try {
      return FInput.LargePicture(index);
    } catch (const std::exception& e) {
      reason = e.what();
      return std::nullopt;
    }
  }

  // One page unit in points: the first picture's pixels at its resolution
  // over the book's page width, so that pictures keep every pixel.
  void Measure() {
    for (int i = 0; i < FCount; ++i) {
      std::string reason;
      const std::optional<std::string> bytes = PictureBytes(i, reason);
      if (!bytes) continue;
      int width = 0, height = 0;
      double dpi = 0;
      if (const auto jpeg = ReadJpegHeader(*bytes)) {
        width = jpeg->Width;
        height = jpeg->Height;
        dpi = jpeg->Dpi;
      } else {
        try {
          const TImageSize size = ReadPictureSize(*bytes, "page " + std::to_string(i + 1));
          width = size.Width;
          height = size.Height;
        } catch (const std::exception&) {
          continue;
        }
      }
      if (!(FPageWidth > 0 && FPageHeight > 0)) {
        FPageWidth = width;
        FPageHeight = height;
      }
      FUnit = width * 72.0 / (dpi > 0 ? dpi : DefaultDpi) / FPageWidth;
      return;
    }
    if (!(FPageWidth > 0 && FPageHeight > 0)) {
      // Neither a page size nor a picture: A4.
      FPageWidth = 595;
      FPageHeight = 842;
    }
    FUnit = 72.0 / DefaultDpi;
  }

  void AddContents(TPdfWriter& writer) {
    std::vector<TContentsEntry> entries;
    bool read = false;
    if (!FInput.ContentsFile.empty() && fs::is_regular_file(FInput.ContentsFile)) {
      try {
        const fs::path file(FInput.ContentsFile);
        entries = ReadContents(ReadBookFile(file.parent_path().string(), file.filename().string(), MaxTextBytes),
                               FCount, [&](const std::string& text) { Warn(text); });
        read = true;
      } catch (const std::exception& e) {
        Warn(std::string(e.what()) + "; the bookmarks are the outline");
      }
    }
    if (!read) {
      const TJson& marks = FBook.value("bookmarks", TJson::array());
      for (const TJson& mark : marks.is_array() ? marks : TJson::array()) {
        if (!mark.is_object()) continue;
        const std::string title = Str(mark, "title");
        const int page = Int(mark, "page").value_or(0);
        if (title.empty() || page < 1 || page > FCount) {
          Warn("Bookmark \"" + title + "\" opens no page of the book, so it is left out");
          continue;
        }
        entries.push_back({title, page, 0});
      }
    }
    // The open entries at each level, for the entries below them.
    std::vector<int> parents;
    for (const TContentsEntry& entry : entries) {
      parents.resize(std::min<size_t>(parents.size(), size_t(entry.Level)));
      const int parent = parents.empty() ? 0 : parents.back();
      parents.push_back(writer.AddOutline(parent, entry.Title, entry.Page, entry.Level == 0));
    }
  }

  std::vector<TTextRun> Words(int index) {
    if (FInput.Words) {
      std::optional<std::vector<TTextRun>> words = FInput.Words(index);
      if (words && !words->empty()) return std::move(*words);
    }
    const std::string name = Str(Page(index), "text");
    if (name.empty()) return {};
    try {
      return FlowText(ReadBookFile(FInput.Files, name, MaxTextBytes), FPageWidth, FPageHeight);
    } catch (const std::exception& e) {
      Warn(PageName(index) + ": its text cannot be read: " + e.what());
      return {};
    }
  }

  void WritePage(TPdfWriter& writer, int index) {
    const TJson& page = Page(index);
    writer.BeginPage(FPageWidth * FUnit, FPageHeight * FUnit, FUnit, {255, 255, 255}, Words(index));
    // The page's own number where the book gives one (a book made from a PDF).
    if (const std::string label = Str(page, "label"); !label.empty()) writer.SetPageLabel(label);
    TPlace whole;
    whole.Width = FPageWidth;
    whole.Height = FPageHeight;
    std::string reason;
    const std::optional<std::string> bytes = PictureBytes(index, reason);
    bool drawn = false;
    if (bytes) {
      try {
        DrawPicture(writer, *bytes, PageName(index), whole);
        drawn = true;
      } catch (const std::exception& e) {
        reason = e.what();
      }
    }
    if (!drawn) {
      writer.CoverPage({PlaceholderGrey, PlaceholderGrey, PlaceholderGrey});
      Warn(PageName(index) + ": its picture cannot be read" + (reason.empty() ? "" : " (" + reason + ")") +
           ", so the page shows a placeholder");
    }
    if (page.is_object()) {
      const TJson& elements = page.value("elements", TJson::array());
      if (elements.is_array())
        for (size_t j = 0; j < elements.size(); ++j) WriteElement(writer, index, int(j), elements[j]);
      const TJson& links = page.value("links", TJson::array());
      if (links.is_array())
        for (const TJson& link : links) WritePageLink(writer, index, link);
    }
    writer.EndPage();
  }

  void WriteElement(TPdfWriter& writer, int index, int number, const TJson& element) {
    if (!element.is_object()) return;
    const std::string kind = Str(element, "kind");
    const TPlace place = PlaceOf(element);
    const std::string what = PageName(index) + ": element " + std::to_string(number + 1);
    try {
      if (kind == "image" || kind == "gif" || kind == "video") {
        // A video shows its preview, as the page view does before it plays.
        const std::string name = Str(element, kind == "video" ? "preview" : "file");
        if (name.empty()) {
          if (kind != "video") Warn(what + " (" + kind + ") has no file, so it is left out");
          return;
        }
        DrawPicture(writer, ReadBookFile(FInput.Files, name, MaxFileBytes), name, place);
      } else if (kind == "text") {
        TTextStyle style;
        style.Families = FontFamilies(Str(element, "font"));
        const double size = Num(element, "size", 12);
        style.Size = size > 0 ? size : 12;
        style.Colour = Colour(Str(element, "color")).value_or(TRgb{});
        style.Align = Str(element, "align");
        style.Bold = Bool(element, "bold");
        style.Italic = Bool(element, "italic");
        style.Underline = Bool(element, "underline");
        writer.DrawText(Str(element, "content"), style, place);
      } else if (kind == "area") {
        const double alpha = std::clamp(Num(element, "alpha", 1), 0.0, 1.0);
        writer.FillBox(place, Colour(Str(element, "color")).value_or(TRgb{}), alpha);
      } else {
        return; // sounds and unknown kinds have nothing to show
      }
    } catch (const std::exception& e) {
      Warn(what + " (" + kind + ") cannot be read, so it is left out: " + e.what());
      return;
    }
    const auto link = element.find("link");
    if (link == element.end() || !link->is_object()) return;
    const TPlace box = BoundsOf(place);
    if (const auto page = Int(*link, "page")) {
      if (*page >= 1 && *page <= FCount) writer.LinkToPage(box, *page);
    } else if (!Str(*link, "url").empty()) {
      Address(writer, box, Str(*link, "url"), what);
    } else if (!Str(*link, "email").empty()) {
      std::string mail = Str(*link, "email");
      if (!StartsWithNoCase(mail, "mailto:")) mail = "mailto:" + mail;
      Address(writer, box, mail, what);
    }
  }

  void WritePageLink(TPdfWriter& writer, int index, const TJson& link) {
    if (!link.is_object()) return;
    TPlace box;
    box.Left = Num(link, "x", 0);
    box.Top = Num(link, "y", 0);
    box.Width = std::max(0.0, Num(link, "width", 0));
    box.Height = std::max(0.0, Num(link, "height", 0));
    if (const auto page = Int(link, "page")) {
      if (*page >= 1 && *page <= FCount) writer.LinkToPage(box, *page);
      return;
    }
    const std::string url = Str(link, "url");
    if (!url.empty()) Address(writer, box, url, PageName(index) + ": a link");
  }

  void Address(TPdfWriter& writer, const TPlace& box, const std::string& address, const std::string& what) {
    if (!IsKeptAddress(address)) {
      Warn(what + " to \"" + address + "\" is dropped: only http, https and mailto links are kept");
      return;
    }
    writer.LinkToUri(box, address);
  }
};

} // namespace

bool IsKeptAddress(const std::string& address) {
  if (address.find_first_of(" \t\r\n") != std::string::npos) return false;
  for (const char* scheme : {"http://", "https://", "mailto:"})
    if (StartsWithNoCase(address, scheme) && address.size() > std::char_traits<char>::length(scheme)) return true;
  return false;
}

std::string FontFamilies(const std::string& font) {
  struct TKind {
    std::regex Pattern;
    std::vector<std::string> Families;
  };
  static const std::vector<TKind> kinds = {
      {std::regex("times|georgia|garamond|palatino|book antiqua|cambria|serif$", std::regex::icase),
       {"Liberation Serif", "DejaVu Serif", "Times New Roman", "serif"}},
      {std::regex("courier|consolas|mono|lucida console", std::regex::icase),
       {"Liberation Mono", "DejaVu Sans Mono", "Courier New", "monospace"}},
      {std::regex("comic|script|brush", std::regex::icase), {"cursive", "sans-serif"}},
  };
  static const std::vector<std::string> sans = {"Liberation Sans", "DejaVu Sans", "Arial", "Helvetica", "sans-serif"};
  std::string named = font;
  named.erase(0, named.find_first_not_of(" \t"));
  named.erase(named.find_last_not_of(" \t") + 1);
  // A comma would split the name into families of its own.
  std::replace(named.begin(), named.end(), ',', ' ');
  const std::vector<std::string>* rest = &sans;
  for (const TKind& kind : kinds)
    if (!named.empty() && std::regex_search(named, kind.Pattern)) {
      rest = &kind.Families;
      break;
    }
  std::vector<std::string> all;
  if (!named.empty()) all.push_back(named);
  for (const std::string& family : *rest)
    if (std::find(all.begin(), all.end(), family) == all.end()) all.push_back(family);
  std::string families;
  for (const std::string& family : all) families += (families.empty() ? "" : ", ") + family;
  return families;
}

int WriteBookPdf(const TBookPdfInput& input, const std::string& path, IBookPdfListener& listener) {
  TBookWriter writer(input, listener);
  return writer.Write(path);
}

} // namespace ldk
