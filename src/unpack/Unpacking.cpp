// The project-level steps of the unpacking and their order; the page step
// is in PageStep.cpp.
#include "unpack/Unpacking.h"

#include "book/MPageElements.h"
#include "container/ContainerProbe.h"
#include "project/LdkProjects.h"
#include "container/Layout.h"
#include "platform/ZipArchive.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"
#include "text/Ini.h"
#include "text/Text.h"
#include "unpack/UnpackLookups.h"
#include "unpack/UnpackSupport.h"
#include "log/VexaLog.h"
#include "workfolder/uPathGetter.h"

#include <cerrno>
#include <iterator>
#include <fstream>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

TUnpacking::TUnpacking(const TWorkFolder& folder, IUnpackListener* listener) : FFolder(folder), FListener(listener) {}

TUnpacking::~TUnpacking() = default;

const TLdkProject& TUnpacking::Project() const {
  if (FOpener.Project() == nullptr) throw Exception("No book is open");
  return *FOpener.Project();
}

const TMBook& TUnpacking::Book() const {
  if (FOpener.Book() == nullptr) throw Exception("No book is open");
  return *FOpener.Book();
}

void TUnpacking::Open(const std::string& fileName) {
  // A book cut short says so rather than what its last bytes read as; the
  // opener's message is the reason.
  auto opening = [&](const auto& step) {
    // Runs the step and probes the file only when it fails. A Damaged result replaces the error
    // with TNoBookError, which carries the step's own message as its reason; with another result
    // the original exception goes on with its type intact.
    try {
      step();
    } catch (const std::exception& e) {
      const TContainerProbe probe = ProbeContainer(fileName);
      if (probe.Presence == TContainerPresence::Damaged)
        throw TNoBookError(*NoBookMessage(fileName, probe), MessageOf(e));
      throw;
    }
  };
  opening([&] {
    FOpener.OpenFile(fileName);
    FOpener.SplitProj();
  });
  // The caption sits between the two guarded steps: SplitProj has to have read the project that
  // holds exetitle, and an exception out of the listener is not mistaken for a damaged book.
  if (FListener != nullptr) FListener->Caption(FOpener.Project()->exetitle);
  opening([&] { FOpener.SplitMagProj(); });
}

void TUnpacking::MakePageViewFolders(const std::vector<std::string>& below) {
  // The folder is made only after every file of the container: no name
  // from the book can land there.
  std::vector<std::string> folders = {"pageview"};
  // mkdir makes one level at a time, so "pageview" leads the list and a caller that nests folders
  // has to name the outer one first.
  for (const std::string& name : below) folders.push_back("pageview/" + name);
  for (const std::string& relative : folders) {
    const std::string folder = FFolder.GetFilesRootPath(true) + relative;
    // Checked just before its mkdir, when the folders ahead of it in the list already exist.
    // EEXIST is accepted, so a later call with the same names passes.
    CheckedTarget(FFolder, folder, relative, relative == "pageview" ? "book description" : "page view folder");
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      throw Exception("Cannot create \"" + folder + "\": " + std::strerror(errno));
  }
}

std::string TUnpacking::ContentsFile() const {
  const TLdkToc& toc = *Project().toc;
  if (IsBlank(toc.filename) || toc.pos_ == 0 || toc.size_ == 0) return "";
  std::string name;
  try {
    name = layout::Toc(toc.filename);
  } catch (const std::exception&) {
    return "";
  }
  // The file as SplitToc wrote it; a book without one shows no contents of its own.
  std::ifstream in(FFolder.GetFilesRootPath(true) + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TUnpacking::WriteBookDescription() {
  MakePageViewFolders({});
  const std::string target = FixedTarget(FFolder, BookDescriptionFile);
  WriteDescriptionFile(Project(), Book(), FLandings, target);
  int pages = 0;
  // Pages are counted across all chapters: chapters of 3 and 5 pages give ContentsOf the total 8.
  for (int c = 0; c < Book().Chapters->Count(); ++c) pages += Book().Chapters->Items(c)->Pages->Count();
  AddContents(target, ContentsOf(ContentsFile(), pages));
}

bool TUnpacking::WithoutFile(const TBasicVisualPageElement& element, int index) const {
  const TPageFile file = FileOf(PageFileRow(TPageFileRole::ElementFile), element, index);
  // A zero position alone is not enough: an element whose name is found in FBookFiles still has a
  // file. Before Split has built FBookFiles, the position alone decides.
  return file.Pos == 0 && (FBookFiles == nullptr || FBookFiles->Find(file.Name).empty());
}

void TUnpacking::CopyBlob(const TBlobRange& blob, const std::string& target, const std::string& what) {
  FOpener.File().CopyToFile(blob, target, what);
}

const TLandings& TUnpacking::Split() {
  try {
    // Tested inside the try, so that this failure reaches the log as well.
    if (FOpener.Project() == nullptr || FOpener.Book() == nullptr) throw Exception("No book is open");
    FOpener.File();
    // Emptied for a repeated Split. The caller gets a reference to this member, so a later Split
    // changes what an earlier result shows.
    FLandings = {};
    FBookFiles = std::make_unique<TBookFiles>(Book());
    // An exception ends the loop: the remaining rows are not run and Done is not reported.
    for (const TResource& resource : ResourceTable) {
      SplitResource(resource);
      if (resource.Logged) FFolder.Log(std::string("Finish ") + resource.Step);
      if (resource.Progress != 0 && FListener != nullptr) FListener->Progress(resource.Progress, 100);
    }
    SplitPageViewPages();
    WriteBookDescription();
    if (FListener != nullptr) FListener->Done();
  } catch (const std::exception& e) {
    Rethrow(FFolder, "[ProSaver.Split]: Error:", e);
  }
  return FLandings;
}

// Called from Split, a failure in a resource with a Scope is logged twice with the same message,
// first under that scope and then under Split's. Without a Scope it goes straight to the caller.
void TUnpacking::SplitResource(const TResource& resource) {
  if (resource.Scope == nullptr) {
    SplitResourceFile(resource);
    return;
  }
  try {
    SplitResourceFile(resource);
  } catch (const std::exception& e) {
    Rethrow(FFolder, resource.Scope, e);
  }
}

void TUnpacking::SplitResourceFile(const TResource& resource) {
  if (resource.Form == TResourceForm::Pages) {
    SplitPages();
    return;
  }
  const TDeclaredObject& holder = ResourceHolder(resource, Project(), Book());
  if (!ResourcePresent(resource, holder, Project())) {
    // A file the book names but does not carry is not worth the book.
    if (NamedWithoutBlob(resource, holder)) FFolder.Log(MissingBlobLine(resource, holder));
    return;
  }
  if (resource.Form == TResourceForm::Group) {
    SplitGroup(resource, holder);
    return;
  }
  // The dereference holds because ResourceFile tests ResourcePresent with the same arguments that
  // passed above.
  const TUnpackFile file = *ResourceFile(FOpener, resource, holder, Project());
  const std::string target = UnpackTarget(FFolder, file);
  CopyBlob(file.Blob, target, file.What);
  if (resource.ExtractTo != nullptr) {
    // A damaged pack costs its own files only; the unpacking goes on.
    ExtractAll(target, FFolder.GetFilesRootPath(true) + resource.ExtractTo());
    ::unlink(target.c_str());
  }
}

// The settings file is written before the walk starts, since the value lambda reads names back
// from it. A key it lacks yields "", which GroupRecordFile drops as blank when the names come from
// ini keys.
void TUnpacking::SplitGroup(const TResource& resource, const TDeclaredObject& holder) {
  TGroupWalk walk = ResourceGroup(FOpener, resource, holder);
  const TUnpackFile settings = GroupSettingsFile(resource, walk);
  const std::string settingsFile = FixedTarget(FFolder, settings.Relative);
  CopyBlob(settings.Blob, settingsFile, settings.What);
  // The records are named by the settings file just written.
  auto value = [&](const std::string& key) { return ReadIniString(settingsFile, "info", key, ""); };
  TGroupRecord record;
  while (walk.Next(record)) {
    const std::optional<TUnpackFile> file = GroupRecordFile(resource, holder, record, value);
    if (file) CopyBlob(file->Blob, UnpackTarget(FFolder, *file), file->What);
  }
}

} // namespace ldk
