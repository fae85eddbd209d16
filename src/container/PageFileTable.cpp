#include "container/PageFileTable.h"

#include "book/MPageElements.h"
#include "book/MProjects.h"
#include "container/Layout.h"
#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

namespace {

const TSettingInfo& Setting(const TDeclaredObject& object, const char* name) {
  const TSettingInfo* setting = object.Settings().Find(name);
  if (setting == nullptr)
    throw Exception(std::string(object.ClassName()) + " has no setting \"" + name + "\" for the page file table");
  return *setting;
}

uint32_t CardinalValue(const TDeclaredObject& object, const char* name) {
  return std::get<uint32_t>(Setting(object, name).Value(object));
}

std::string StringValue(const TDeclaredObject& object, const char* name) {
  return std::get<std::string>(Setting(object, name).Value(object));
}

// The page holding a derived picture's settings.
const TMPage& PageOf(const TPageFile& file) { return static_cast<const TMPage&>(*file.Holder); }

std::string Named(const TPageFile& file, int64_t, const std::string& label) {
  return layout::Named(file.Name, label);
}
std::string Download(const TPageFile& file, int64_t index, const std::string&) {
  return layout::PageDownload(index, file.Name);
}
std::string Small(const TPageFile& file, int64_t index, const std::string&) {
  return layout::SmallPicture(index, file.Name);
}
std::string Photo(const TPageFile& file, int64_t index, const std::string&) {
  return layout::PhotoThumb(index, file.Name);
}
std::string Thumb(const TPageFile&, int64_t index, const std::string&) { return layout::PageThumb(index); }

std::string ViewText(const TPageFile&, int number) { return layout::PageViewText(number); }
std::string ViewWords(const TPageFile&, int number) { return layout::PageViewWords(number); }
// The first chapter's words file is the page view's copy too.
std::string Words(const TPageFile&, int64_t index, const std::string&) {
  return layout::PageViewWords(static_cast<int>(index));
}
std::string ViewDownload(const TPageFile& file, int number) { return layout::PageViewDownload(number, file.Name); }
std::string ViewElement(const TPageFile& file, int number) {
  return layout::PageViewElement(number, file.Element, file.Name);
}
std::string ViewPreview(const TPageFile& file, int number) {
  return layout::PageViewPreview(number, file.Element, file.Name);
}
// Both of the page view's own pictures take their form from the small
// picture's name.
std::string ViewSmall(const TPageFile& file, int number) {
  return layout::PageViewSmall(number, PageOf(file).mobilefile1);
}
std::string ViewThumb(const TPageFile& file, int number) {
  return layout::PageViewThumb(number, PageOf(file).mobilefile1);
}

// A picture the unpacking derives from the large one.
constexpr TPageFileKind Derived(TPageFileRole role, const char* name,
                                std::string (*landing)(const TPageFile&, int64_t, const std::string&),
                                std::string (*viewLanding)(const TPageFile&, int), const char* key) {
  return {.Role = role,
          .Holder = TPageFileHolder::Page,
          .Name = name,
          .Pos = "",
          .Size = "",
          .Noun = "",
          .PackNoun = "",
          .Landing = landing,
          .KeepsName = false,
          .LostLine = nullptr,
          .OnlyWithDownloads = false,
          .ViewOnly = false,
          .ViewLanding = viewLanding,
          .ViewAfterElements = false,
          .ViewNoun = "picture",
          .ViewLost = "pictures",
          .ViewLimit = MaxPictureFileBytes,
          .ViewLimitNoun = "picture",
          .Key = key};
}

} // namespace

const std::array<TPageFileKind, 9> PageFileTable = {{
    {.Role = TPageFileRole::SearchText,
     .Holder = TPageFileHolder::Page,
     .Name = "searchtxt",
     .Pos = "pos_search_",
     .Size = "size_search_",
     .Noun = "search text",
     .PackNoun = "",
     .Landing = Named,
     .KeepsName = true,
     .LostLine = nullptr,
     .OnlyWithDownloads = false,
     .ViewOnly = false,
     .ViewLanding = ViewText,
     .ViewAfterElements = false,
     .ViewNoun = "text",
     .ViewLost = "text",
     .ViewLimit = MaxPageTextBytes,
     .ViewLimitNoun = "text",
     .Key = "text"},
    {.Role = TPageFileRole::Words,
     .Holder = TPageFileHolder::Page,
     .Name = "words",
     .Pos = "pos_words",
     .Size = "size_words",
     .Noun = "words",
     .PackNoun = "words",
     .Landing = Words,
     .KeepsName = false,
     .LostLine = nullptr,
     .OnlyWithDownloads = false,
     .ViewOnly = true,
     .ViewLanding = ViewWords,
     .ViewAfterElements = false,
     .ViewNoun = "words",
     .ViewLost = "words",
     .ViewLimit = MaxWordsFileBytes,
     .ViewLimitNoun = "words file",
     .Key = "words"},
    {.Role = TPageFileRole::Download,
     .Holder = TPageFileHolder::Page,
     .Name = "download",
     .Pos = "pos_download_",
     .Size = "size_download_",
     .Noun = "download",
     .PackNoun = "download",
     .Landing = Download,
     .KeepsName = false,
     .LostLine = "Failed to save PDF Page for download.",
     .OnlyWithDownloads = true,
     .ViewOnly = false,
     .ViewLanding = ViewDownload,
     .ViewAfterElements = true,
     .ViewNoun = "download",
     .ViewLost = "download",
     .ViewLimit = MaxPageFileBytes,
     .ViewLimitNoun = "file",
     .Key = "download"},
    {.Role = TPageFileRole::ElementFile,
     .Holder = TPageFileHolder::FileElement,
     .Name = "src",
     .Pos = "pos_",
     .Size = "size_",
     .Noun = "",
     .PackNoun = "",
     .Landing = Named,
     .KeepsName = true,
     .LostLine = nullptr,
     .OnlyWithDownloads = false,
     .ViewOnly = false,
     .ViewLanding = ViewElement,
     .ViewAfterElements = false,
     .ViewNoun = "element",
     .ViewLost = "element",
     .ViewLimit = MaxPageFileBytes,
     .ViewLimitNoun = "file",
     .Key = "file"},
    {.Role = TPageFileRole::Preview,
     .Holder = TPageFileHolder::Video,
     .Name = "preview",
     .Pos = "pos_pre_",
     .Size = "size_pre_",
     .Noun = "preview",
     .PackNoun = "",
     .Landing = Named,
     .KeepsName = true,
     .LostLine = nullptr,
     .OnlyWithDownloads = false,
     .ViewOnly = false,
     .ViewLanding = ViewPreview,
     .ViewAfterElements = false,
     .ViewNoun = "preview",
     .ViewLost = "preview of element",
     .ViewLimit = MaxPageFileBytes,
     .ViewLimitNoun = "file",
     .Key = "preview"},
    {.Role = TPageFileRole::LargePicture,
     .Holder = TPageFileHolder::Page,
     .Name = "mobilefile2",
     .Pos = "pos_mobilefile2",
     .Size = "size_mobilefile2",
     .Noun = "large picture",
     .PackNoun = "",
     .Landing = Named,
     .KeepsName = true,
     .LostLine = nullptr,
     .OnlyWithDownloads = false,
     .ViewOnly = false,
     // A later chapter's page gets the derived pictures of its own only.
     .ViewLanding = nullptr,
     .ViewAfterElements = false,
     .ViewNoun = "picture",
     .ViewLost = "pictures",
     .ViewLimit = MaxPictureFileBytes,
     .ViewLimitNoun = "picture",
     .Key = "picture"},
    Derived(TPageFileRole::SmallPicture, "mobilefile1", Small, ViewSmall, "small"),
    Derived(TPageFileRole::PhotoThumb, "photoviewthumb", Photo, ViewThumb, "photoThumbnail"),
    Derived(TPageFileRole::PageThumb, "pagethumb", Thumb, nullptr, "thumbnail"),
}};

const TPageFileKind& PageFileRow(TPageFileRole role) {
  for (const TPageFileKind& kind : PageFileTable)
    if (kind.Role == role) return kind;
  throw Exception("The page file table has no row for the role");
}

std::string TPageFile::Setting() const {
  return (Element < 0 ? std::string() : "element " + std::to_string(Element + 1) + " ") + Kind->Name;
}

namespace {

// "page 3", "element 2" and the noun, those that are there.
std::string Words(const std::string& page, int element, const char* noun) {
  std::string text = page;
  if (element >= 0) text += " element " + std::to_string(element + 1);
  if (*noun != '\0') text += std::string(" ") + noun;
  return text;
}

} // namespace

std::string TPageFile::What(int64_t index) const { return Words("page " + std::to_string(index), Element, Kind->Noun); }

std::string TPageFile::PackWhat(int64_t number) const {
  return Words("page " + std::to_string(number), Element, Kind->PackNoun);
}

std::string TPageFile::ViewWhat(int number) const {
  return "page view " + std::string(Kind->ViewNoun) + " " + std::to_string(number + 1) +
         (Element < 0 ? "" : "-" + std::to_string(Element + 1));
}

std::string TPageFile::ViewLost() const {
  return Kind->ViewLost + (Element < 0 ? std::string() : " " + std::to_string(Element + 1));
}

std::string TPageFile::Landing(int64_t index) const {
  return Kind->Landing(*this, index, "page " + std::to_string(index) + " " + Setting());
}

TPageFile FileOf(const TPageFileKind& kind, const TDeclaredObject& holder, int element) {
  TPageFile file;
  file.Kind = &kind;
  file.Holder = &holder;
  file.Element = element;
  file.Name = StringValue(holder, kind.Name);
  if (*kind.Pos != '\0') {
    file.Pos = CardinalValue(holder, kind.Pos);
    file.Size = CardinalValue(holder, kind.Size);
  }
  return file;
}

namespace {

bool IsDerived(const TPageFileKind& kind) { return *kind.Pos == '\0'; }

void AddNamedOrCarried(std::vector<TPageFile>& files, TPageFile file) {
  if (file.Pos != 0 || !IsBlank(file.Name)) files.push_back(std::move(file));
}

} // namespace

bool HoldsPageFile(const TPageFileKind& kind, const TBasicVisualPageElement& element) {
  switch (kind.Holder) {
  case TPageFileHolder::Page:
    return false;
  case TPageFileHolder::FileElement:
    return dynamic_cast<const TBasicVisualPageFileElement*>(&element) != nullptr;
  case TPageFileHolder::Video:
    return dynamic_cast<const TMVid*>(&element) != nullptr;
  }
  return false;
}

std::vector<TPageFile> PageOwnFiles(const TMPage& page, bool downloads, bool before) {
  std::vector<TPageFile> files;
  bool elementsPassed = false;
  for (const TPageFileKind& kind : PageFileTable) {
    if (IsDerived(kind)) continue;
    if (kind.Holder != TPageFileHolder::Page) {
      elementsPassed = true;
      continue;
    }
    if (elementsPassed == before || (kind.OnlyWithDownloads && !downloads)) continue;
    AddNamedOrCarried(files, FileOf(kind, page));
  }
  return files;
}

std::vector<TPageFile> PageViewOwnFiles(const TMPage& page, bool downloads, bool before) {
  std::vector<TPageFile> files;
  for (const TPageFileKind& kind : PageFileTable) {
    if (IsDerived(kind) || kind.Holder != TPageFileHolder::Page || kind.ViewAfterElements == before ||
        (kind.OnlyWithDownloads && !downloads))
      continue;
    AddNamedOrCarried(files, FileOf(kind, page));
  }
  return files;
}

std::vector<TPageFile> ElementFiles(const TBasicVisualPageElement& element, int index) {
  std::vector<TPageFile> files;
  for (const TPageFileKind& kind : PageFileTable)
    if (!IsDerived(kind) && HoldsPageFile(kind, element)) AddNamedOrCarried(files, FileOf(kind, element, index));
  return files;
}

std::vector<TPageFile> PageFiles(const TMPage& page, bool downloads) {
  std::vector<TPageFile> files = PageOwnFiles(page, downloads, true);
  for (int j = 0; j < page.elem->Count(); ++j) {
    std::vector<TPageFile> element = ElementFiles(*page.elem->Items(j), j);
    files.insert(files.end(), std::make_move_iterator(element.begin()), std::make_move_iterator(element.end()));
  }
  std::vector<TPageFile> after = PageOwnFiles(page, downloads, false);
  files.insert(files.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
  return files;
}

TPageFile PageFileOf(const TMPage& page, TPageFileRole role) { return FileOf(PageFileRow(role), page); }

std::optional<TPageFile> CarriedFile(const std::vector<TPageFile>& files, TPageFileRole role, int element) {
  for (const TPageFile& file : files)
    if (file.Kind->Role == role && file.Element == element && file.Pos != 0) return file;
  return std::nullopt;
}


} // namespace ldk
