// Unpacking: every resource of the container into the work folder under its
// fixed name, the page pictures derived from each page's large picture, and
// the progress and done messages to the window.
#include "container/ProSaver.h"

#include "app/uMsg.h"
#include "media/GDIUtils.h"
#include "media/SwfUtils.h"
#include "platform/Errors.h"
#include "platform/ZipArchive.h"
#include "workfolder/VexaLog.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace ldk {

namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& what, const std::string& reason) {
  throw Exception("Invalid file name \"" + name + "\" (" + what + "): " + reason);
}

// path, which lies below the work root, after checking that no part of it
// below the root is a symbolic link: a link there (whoever put it there)
// would take the write out of the work folder. The final part is opened
// without following links as well, so nothing slips in between.
std::string CheckedTarget(const std::string& path, const std::string& name, const std::string& what) {
  const std::string root = GetWorkRoot(true);
  if (path.compare(0, root.size(), root) != 0) Refuse(name, what, "\"" + path + "\" lies outside the work folder");
  size_t start = root.size();
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string prefix = path.substr(0, slash);
    struct stat st {};
    // A missing part ends the check: the write then fails there or creates
    // the file.
    if (::lstat(prefix.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) Refuse(name, what, "\"" + prefix + "\" is a symbolic link");
    start = slash + 1;
  }
  return path;
}

// folder (absolute, in the work tree) + name, a name from the container.
std::string TargetIn(const std::string& folder, const std::string& name, const std::string& what) {
  return CheckedTarget(folder + SafeRelativeName(name, what), name, what);
}

// A fixed name of ours in a folder of the work tree.
std::string FixedTarget(const std::string& path) { return CheckedTarget(path, ExtractFileName(path), "unpacked file"); }

// Both halves of an error boundary: the log line with the scope, then a new
// error that carries the same message.
[[noreturn]] void Rethrow(const char* scope, const std::exception& e) {
  const std::string message = MessageOf(e);
  LogMessage(std::string(scope) + message);
  throw Exception(message);
}

// i as decimal text, padded with "0" to at least four digits.
std::string PageNumber(int64_t i) {
  std::string text = std::to_string(i);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

std::string PageWhat(int index, const std::string& what) { return "page " + std::to_string(index) + " " + what; }

// value x scale rounded half to even; values beyond 32 bits are clamped so
// that the picture operations refuse them by size.
int32_t Scaled(int32_t value, double scale) {
  const double product = static_cast<double>(value) * scale;
  if (std::isnan(product)) return 0;
  constexpr double Low = std::numeric_limits<int32_t>::min();
  constexpr double High = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(RoundHalfEven(std::clamp(product, Low, High)));
}

// Where a page element's file is looked at: the path it was unpacked to, or,
// for an element whose file the container does not hold, its name inside the
// files folder. A blank name, or one that would leave the folder (a URL, an
// absolute path), names nothing there to look at.
std::optional<std::string> MeasuredPath(const std::string& src, const std::string& what) {
  const std::string files = GetFilesRootPath(true);
  if (src.compare(0, files.size(), files) == 0) return src;
  if (IsBlank(src)) return std::nullopt;
  try {
    return files + SafeRelativeName(src, what);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// The size of a page's first element for its thumbnail, read afresh for
// every page; none when the page has no file element first or its size cannot
// be read.
std::optional<TImageSize> FirstElementSize(const TMPage& page, int index) {
  if (page.elem->Count() == 0) return std::nullopt;
  const auto* first = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(0));
  if (first == nullptr) return std::nullopt;
  const std::optional<std::string> path = MeasuredPath(first->src, PageWhat(index, "first element"));
  if (!path) return std::nullopt;
  if (LowerAscii(ExtractFileExt(first->src)) == ".swf") {
    // A missing movie leaves both unwritten.
    int32_t width = -1;
    int32_t height = -1;
    GetSwfSize(*path, width, height);
    if (width < 0 || height < 0) return std::nullopt;
    return TImageSize{width, height};
  }
  if (IsImageFile(*path, false)) return GetImageSize(*path);
  return std::nullopt;
}

// The info.ini keys of the navigation-button record types 0 to 18.
constexpr const char* NavBtnKeys[] = {"firstpage", "lastpage", "previous",  "next",           "play",
                                      "stop",      "thumbnail", "fullscreen", "exitfullscreen", "music",
                                      "mute",      "download", "print",     "toc",            "zoomin",
                                      "zoomout",   "share",    "bookmarks", "search"};

} // namespace

void TProjectOpener::Split() {
  try {
    if (!Project || !Book) throw Exception("No book is open");
    OpenStream();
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
    if (Window != nullptr) Window->Send(WM_PROGRESS, 5, 100);
    SplitDownloadFiles();
    LogMessage("Finish SplitDownloadFiles");
    if (Window != nullptr) Window->Send(WM_PROGRESS, 10, 100);
    SplitLanguageXMLs();
    LogMessage("Finish SplitLanguageXMLs");
    SplitPages();
    LogMessage("Finish SplitPages");
    SplitEngineFiles();
    if (Window != nullptr) Window->Send(WM_DONE, 0, 0);
  } catch (const std::exception& e) {
    Rethrow("[ProSaver.Split]: Error:", e);
  }
}

void TProjectOpener::SplitProjBg() {
  TLdkBackground& bg = *Project->background;
  // pos_ is signed here.
  if (IsBlank(bg.filename) || bg.pos_ <= 0 || bg.size_ == 0) return;
  const TBlobRange blob = LengthFieldBlob(bg.pos_, bg.size_, "background");
  const std::string target = FixedTarget(GetBackgroundPath(true) + "background" + ExtractFileExt(bg.filename));
  OpenStream().CopyToFile(blob, target, "background");
  bg.filename = target;
}

void TProjectOpener::SplitProjNavBtn() {
  const TLdkButtons& navbtn = *Project->navbtn;
  if (navbtn.pos_ == 0 || navbtn.size_ == 0) return;
  TGroupWalk walk = GroupBlob(navbtn.pos_, navbtn.size_, "navbtn");
  const std::string iniFile = FixedTarget(GetNavButtonsInfoFile(true));
  OpenStream().CopyToFile(walk.Settings(), iniFile, "navbtn info.ini");
  Cursor = static_cast<uint32_t>(walk.Cursor());
  while (Cursor > walk.Start()) SplitNavBtnFile(walk, iniFile);
}

void TProjectOpener::SplitNavBtnFile(TGroupWalk& walk, const std::string& iniFile) {
  TGroupRecord record;
  if (!walk.Next(record)) return;
  Cursor = static_cast<uint32_t>(walk.Cursor());
  const std::string key = NavBtnKeyName(record.Type);
  if (key.empty()) return;
  const std::string name = ReadIniString(iniFile, "info", key, "");
  // A record without a name is dropped.
  if (IsBlank(name)) return;
  const std::string what = "navbtn info.ini key " + key;
  OpenStream().CopyToFile(record.Data, TargetIn(GetNavButtonsPath(true), name, what), what);
}

std::string TProjectOpener::NavBtnKeyName(uint32_t type) {
  return type < std::size(NavBtnKeys) ? NavBtnKeys[type] : "";
}

void TProjectOpener::SplitProjNavBarBg() {
  const TLdkNavBar& navbar = *Project->navbar;
  if (navbar.pos_ == 0 || navbar.size_ == 0) return;
  TGroupWalk walk = GroupBlob(navbar.pos_, navbar.size_, "navbar");
  OpenStream().CopyToFile(walk.Settings(), FixedTarget(GetNavBarInfoFile(true)), "navbar info.ini");
  Cursor = static_cast<uint32_t>(walk.Cursor());
  while (Cursor > walk.Start()) SplitNavBarFile(walk);
}

void TProjectOpener::SplitNavBarFile(TGroupWalk& walk) {
  TGroupRecord record;
  if (!walk.Next(record)) return;
  Cursor = static_cast<uint32_t>(walk.Cursor());
  const TLdkNavBar& navbar = *Project->navbar;
  std::string name;
  std::string what;
  if (record.Type == 0) {
    name = navbar.topfile;
    what = "navbar topfile";
  } else if (record.Type == 1) {
    name = navbar.bottomfile;
    what = "navbar bottomfile";
  } else {
    throw Exception("Invalid container: navbar record of type " + std::to_string(record.Type) + " at offset " +
                    std::to_string(record.Data.Offset) + " has no file name");
  }
  // The folder of the settings file.
  OpenStream().CopyToFile(record.Data, TargetIn(GetNavBarPath(true), name, what), what);
}

void TProjectOpener::SplitPreloader() {
  const TLdkPreloader& preloader = *Project->preloader;
  if (IsBlank(preloader.filename) || preloader.pos_ == 0 || preloader.size_ == 0) return;
  OpenStream().CopyToFile(SizeBlob(preloader.pos_, preloader.size_, "preloader"),
                     FixedTarget(GetFilesRootPath(true) + "book.swf"), "preloader");
}

void TProjectOpener::SplitLogo() {
  const TLdkLogo& logo = *Project->logo;
  if (IsBlank(logo.filename) || logo.pos_ == 0 || logo.size_ == 0) return;
  OpenStream().CopyToFile(SizeBlob(logo.pos_, logo.size_, "logo"),
                     FixedTarget(GetLogoPath(true) + "logo" + LowerAscii(ExtractFileExt(logo.filename))), "logo");
}

void TProjectOpener::SplitSearchFile() {
  if (IsBlank(Book->searchindex) || Book->pos_search_ == 0 || Book->size_search_ == 0) return;
  // The file name part, after the last "/", "\" or ":".
  const std::string target = TargetIn(GetSearchPath(true), ExtractFileName(Book->searchindex), "searchindex");
  OpenStream().CopyToFile(SizeBlob(Book->pos_search_, Book->size_search_, "search index"), target, "search index");
}

void TProjectOpener::SplitToc() {
  const TLdkToc& toc = *Project->toc;
  if (IsBlank(toc.filename) || toc.pos_ == 0 || toc.size_ == 0) return;
  const std::string target = TargetIn(GetTocPath(true), ExtractFileName(toc.filename), "toc filename");
  OpenStream().CopyToFile(SizeBlob(toc.pos_, toc.size_, "toc"), target, "toc");
}

void TProjectOpener::SplitBgSound() {
  // The first chapter must exist; its list raises an index error otherwise.
  const TMChapter& chapter = *Book->Chapters->Items(0);
  // Only the name is tested: a named sound without a blob fails the read.
  if (IsBlank(chapter.bgsound)) return;
  OpenStream().CopyToFile(LengthFieldBlob(chapter.pos_, chapter.size_, "bgsound"),
                     FixedTarget(GetSoundsPath(true) + "bg.mp3"), "bgsound");
}

void TProjectOpener::SplitDownloadFiles() {
  try {
    if (!Project->navbtn->download || Book->pos_download_ == 0) return;
    const std::string target = TargetIn(GetDownloadsPath(true), ExtractFileName(Book->download), "download");
    OpenStream().CopyToFile(SizeBlob(Book->pos_download_, Book->size_download_, "book download"), target,
                       "book download");
  } catch (const std::exception& e) {
    Rethrow("[ProSaver.SplitDownloadFiles]: Error:", e);
  }
}

void TProjectOpener::SplitLanguageXMLs() {
  if (Book->pos_langs_ == 0 || Book->size_langs_ == 0) return;
  const std::string folder = GetLanguagesPath(true);
  const std::string archive = FixedTarget(folder + "langs.zip");
  OpenStream().CopyToFile(LengthFieldBlob(Book->pos_langs_, Book->size_langs_, "language pack"), archive,
                     "language pack");
  // A damaged pack costs its own files only; the unpacking goes on.
  ExtractAll(archive, folder);
  ::unlink(archive.c_str());
}

void TProjectOpener::SplitPages() {
  TMPages& pages = *Book->Chapters->Items(0)->Pages;
  const int count = pages.Count();
  LogMessage("Page Count: " + std::to_string(count));
  try {
    for (int i = 0; i < count; ++i) {
      SplitPage(i, *pages.Items(i));
      if (Window != nullptr) Window->Send(WM_PROGRESS, (int64_t(i) + 1) * 90 / count + 10, 100);
    }
  } catch (const std::exception& e) {
    Rethrow("[ProSaver.SplitPages]: Error:", e);
  }
}

void TProjectOpener::SplitPage(int index, TMPage& page) {
  const std::string files = GetFilesRootPath(true);
  const std::string n0 = PageNumber(index);

  // Only the path: the print file itself is not in the container.
  if (!IsBlank(page.print)) {
    std::string print = page.print;
    std::replace(print.begin(), print.end(), '\\', '/');
    page.print = files + print;
  }

  if (page.pos_search_ != 0) {
    const std::string target = TargetIn(files, page.searchtxt, PageWhat(index, "searchtxt"));
    OpenStream().CopyToFile(SizeBlob(page.pos_search_, page.size_search_, PageWhat(index, "search text")), target,
                       PageWhat(index, "search text"));
    page.searchtxt = target;
  }

  if (Project->navbtn->download && page.pos_download_ != 0) {
    // A page download is not worth the book: its failure costs that file only.
    try {
      const std::string target = FixedTarget(GetDownloadsPath(true) + "page_" + n0 + ExtractFileExt(page.download));
      OpenStream().CopyToFile(SizeBlob(page.pos_download_, page.size_download_, PageWhat(index, "download")), target,
                         PageWhat(index, "download"));
    } catch (const std::exception&) {
      LogMessage("Failed to save PDF Page for download.");
    }
  }

  const int elements = page.elem->Count();
  for (int j = 0; j < elements; ++j) {
    auto* element = dynamic_cast<TBasicVisualPageFileElement*>(page.elem->Items(j));
    if (element == nullptr) continue;
    SplitPageElement(*element, PageWhat(index, "element " + std::to_string(j + 1)));
    LogMessage("Finish Split Page[" + std::to_string(index) + "].Elem" + std::to_string(j + 1) + "/" +
               std::to_string(elements));
  }

  if (page.pos_mobilefile2 == 0) return;
  const std::string large = TargetIn(files, page.mobilefile2, PageWhat(index, "mobilefile2"));
  OpenStream().CopyToFile(SizeBlob(page.pos_mobilefile2, page.size_mobilefile2, PageWhat(index, "large picture")), large,
                     PageWhat(index, "large picture"));
  page.mobilefile2 = large;

  const std::string n1 = PageNumber(int64_t(index) + 1);
  page.mobilefile1 = FixedTarget(GetMobilePath(true) + "page" + n1 + "_i1" + ExtractFileExt(page.mobilefile1));
  ScaleToFit(large, page.mobilefile1, 800, 800, InterpolationDefault);
  page.photoviewthumb = FixedTarget(GetPagesPath(true) + "thumb_" + n1 + ExtractFileExt(page.photoviewthumb));
  ScaleToFit(large, page.photoviewthumb, 200, 200, InterpolationDefault);
  page.pagethumb = FixedTarget(GetThumbnailsPath(true) + "thumb_" + std::to_string(index) + ".png");

  const double scale = Book->thumbscale;
  const int32_t canvasWidth = Scaled(Book->pagewidth, scale);
  const int32_t canvasHeight = Scaled(Book->pageheight, scale);
  const std::optional<TImageSize> size = FirstElementSize(page, index);
  if (size && size->Width >= 1 && size->Height >= 1) {
    // The element's own size only picks the form; the region is its place
    // on the page.
    const TBasicVisualPageElement& first = *page.elem->Items(0);
    DrawIntoRegion(large, page.pagethumb, Scaled(first.left, scale), Scaled(first.top, scale),
                   Scaled(first.width, scale), Scaled(first.height, scale), canvasWidth, canvasHeight,
                   InterpolationDefault, 16777215);
  } else {
    ScaleToBox(large, page.pagethumb, canvasWidth, canvasHeight, InterpolationDefault);
  }
}

void TProjectOpener::SplitPageElement(TBasicVisualPageFileElement& element, const std::string& what) {
  const std::string files = GetFilesRootPath(true);
  if (element.pos_ != 0) {
    const std::string target = TargetIn(files, element.src, what + " src");
    OpenStream().CopyToFile(SizeBlob(element.pos_, element.size_, what), target, what);
    element.Setsrc(target);
  }
  auto* video = dynamic_cast<TMVid*>(&element);
  if (video != nullptr && video->pos_pre_ != 0) {
    const std::string target = TargetIn(files, video->preview, what + " preview");
    OpenStream().CopyToFile(SizeBlob(video->pos_pre_, video->size_pre_, what + " preview"), target, what + " preview");
    video->preview = target;
  }
}

void TProjectOpener::SplitEngineFiles() {
  const TLdkProject& p = *Project;
  struct TEngineFile {
    uint32_t Pos;
    uint32_t Size;
    std::string Target;
  };
  const TEngineFile engineFiles[] = {
      {p.pos_bookinfo_, p.size_bookinfo_, GetFrameworkFile(true)},
      {p.pos_mag_, p.size_mag_, GetMagFile(true)},
      {p.pos_toolbar_, p.size_toolbar_, GetToolbarPath(true) + "toolbar.swf"},
      {p.pos_input_, p.size_input_, GetInputImageFile(true)},
      {p.pos_vs_, p.size_vs_, GetVideoSkinPath(true) + "videoskin.swf"},
      {p.pos_thumbswf_, p.size_thumbswf_, GetThumbMoviePath(true) + "thumb.swf"},
  };
  for (const TEngineFile& file : engineFiles) {
    if (file.Pos == 0 || file.Size == 0) continue;
    const std::string what = ExtractFileName(file.Target);
    OpenStream().CopyToFile(SizeBlob(file.Pos, file.Size, what), FixedTarget(file.Target), what);
  }
}

} // namespace ldk
