#include "unpack/BookCheck.h"

#include "container/Layout.h"
#include "container/ResourceTable.h"
#include "pictures/PagePictures.h"
#include "settings/ReadLimits.h"
#include "swf/SwfUtils.h"
#include "swf/uBitsEngine.h"
#include "text/Errors.h"
#include "text/Ini.h"
#include "text/Text.h"
#include "unpack/UnpackLookups.h"
#include "unpack/UnpackSupport.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <cmath>

namespace ldk {

namespace {

// A settings file of a group larger than this is not read for its names.
constexpr uint64_t MaxSettingsFileBytes = TReadLimits::XmlDocumentBytes;

// Every lookup the unpacking makes, made through the unpacking's own
// functions (UnpackLookups.h), each failure one problem with the
// unpacking's message; and what a reader would meet beyond them.
class TChecker {
public:
  explicit TChecker(const TProjectOpener& opener)
      : FOpener(opener), FProject(*opener.Project()), FBook(*opener.Book()) {}
  std::vector<TBookProblem> Problems;

  // The resources in the table's order, the pages in theirs.
  void Run() {
    for (const TResource& resource : ResourceTable) {
      if (resource.Form == TResourceForm::Pages) {
        Pages();
        continue;
      }
      // A book without chapters: the pages say so.
      if (!HasResourceHolder(resource, FBook)) continue;
      const TDeclaredObject& holder = ResourceHolder(resource, FProject, FBook);
      if (resource.Form == TResourceForm::Group)
        Group(resource, holder);
      else
        Blob(resource, holder);
    }
  }

private:
  const TProjectOpener& FOpener;
  const TLdkProject& FProject;
  const TMBook& FBook;

  void Add(std::string setting, int64_t page, std::string file, std::string problem) {
    Problems.push_back({std::move(setting), page, std::move(file), std::move(problem)});
  }

  // A resource held as one blob: the start and engine movies are read as
  // well.
  void Blob(const TResource& resource, const TDeclaredObject& holder) {
    const std::string setting =
        resource.Movie != nullptr ? resource.Movie : *resource.Name != '\0' ? NameLabel(resource) : BlobWhat(resource);
    const std::string name = ResourceName(resource, holder);
    std::string landing;
    try {
      landing = resource.Relative(name);
    } catch (const std::exception&) {
      landing = name;
    }
    if (NamedWithoutBlob(resource, holder)) {
      Add(setting, 0, landing, "named, but not in the book");
      return;
    }
    std::optional<TUnpackFile> file;
    try {
      file = ResourceFile(FOpener, resource, holder, FProject);
    } catch (const std::exception& e) {
      Add(setting, 0, landing, MessageOf(e));
      return;
    }
    if (!file || resource.Movie == nullptr) return;
    try {
      TBlobByteStream stream(FOpener.File(), file->Blob, "blob");
      if (auto problem = MovieProblem(stream, landing)) Add(setting, 0, landing, *problem);
    } catch (const std::exception& e) {
      Add(setting, 0, landing, MessageOf(e));
    }
  }

  // A group: its settings file and every record, named as the unpacking
  // names them from the settings file's text.
  void Group(const TResource& resource, const TDeclaredObject& holder) {
    if (!ResourcePresent(resource, holder, FProject)) return;
    const std::string settingsFile = resource.Relative("");
    try {
      TGroupWalk walk = ResourceGroup(FOpener, resource, holder);
      const TUnpackFile settings = GroupSettingsFile(resource, walk);
      std::string text;
      if (resource.Records == TRecordNames::IniKeys) {
        if (settings.Blob.Length > MaxSettingsFileBytes) {
          Add(BlobWhat(resource), 0, settingsFile,
              "the settings file of " + std::to_string(settings.Blob.Length) + " bytes is too large to check");
          return;
        }
        text = FOpener.File().Read(settings.Blob, settings.What);
      }
      auto value = [&](const std::string& key) { return ReadIniStringFromText(text, "info", key, ""); };
      TGroupRecord record;
      while (walk.Next(record)) {
        const std::optional<TUnpackFile> file = GroupRecordFile(resource, holder, record, value);
        // A name may hold a folder, which the player does not create.
        if (!file) continue;
        if (auto problem = TargetNameProblem(file->Relative)) Add(file->Label, 0, file->Name, *problem);
      }
    } catch (const std::exception& e) {
      Add(BlobWhat(resource), 0, settingsFile, MessageOf(e));
    }
  }

  // Every chapter's pages, numbered through the book. The first chapter's
  // files are looked up as the page step looks them up; a later chapter's
  // only give the page view its own copies, so a failure there costs that
  // file only.
  void Pages() {
    if (FBook.Chapters->Count() == 0 || FBook.Chapters->Items(0)->Pages->Count() == 0)
      Add("Chapters", 0, "", "the first chapter has no pages");
    const bool downloads = FProject.navbtn->download;
    int64_t number = 0;
    for (int c = 0; c < FBook.Chapters->Count(); ++c) {
      const TMPages& pages = *FBook.Chapters->Items(c)->Pages;
      for (int i = 0; i < pages.Count(); ++i) Page(c == 0, i, ++number, *pages.Items(i), downloads);
    }
  }

  void Page(bool firstChapter, int index, int64_t number, const TMPage& page, bool downloads) {
    for (const TPageFile& pageFile : PageFiles(page, downloads)) {
      // A file only the page view reads is a page view copy in every
      // chapter.
      const bool first = firstChapter && !pageFile.Kind->ViewOnly;
      const std::string setting = pageFile.Setting();
      // The first chapter's files land under the book's names, or ours; the
      // page view copies a later chapter's under names of its own.
      const bool named = first && pageFile.Kind->KeepsName;
      const bool ours = first && !pageFile.Kind->KeepsName;
      const std::string file = ours ? pageFile.Landing(index) : pageFile.Name;
      if (pageFile.Pos == 0) {
        try {
          SafeRelativeName(pageFile.Name, setting);
        } catch (const Exception&) {
          // A URL or the like: not a file of the book (the page step decides
          // what to do with it).
          continue;
        }
        if (auto problem = named ? TargetNameProblem(pageFile.Name) : std::nullopt)
          Add(setting, number, file, *problem);
        else
          Add(setting, number, file, "named, but not in the book");
        continue;
      }
      TBlobRange blob;
      try {
        blob = first ? PageFile(FOpener, index, pageFile).Blob
                     : FOpener.SizeBlob(pageFile.Pos, pageFile.Size, "page " + std::to_string(number) + " " + setting);
      } catch (const std::exception& e) {
        const std::string message = MessageOf(e);
        if (!first)
          Add(setting, number, file, "the page view goes without it: " + message);
        else if (pageFile.Kind->LostLine != nullptr)
          Add(setting, number, file, std::string("the ") + pageFile.Kind->Noun + " is left out: " + message);
        else
          Add(setting, number, file, message);
        continue;
      }
      if (auto problem = named ? TargetNameProblem(pageFile.Name) : std::nullopt) {
        Add(setting, number, file, *problem);
        continue;
      }
      if (pageFile.Kind->Role == TPageFileRole::LargePicture) Picture(number, pageFile, blob);
    }
  }

  void Picture(int64_t number, const TPageFile& picture, const TBlobRange& blob) {
    const std::string setting = picture.Setting();
    const std::string& name = picture.Name;
    if (blob.Length > MaxPictureFileBytes) {
      Add(setting, number, name, "the picture file is too large to read, so the page shows as a placeholder");
      return;
    }
    try {
      const std::string bytes = FOpener.File().Read(blob, setting);
      if (auto problem = PagePictureProblem(bytes, name, FBook.pagewidth, FBook.pageheight))
        Add(setting, number, name, *problem);
    } catch (const std::exception& e) {
      Add(setting, number, name, MessageOf(e));
    }
  }
};

} // namespace

std::string TBookProblem::Line() const {
  std::string line = Setting;
  if (Page > 0) line += " of page " + std::to_string(Page);
  if (!File.empty()) line += " \"" + File + "\"";
  return line + ": " + Problem;
}

std::string WarningCount(size_t count) { return std::to_string(count) + (count == 1 ? " warning" : " warnings"); }

std::optional<std::string> TargetNameProblem(const std::string& name) {
  std::string relative;
  try {
    relative = SafeRelativeName(name, "name");
  } catch (const Exception& e) {
    return MessageOf(e);
  }
  for (unsigned char c : relative)
    if (c < 0x20 || c == 0x7f) return std::string("the name holds a control character");
  const size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
  for (std::string known : FilesFolderTree()) {
    if (!known.empty() && known.back() != '/') known += '/';
    if (folder == known) return std::nullopt;
  }
  return "the folder \"" + folder + "\" is not one the player creates, so the file cannot be written there";
}

std::optional<std::string> PagePictureProblem(const std::string& bytes, const std::string& name, int32_t pageWidth,
                                              int32_t pageHeight) {
  int32_t width = 0, height = 0;
  try {
    TPagePicture picture(bytes, name);
    width = picture.Width();
    height = picture.Height();
    picture.Decode(TImageSize{200, 200});
  } catch (const std::exception& e) {
    return "the picture cannot be decoded, so the page shows as a placeholder: " + MessageOf(e);
  }
  if (pageWidth < 1 || pageHeight < 1 || width < 1 || height < 1) return std::nullopt;
  // Within a pixel of the page's proportions, measured in the picture's own
  // pixels along either side.
  const double expectedHeight = double(pageHeight) * width / pageWidth;
  const double expectedWidth = double(pageWidth) * height / pageHeight;
  if (std::abs(height - expectedHeight) <= 1 || std::abs(width - expectedWidth) <= 1) return std::nullopt;
  return "the picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels does not have the proportions of the book's page size " + std::to_string(pageWidth) + " x " +
         std::to_string(pageHeight);
}

std::optional<std::string> MovieProblem(TByteStream& stream, const std::string& name) {
  try {
    const TSwfFrameSize size = ReadSwfSize(stream, name);
    if (size.Width == 0 && size.Height == 0) return std::string("not a SWF movie (its frame size reads 0 x 0)");
  } catch (const std::exception& e) {
    return "the movie cannot be read: " + MessageOf(e);
  }
  return std::nullopt;
}

std::vector<TBookProblem> CheckBook(const TProjectOpener& opener) {
  TChecker checker(opener);
  checker.Run();
  return std::move(checker.Problems);
}

} // namespace ldk
