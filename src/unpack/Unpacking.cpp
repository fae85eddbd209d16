// The project-level steps of the unpacking and their order; the page step
// is in PageStep.cpp.
#include "unpack/Unpacking.h"

#include "container/Layout.h"
#include "platform/ZipArchive.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"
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

// The listener may be null; the calls on it test for that first.
TUnpacking::TUnpacking(IUnpackListener* listener) : FListener(listener) {}

TUnpacking::~TUnpacking() = default;

// Throws instead of handing out a null reference, so the steps can use the result without a test
// of their own.
TLdkProject& TUnpacking::Project() const {
  if (FOpener.Project() == nullptr) throw Exception("No book is open");
  return *FOpener.Project();
}

TMBook& TUnpacking::Book() const {
  if (FOpener.Book() == nullptr) throw Exception("No book is open");
  return *FOpener.Book();
}

// The caption needs the project that SplitProj reads, and it goes out before SplitMagProj, so the
// listener has it even when that last call throws.
void TUnpacking::Open(const std::string& fileName) {
  FOpener.OpenFile(fileName);
  FOpener.SplitProj();
  if (FListener != nullptr) FListener->Caption(FOpener.Project()->exetitle);
  FOpener.SplitMagProj();
}

void TUnpacking::WriteBookDescription(const std::string& description) {
  // Its folder is made only now, after every file of the container: no
  // name from the book can land there.
  const std::string folder = FilesRoot() + "pageview";
  // The check comes before mkdir because mkdir reports EEXIST for a symbolic link too, and EEXIST
  // is accepted below as a folder that is already there.
  CheckedTarget(folder, "pageview", "book description");
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    throw Exception("Cannot create \"" + folder + "\": " + std::strerror(errno));
  WriteBlobFile(FixedTarget(BookDescriptionFile), description);
}

// Does no check of its own: target must already have come through CheckedTarget or FixedTarget.
void TUnpacking::CopyBlob(const TBlobRange& blob, const std::string& target, const std::string& what) {
  FOpener.File().CopyToFile(blob, target, what);
}

// Runs the steps in a fixed order and stops at the first one that throws, so Done is reached only
// when all of them have returned. Files written before the failure stay where they are.
void TUnpacking::Split() {
  try {
    if (FOpener.Project() == nullptr || FOpener.Book() == nullptr) throw Exception("No book is open");
    FOpener.File();
    // Described before the steps write their paths into the models.
    const std::string description = DescribeBook(Project(), Book());
    SplitProjBg();
    LogMessage("Finish SplitProjBg");
    SplitProjNavBtn();
    LogMessage("Finish SplitProjNavBtn");
    SplitProjNavBarBg();
    LogMessage("Finish SplitProjNavBarBg");
    SplitPreloader();
    LogMessage("Finish SplitPreloader");
    SplitLogo();
    LogMessage("Finish SplitLogo");
    SplitSearchFile();
    LogMessage("Finish SplitSearchFile");
    SplitToc();
    LogMessage("Finish SplitToc");
    SplitBgSound();
    if (FListener != nullptr) FListener->Progress(5, 100);
    SplitDownloadFiles();
    LogMessage("Finish SplitDownloadFiles");
    if (FListener != nullptr) FListener->Progress(10, 100);
    // Must come before SplitPages: measuring a page's first element looks in the work folder for
    // names that no page writes, and the language pack's files count there.
    SplitLanguageXMLs();
    LogMessage("Finish SplitLanguageXMLs");
    // Carries progress on from the 10 reported above: with 4 pages the reports are 32, 55, 77 and
    // 100.
    SplitPages();
    LogMessage("Finish SplitPages");
    SplitEngineFiles();
    WriteBookDescription(description);
    if (FListener != nullptr) FListener->Done();
  } catch (const std::exception& e) {
    // Errors from SplitDownloadFiles and SplitPages were already logged under their own scope, so
    // the same message appears in the log a second time under this one.
    Rethrow("[ProSaver.Split]: Error:", e);
  }
}

void TUnpacking::SplitProjBg() {
  TLdkBackground& bg = *Project().background;
  // pos_ is signed here.
  if (IsBlank(bg.filename) || bg.pos_ <= 0 || bg.size_ == 0) return;
  const TBlobRange blob = FOpener.LengthFieldBlob(bg.pos_, bg.size_, "background");
  const std::string relative = layout::Background(bg.filename);
  const std::string target = FixedTarget(relative);
  CopyBlob(blob, target, "background");
  // Replaced only after the copy has succeeded, and after layout::Background has used the book's
  // own name. From here on the model holds an absolute path.
  bg.filename = target;
}

void TUnpacking::SplitProjNavBtn() {
  const TLdkButtons& navbtn = *Project().navbtn;
  if (navbtn.pos_ == 0 || navbtn.size_ == 0) return;
  TGroupWalk walk = FOpener.GroupBlob(navbtn.pos_, navbtn.size_, "navbtn");
  // This copy must be on disk before the first record is handled: SplitNavBtnFile looks up the
  // records' file names in it. A group whose cursor already stands at its start leaves just this
  // file.
  const std::string iniFile = FixedTarget(layout::NavBtnInfo());
  CopyBlob(walk.Settings(), iniFile, "navbtn info.ini");
  while (walk.Cursor() > walk.Start()) SplitNavBtnFile(walk, iniFile);
}

// Goes from the record's type to an info.ini key, from the key to the file name stored under it,
// and from there to the target. Next has already taken the record when a later test returns, so an
// unknown type or a blank name costs that record alone and the caller's loop goes on.
void TUnpacking::SplitNavBtnFile(TGroupWalk& walk, const std::string& iniFile) {
  TGroupRecord record;
  if (!walk.Next(record)) return;
  const std::string key = NavBtnKeyName(record.Type);
  if (key.empty()) return;
  const std::string name = ReadIniString(iniFile, "info", key, "");
  // A record without a name is dropped.
  if (IsBlank(name)) return;
  const std::string what = "navbtn info.ini key " + key;
  const std::string relative = layout::NavBtnFile(name, what);
  CopyBlob(record.Data, CheckedTarget(FilesRoot() + relative, name, what), what);
}

// The info.ini is written out but not read back here: unlike the navbtn records, these take their
// file names from the project's navbar settings.
void TUnpacking::SplitProjNavBarBg() {
  const TLdkNavBar& navbar = *Project().navbar;
  if (navbar.pos_ == 0 || navbar.size_ == 0) return;
  TGroupWalk walk = FOpener.GroupBlob(navbar.pos_, navbar.size_, "navbar");
  CopyBlob(walk.Settings(), FixedTarget(layout::NavBarInfo()), "navbar info.ini");
  while (walk.Cursor() > walk.Start()) SplitNavBarFile(walk);
}

void TUnpacking::SplitNavBarFile(TGroupWalk& walk) {
  TGroupRecord record;
  if (!walk.Next(record)) return;
  const TLdkNavBar& navbar = *Project().navbar;
  // Guards the NavBarKeys index below. An unknown type ends the whole unpacking here, while an
  // unknown navbtn type is passed over. Type 0 takes topfile; any other type that passes takes
  // bottomfile.
  if (record.Type >= NavBarKeys.size())
    throw Exception("Invalid container: navbar record of type " + std::to_string(record.Type) + " at offset " +
                    std::to_string(record.Data.Offset) + " has no file name");
  const std::string& name = record.Type == 0 ? navbar.topfile : navbar.bottomfile;
  const std::string what = std::string("navbar ") + NavBarKeys[record.Type];
  const std::string relative = layout::NavBarFile(name, what);
  CopyBlob(record.Data, CheckedTarget(FilesRoot() + relative, name, what), what);
}

void TUnpacking::SplitPreloader() {
  const TLdkPreloader& preloader = *Project().preloader;
  // The filename only tells whether there is a preloader; the target is the same fixed name
  // whatever the book calls it.
  if (IsBlank(preloader.filename) || preloader.pos_ == 0 || preloader.size_ == 0) return;
  CopyBlob(FOpener.SizeBlob(preloader.pos_, preloader.size_, "preloader"), FixedTarget(layout::Preloader()),
           "preloader");
}

void TUnpacking::SplitLogo() {
  const TLdkLogo& logo = *Project().logo;
  if (IsBlank(logo.filename) || logo.pos_ == 0 || logo.size_ == 0) return;
  const std::string relative = layout::Logo(logo.filename);
  CopyBlob(FOpener.SizeBlob(logo.pos_, logo.size_, "logo"), FixedTarget(relative), "logo");
}

void TUnpacking::SplitSearchFile() {
  TMBook& book = Book();
  if (IsBlank(book.searchindex) || book.pos_search_ == 0 || book.size_search_ == 0) return;
  // The file name part, after the last "/", "\" or ":".
  const std::string relative = layout::SearchIndex(book.searchindex);
  // The path comes from the layout, while the message of a refused target shows the file name part
  // of the book's setting.
  const std::string target = CheckedTarget(FilesRoot() + relative, ExtractFileName(book.searchindex), "searchindex");
  CopyBlob(FOpener.SizeBlob(book.pos_search_, book.size_search_, "search index"), target, "search index");
}

void TUnpacking::SplitToc() {
  const TLdkToc& toc = *Project().toc;
  if (IsBlank(toc.filename) || toc.pos_ == 0 || toc.size_ == 0) return;
  const std::string relative = layout::Toc(toc.filename);
  const std::string target = CheckedTarget(FilesRoot() + relative, ExtractFileName(toc.filename), "toc filename");
  CopyBlob(FOpener.SizeBlob(toc.pos_, toc.size_, "toc"), target, "toc");
}

void TUnpacking::SplitBgSound() {
  // The first chapter must exist; its list raises an index error otherwise.
  const TMChapter& chapter = *Book().Chapters->Items(0);
  // Only the name is tested: a named sound without a blob fails the read.
  if (IsBlank(chapter.bgsound)) return;
  CopyBlob(FOpener.LengthFieldBlob(chapter.pos_, chapter.size_, "bgsound"), FixedTarget(layout::BackgroundSound()),
           "bgsound");
}

// Needs both the download button and a blob position. A failure here ends the unpacking, in
// contrast to a page's download, where SplitPage logs the failure and goes on.
void TUnpacking::SplitDownloadFiles() {
  try {
    TMBook& book = Book();
    if (!Project().navbtn->download || book.pos_download_ == 0) return;
    const std::string relative = layout::BookDownload(book.download);
    const std::string target = CheckedTarget(FilesRoot() + relative, ExtractFileName(book.download), "download");
    CopyBlob(FOpener.SizeBlob(book.pos_download_, book.size_download_, "book download"), target, "book download");
  } catch (const std::exception& e) {
    Rethrow("[ProSaver.SplitDownloadFiles]: Error:", e);
  }
}

void TUnpacking::SplitLanguageXMLs() {
  TMBook& book = Book();
  if (book.pos_langs_ == 0 || book.size_langs_ == 0) return;
  const std::string folder = FilesRoot() + layout::LanguagesFolder();
  // The pack is first copied out as a file because ExtractAll works from a path; once extracted,
  // the archive is deleted so that only its contents remain.
  const std::string archive = FixedTarget(layout::LanguagePack());
  FOpener.File().CopyToFile(FOpener.LengthFieldBlob(book.pos_langs_, book.size_langs_, "language pack"), archive,
                            "language pack");
  // A damaged pack costs its own files only; the unpacking goes on.
  ExtractAll(archive, folder);
  ::unlink(archive.c_str());
}

void TUnpacking::SplitEngineFiles() {
  const TLdkProject& p = Project();
  // Matched to layout::EngineFiles by index: pair i is written under the name of entry i. The
  // assertion below compares only the counts, so a change of order in one list must be made in the
  // other too, or blobs land under each other's names.
  const uint32_t pairs[][2] = {
      {p.pos_bookinfo_, p.size_bookinfo_}, {p.pos_mag_, p.size_mag_}, {p.pos_toolbar_, p.size_toolbar_},
      {p.pos_input_, p.size_input_},       {p.pos_vs_, p.size_vs_},   {p.pos_thumbswf_, p.size_thumbswf_},
  };
  static_assert(std::size(pairs) == layout::EngineFiles.size());
  for (size_t i = 0; i < layout::EngineFiles.size(); ++i) {
    // A zero position or size means the book brings no such file; the entries after it are still
    // handled.
    if (pairs[i][0] == 0 || pairs[i][1] == 0) continue;
    const std::string relative = layout::EngineFiles[i].Relative;
    const std::string what = ExtractFileName(relative);
    CopyBlob(FOpener.SizeBlob(pairs[i][0], pairs[i][1], what), FixedTarget(relative), what);
  }
}

} // namespace ldk
