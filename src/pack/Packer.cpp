#include "pack/Packer.h"

#include "book/MProjects.h"
#include "container/ContainerWriter.h"
#include "container/PageFileTable.h"
#include "container/ProSaver.h"
#include "container/ResourceTable.h"
#include "swf/uBitsEngine.h"
#include "pack/SourceModel.h"
#include "pack/XmlEditing.h"
#include "platform/TempFile.h"
#include "platform/ZipWriter.h"
#include "project/LdkProjects.h"
#include "text/Errors.h"
#include "text/Ini.h"
#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace ldk {

namespace {

class TPacker {
public:
  TPacker(const IPackSource& source, pugi::xml_document& project, pugi::xml_document& book, TContainerWriter& out,
          std::string scratch)
      : FSource(source), FProjectDocument(project), FBookDocument(book), FOut(out), FScratch(std::move(scratch)) {}

  // What a reader would meet, in packing order.
  std::vector<TBookProblem> Problems;

  void Run() {
    ZeroPairs(FProjectDocument.document_element());
    ZeroPairs(FBookDocument.document_element());
    FProject.Load(FProjectDocument, "project XML");
    FBook.Load(FBookDocument, "book XML");
    for (const TResource& resource : ResourceTable) {
      if (!(resource.Holder == TResourceHolder::Project ? FProject.Loaded() : FBook.Loaded())) continue;
      PackResource(resource);
    }
    // What a document that does not load names is not known.
    if (FProject.Loaded() && FBook.Loaded()) WarnUnnamed();
  }

private:
  const IPackSource& FSource;
  pugi::xml_document& FProjectDocument;
  pugi::xml_document& FBookDocument;
  TContainerWriter& FOut;
  const std::string FScratch;
  TLdkProject FProjectModel{nullptr};
  TMBook FBookModel{nullptr};
  TSourceModel FProject{FProjectModel};
  TSourceModel FBook{FBookModel};
  // The source's files packed, and its folders packed whole (the language
  // pack), lexically normal.
  std::set<std::string> FPacked;
  std::vector<std::string> FPackedFolders;

  static std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().generic_string();
  }
  const std::string& Packed(const std::string& path) {
    FPacked.insert(Normal(path));
    return path;
  }

  // A file of the source that nothing named goes nowhere: the author hears
  // of it, so that a source copied from another book (its logo, its sound)
  // does not carry its files along unseen.
  void WarnUnnamed() {
    for (const IPackSource::TFile& file : FSource.Files()) {
      const std::string path = Normal(file.Path);
      if (FPacked.contains(path) ||
          std::any_of(FPackedFolders.begin(), FPackedFolders.end(),
                      [&](const std::string& folder) { return path.starts_with(folder); }))
        continue;
      Warn("source folder", 0, "files/" + file.Relative, "no setting of the book names it, so the book goes without it");
    }
  }

  void Warn(const std::string& setting, int64_t page, const std::string& file, const std::string& problem) {
    Problems.push_back({setting, page, file, problem});
  }
  void WarnMissing(const std::string& setting, int64_t page, const std::string& file) {
    Warn(setting, page, file, "missing from the source folder, so the book goes without it");
  }
  // A movie the start or the engine loads: a SWF whose frame size reads.
  void CheckMovie(const std::string& setting, const std::string& file, const std::string& relative) {
    try {
      TFileByteStream stream(file);
      if (auto problem = MovieProblem(stream, relative)) Warn(setting, 0, relative, *problem);
    } catch (const std::exception& e) {
      Warn(setting, 0, relative, MessageOf(e));
    }
  }

  // The source's file for a name the book gives relative to files/, which
  // must not leave the source.
  std::optional<std::string> NamedFile(const std::string& name, const std::string& what) const {
    return FSource.File(SafeRelativeName(name, what));
  }

  // The pair named pos and size of object, which a book object holds as
  // attributes and a project object as elements.
  void SetPair(const TResource& resource, const TDeclaredObject& holder, TPairValues pair) {
    if (resource.Holder != TResourceHolder::Project) {
      SetBookPair(holder, resource.Pos, resource.Size, pair);
      return;
    }
    pugi::xml_node element = FProject.ElementOf(holder);
    // An object the document does not name gets an element of its own.
    if (!element) element = FProjectDocument.document_element().append_child(resource.Object);
    SetProjectSetting(element, resource.Pos, std::to_string(pair.Pos));
    SetProjectSetting(element, resource.Size, std::to_string(pair.Size));
  }

  // The setting that names resource's file.
  void SetName(const TResource& resource, const TDeclaredObject& holder, const std::string& value) {
    if (resource.Holder != TResourceHolder::Project) {
      SetBookSetting(FBook.ElementOf(holder), resource.Name, value);
      return;
    }
    if (pugi::xml_node element = FProject.ElementOf(holder)) SetProjectSetting(element, resource.Name, value);
  }

  void SetBookPair(const TDeclaredObject& object, const std::string& posName, const std::string& sizeName,
                   TPairValues pair) {
    const pugi::xml_node element = FBook.ElementOf(object);
    SetBookSetting(element, posName, std::to_string(pair.Pos));
    SetBookSetting(element, sizeName, std::to_string(pair.Size));
  }

  uint64_t MaxPosOf(const TResource& resource) const { return resource.SignedPos ? MaxSignedPos : MaxPos; }

  void PackResource(const TResource& resource) {
    if (resource.Form == TResourceForm::Pages) {
      PackPages();
      return;
    }
    if (!HasResourceHolder(resource, FBookModel)) return;
    const TDeclaredObject& holder = ResourceHolder(resource, FProjectModel, FBookModel);
    if (resource.Form == TResourceForm::Group) {
      PackGroup(resource, holder);
      return;
    }
    if (resource.ExtractTo != nullptr) {
      const std::optional<std::string> folder = FSource.Folder(resource.ExtractTo());
      if (!folder) return;
      FPackedFolders.push_back(Normal(*folder + "/"));
      TTempFile zip(FScratch + "leafdeck-langs-");
      if (ZipFolder(*folder, zip.Path(), "the language pack"))
        SetPair(resource, holder, FOut.AddFileBlob(zip.Path(), MaxPosOf(resource), PackBlobWhat(resource)));
      return;
    }
    const bool named = *resource.Name != '\0';
    const std::string name = ResourceName(resource, holder);
    if (named && IsBlank(name)) return;
    const std::string relative = resource.Relative(name);
    const std::optional<std::string> file = FSource.File(relative);
    if (!file) {
      // A file of a fixed name is packed when it is there.
      if (named) WarnMissing(NameLabel(resource), 0, relative);
      // A player that tests this name alone would look for the blob of a
      // pair of 0 and refuse the book: the name goes too.
      if (named && resource.Presence == TResourcePresence::NameAndPos) SetName(resource, holder, "");
      return;
    }
    if (resource.Movie != nullptr) CheckMovie(resource.Movie, *file, relative);
    SetPair(resource, holder, FOut.AddFileBlob(Packed(*file), MaxPosOf(resource), PackBlobWhat(resource)));
  }

  // The group's info.ini and the files its records name.
  void PackGroup(const TResource& resource, const TDeclaredObject& holder) {
    const std::optional<std::string> settings = FSource.File(resource.Relative(""));
    if (!settings) return;
    std::vector<std::pair<uint32_t, std::string>> records;
    for (uint32_t type = 0; type < resource.Keys.size(); ++type) {
      const std::string key = resource.Keys[type];
      const std::string name = resource.Records == TRecordNames::IniKeys
                                   ? ReadIniString(*settings, "info", key, "")
                                   : RecordName(resource, holder, key);
      if (IsBlank(name)) continue;
      const std::string label = RecordLabel(resource, key);
      const std::string relative = resource.RecordRelative(name, label);
      if (const std::optional<std::string> file = FSource.File(relative))
        records.emplace_back(type, Packed(*file));
      else
        WarnMissing(label, 0, relative);
    }
    SetPair(resource, holder, FOut.AddGroupBlob(Packed(*settings), records, MaxPosOf(resource), PackBlobWhat(resource)));
  }

  // Every chapter's files: the first chapter's for the book's own movie,
  // the later chapters' for the page view, which shows every chapter.
  void PackPages() {
    const TMBook& book = FBookModel;
    if (book.Chapters->Count() == 0 || book.Chapters->Items(0)->Pages->Count() == 0)
      Warn("Chapters", 0, "", "the first chapter has no pages");
    int64_t number = 0;
    for (int c = 0; c < book.Chapters->Count(); ++c) {
      const TMPages& pages = *book.Chapters->Items(c)->Pages;
      for (int i = 0; i < pages.Count(); ++i) PackPage(*pages.Items(i), c == 0, i, ++number);
    }
  }

  // A file of the page at index of its chapter, number through the book
  // (from 1), as the book names it: the first chapter's where the player
  // unpacks it (a name of the book's must be one the player can write; the
  // page view copies a later chapter's under names of its own), else under
  // its relative name. Returns the source file when it was packed.
  std::optional<std::string> PackPageFile(const TPageFile& pageFile, bool first, int index, int64_t number) {
    if (IsBlank(pageFile.Name)) return std::nullopt;
    const std::string setting = pageFile.Setting();
    // A file only the page view reads is found by its name in every chapter.
    const bool ours = first && !pageFile.Kind->KeepsName && !pageFile.Kind->ViewOnly;
    const std::string landing = ours ? pageFile.Landing(index) : "";
    std::optional<std::string> file = ours ? FSource.File(landing) : std::nullopt;
    if (!file) file = NamedFile(pageFile.Name, "page " + std::to_string(number) + " " + setting);
    if (first && pageFile.Kind->KeepsName)
      if (auto problem = TargetNameProblem(pageFile.Name)) Warn(setting, number, pageFile.Name, *problem);
    if (!file) {
      WarnMissing(setting, number, ours ? landing : pageFile.Name);
      return std::nullopt;
    }
    SetBookPair(*pageFile.Holder, pageFile.Kind->Pos, pageFile.Kind->Size,
                FOut.AddFileBlob(Packed(*file), MaxPos, pageFile.PackWhat(number)));
    return file;
  }

  // Every file of the page, in the page step's order; the large picture is
  // read as the player will decode it.
  void PackPage(const TMPage& page, bool first, int index, int64_t number) {
    for (const TPageFile& pageFile : PageFiles(page, true)) {
      const std::optional<std::string> file = PackPageFile(pageFile, first, index, number);
      if (file && pageFile.Kind->Role == TPageFileRole::LargePicture) CheckPicture(pageFile, *file, number);
    }
  }

  void CheckPicture(const TPageFile& picture, const std::string& file, int64_t number) {
    try {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto problem = PagePictureProblem(bytes, picture.Name, FBookModel.pagewidth, FBookModel.pageheight))
        Warn(picture.Setting(), number, picture.Name, *problem);
    } catch (const std::exception& e) {
      Warn(picture.Setting(), number, picture.Name, MessageOf(e));
    }
  }
};

} // namespace

std::vector<TBookProblem> PackResources(const IPackSource& source, pugi::xml_document& project,
                                        pugi::xml_document& book, TContainerWriter& out,
                                        const std::string& scratch) {
  TPacker packer(source, project, book, out, scratch);
  packer.Run();
  return std::move(packer.Problems);
}

} // namespace ldk
