// The project-level steps of the unpacking and their order; the page step
// is in PageStep.cpp.
#include "unpack/Unpacking.h"

#include "book/MPageElements.h"
#include "platform/ZipArchive.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"
#include "unpack/DeflatedText.h"
#include "text/Ini.h"
#include "text/Text.h"
#include "unpack/UnpackSupport.h"
#include "workfolder/VexaLog.h"
#include "workfolder/uPathGetter.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

TUnpacking::TUnpacking(IUnpackListener* listener) : FListener(listener) {}

TUnpacking::~TUnpacking() = default;

TLdkProject& TUnpacking::Project() const {
  if (FOpener.Project() == nullptr) throw Exception("No book is open");
  return *FOpener.Project();
}

TMBook& TUnpacking::Book() const {
  if (FOpener.Book() == nullptr) throw Exception("No book is open");
  return *FOpener.Book();
}

void TUnpacking::Open(const std::string& fileName) {
  FOpener.OpenFile(fileName);
  FOpener.SplitProj();
  if (FListener != nullptr) FListener->Caption(FOpener.Project()->exetitle);
  FOpener.SplitMagProj();
}

void TUnpacking::MakePageViewFolders(const std::vector<std::string>& below) {
  // The folder is made only after every file of the container: no name
  // from the book can land there.
  std::vector<std::string> folders = {"pageview"};
  for (const std::string& name : below) folders.push_back("pageview/" + name);
  for (const std::string& relative : folders) {
    const std::string folder = FilesRoot() + relative;
    CheckedTarget(folder, relative, relative == "pageview" ? "book description" : "page view folder");
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      throw Exception("Cannot create \"" + folder + "\": " + std::strerror(errno));
  }
}

void TUnpacking::WriteBookDescription(TDeflatedText& description) {
  MakePageViewFolders({});
  WriteDescriptionFile(description, FPlaceholderPages, FPageViewGaps, FixedTarget(BookDescriptionFile));
}

bool TUnpacking::WithoutFile(const TBasicVisualPageFileElement& element) const {
  return element.pos_ == 0 && (FBookFiles == nullptr || FBookFiles->Find(element.src).empty());
}

void TUnpacking::CopyBlob(const TBlobRange& blob, const std::string& target, const std::string& what) {
  FOpener.File().CopyToFile(blob, target, what);
}

void TUnpacking::Split() {
  try {
    if (FOpener.Project() == nullptr || FOpener.Book() == nullptr) throw Exception("No book is open");
    FOpener.File();
    // Described before the steps write their paths into the models; held
    // deflated until it is written.
    TDeflatedText description;
    DescribeBook(Project(), Book(), description);
    FPageViewGaps = {};
    FBookFiles = std::make_unique<TBookFiles>(Book());
    for (const TResource& resource : ResourceTable) {
      SplitResource(resource);
      if (resource.Logged) LogMessage(std::string("Finish ") + resource.Step);
      if (resource.Progress != 0 && FListener != nullptr) FListener->Progress(resource.Progress, 100);
    }
    SplitPageViewPages();
    WriteBookDescription(description);
    if (FListener != nullptr) FListener->Done();
  } catch (const std::exception& e) {
    Rethrow("[ProSaver.Split]: Error:", e);
  }
}

void TUnpacking::SplitResource(const TResource& resource) {
  if (resource.Scope == nullptr) {
    SplitResourceFile(resource);
    return;
  }
  try {
    SplitResourceFile(resource);
  } catch (const std::exception& e) {
    Rethrow(resource.Scope, e);
  }
}

void TUnpacking::SplitResourceFile(const TResource& resource) {
  if (resource.Form == TResourceForm::Pages) {
    SplitPages();
    return;
  }
  TDeclaredObject& holder = ResourceHolder(resource, Project(), Book());
  if (!ResourcePresent(resource, holder, Project())) return;
  const TResourcePair pair = ResourcePair(resource, holder);
  if (resource.Form == TResourceForm::Group) {
    SplitGroup(resource, holder, pair);
    return;
  }
  const std::string name = ResourceName(resource, holder);
  const std::string relative = resource.Relative(name);
  // A name from the book is checked as the book gives it, its file name part.
  const std::string target = resource.KeepsName
                                 ? CheckedTarget(FilesRoot() + relative, ExtractFileName(name), NameLabel(resource))
                                 : FixedTarget(relative);
  const std::string what = BlobWhat(resource);
  const TBlobRange blob = resource.Form == TResourceForm::LengthField
                              ? FOpener.LengthFieldBlob(pair.Pos, pair.Size, what)
                              : FOpener.SizeBlob(pair.Pos, pair.Size, what);
  CopyBlob(blob, target, what);
  if (resource.RecordsPath) SetResourceName(resource, holder, target);
  if (resource.ExtractTo != nullptr) {
    // A damaged pack costs its own files only; the unpacking goes on.
    ExtractAll(target, FilesRoot() + resource.ExtractTo());
    ::unlink(target.c_str());
  }
}

void TUnpacking::SplitGroup(const TResource& resource, const TDeclaredObject& holder, TResourcePair pair) {
  TGroupWalk walk = FOpener.GroupBlob(pair.Pos, pair.Size, BlobWhat(resource));
  const std::string settingsFile = FixedTarget(resource.Relative(""));
  CopyBlob(walk.Settings(), settingsFile, std::string(resource.Object) + " info.ini");
  while (walk.Cursor() > walk.Start()) SplitGroupRecord(resource, holder, walk, settingsFile);
}

void TUnpacking::SplitGroupRecord(const TResource& resource, const TDeclaredObject& holder, TGroupWalk& walk,
                                  const std::string& settingsFile) {
  TGroupRecord record;
  if (!walk.Next(record)) return;
  std::string key, name;
  if (resource.Records == TRecordNames::IniKeys) {
    // A record of no known type, or without a name, is dropped.
    if (record.Type >= resource.Keys.size()) return;
    key = resource.Keys[record.Type];
    name = ReadIniString(settingsFile, "info", key, "");
    if (IsBlank(name)) return;
  } else {
    if (record.Type >= resource.Keys.size())
      throw Exception("Invalid container: " + std::string(resource.Object) + " record of type " +
                      std::to_string(record.Type) + " at offset " + std::to_string(record.Data.Offset) +
                      " has no file name");
    key = resource.Keys[record.Type];
    name = RecordName(resource, holder, key);
  }
  const std::string what = RecordLabel(resource, key);
  const std::string relative = resource.RecordRelative(name, what);
  CopyBlob(record.Data, CheckedTarget(FilesRoot() + relative, name, what), what);
}

} // namespace ldk
