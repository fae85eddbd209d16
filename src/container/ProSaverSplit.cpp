// Unpacking: every resource of the container into the work folder under its
// fixed name, the page pictures derived from each page's large picture, and
// the progress and done messages to the window.
#include "container/ProSaver.h"

#include "app/uMsg.h"
#include "media/GDIUtils.h"
#include "media/Lanczos.h"
#include "media/PagePictures.h"
#include "media/SwfUtils.h"
#include "platform/Errors.h"
#include "platform/ZipArchive.h"
#include "workfolder/VexaLog.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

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
  // The header is enough for the size; the pixels are not decoded.
  if (IsImageFile(*path, false)) return ReadPictureSize(*path);
  return std::nullopt;
}

// What FirstElementSize will most likely find at the page's turn, guessed
// ahead without touching files that may not be there yet: whether the
// thumbnail is drawn into the first element's region. A wrong guess costs
// one more decode at the page's turn, nothing else.
bool ExpectRegion(const TMPage& page) {
  if (page.elem->Count() == 0) return false;
  const auto* first = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(0));
  if (first == nullptr || IsBlank(first->src)) return false;
  if (LowerAscii(ExtractFileExt(first->src)) == ".swf") return first->pos_ != 0;
  return IsImageFile(first->src, true);
}

// Where the three pictures of a page go (checked at the page's turn).
std::string SmallTarget(int index, const TMPage& page) {
  return GetMobilePath(true) + "page" + PageNumber(int64_t(index) + 1) + "_i1" + ExtractFileExt(page.mobilefile1);
}
std::string PhotoTarget(int index, const TMPage& page) {
  return GetPagesPath(true) + "thumb_" + PageNumber(int64_t(index) + 1) + ExtractFileExt(page.photoviewthumb);
}
std::string ThumbTarget(int index) { return GetThumbnailsPath(true) + "thumb_" + std::to_string(index) + ".png"; }

// The thumbnail's canvas and, for the region form, the first element's
// place on it, all scaled by the book's thumbscale.
struct TThumbGeometry {
  int32_t CanvasWidth = 0, CanvasHeight = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

TThumbGeometry ThumbGeometry(const TMBook& book, const TMPage& page) {
  const double scale = book.thumbscale;
  TThumbGeometry g;
  g.CanvasWidth = Scaled(book.pagewidth, scale);
  g.CanvasHeight = Scaled(book.pageheight, scale);
  if (page.elem->Count() > 0) {
    const TBasicVisualPageElement& first = *page.elem->Items(0);
    g.X = Scaled(first.left, scale);
    g.Y = Scaled(first.top, scale);
    g.Width = Scaled(first.width, scale);
    g.Height = Scaled(first.height, scale);
  }
  return g;
}

// The page thumbnail in one of its two forms.
std::string MakeThumb(TPagePicture& picture, const std::string& target, const TThumbGeometry& g, bool region) {
  if (region)
    return picture.DrawIntoRegion(target, g.X, g.Y, g.Width, g.Height, g.CanvasWidth, g.CanvasHeight);
  return picture.ScaleToBox(target, g.CanvasWidth, g.CanvasHeight);
}

// A page picture larger than this is not read into memory (a page picture
// of 2^28 pixels, the most the picture functions take, stays far below it).
constexpr uint64_t MaxPictureFileBytes = uint64_t(256) << 20;

std::string ReadPictureBlob(const TFileReader& file, const TBlobRange& range, const std::string& name,
                            const std::string& what) {
  if (range.Length > MaxPictureFileBytes)
    throw Exception("Cannot load picture \"" + name + "\": the file of " + std::to_string(range.Length) +
                    " bytes is too large");
  return file.Read(range, what);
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

// One picture file made ahead, or the error that making it raised.
struct TMadePicture {
  bool Made = false;
  std::string Bytes;
  std::string Error; // raised at the picture's turn when not empty
};

struct TPagePictures {
  TMadePicture Small;
  TMadePicture Photo;
  TMadePicture Thumb;
  bool ThumbInRegion = false; // the form Thumb was made in
  // Lines logged while they were made (library warnings), logged again in
  // the page's turn, where picture steps made in that turn would log them.
  std::vector<std::string> LogLines;
};

namespace {

// Pictures of the pages made ahead of their turn on worker threads, a few
// pages ahead at most, and handed out in page order. With one worker there
// are no threads: each page's pictures are made when it is taken.
class TPicturesAhead {
public:
  TPicturesAhead(const TProjectOpener& opener, const TMPages& pages, int workers)
      : FOpener(opener), FPages(pages), FCount(pages.Count()), FAhead(2 * workers), FMade(size_t(FCount)) {
    if (workers <= 1) return;
    // Threads the system refuses are done without; with none at all the
    // pictures are made in each page's turn.
    try {
      for (int i = 0; i < workers; ++i) FThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
  }

  // Waits for the workers' current pages (nothing they made is used).
  ~TPicturesAhead() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& t : FThreads) t.join();
  }

  TPicturesAhead(const TPicturesAhead&) = delete;
  TPicturesAhead& operator=(const TPicturesAhead&) = delete;

  TPagePictures Take(int index) {
    if (FThreads.empty()) return FOpener.MakePagePictures(index, *FPages.Items(index));
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return FMade[size_t(index)].has_value(); });
    TPagePictures pictures = std::move(*FMade[size_t(index)]);
    FMade[size_t(index)].reset();
    FTaken = index + 1;
    lock.unlock();
    FChanged.notify_all();
    return pictures;
  }

private:
  const TProjectOpener& FOpener;
  const TMPages& FPages;
  const int FCount;
  const int FAhead;
  std::mutex FLock;
  std::condition_variable FChanged;
  int FNext = 0;  // the next page a worker starts
  int FTaken = 0; // pages handed out so far
  bool FStop = false;
  std::vector<std::optional<TPagePictures>> FMade;
  std::vector<std::thread> FThreads;

  void Work() {
    for (;;) {
      int index = 0;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [&] { return FStop || FNext >= FCount || FNext < FTaken + FAhead; });
        if (FStop || FNext >= FCount) break;
        index = FNext++;
      }
      TPagePictures made;
      try {
        made = FOpener.MakePagePictures(index, *FPages.Items(index));
      } catch (...) {
        // Out of memory, say: the page's turn raises it.
        made = TPagePictures();
        made.Small.Made = true;
        made.Small.Error = "Cannot make the pictures of page " + std::to_string(index);
      }
      {
        std::lock_guard<std::mutex> lock(FLock);
        FMade[size_t(index)] = std::move(made);
      }
      FChanged.notify_all();
    }
    EndPictureThread();
  }
};

int WorkersFor(int setting, int pages) {
  int workers = setting > 0 ? setting : int(std::thread::hardware_concurrency());
  return std::clamp(workers, 1, std::max(pages, 1));
}

// Writes a picture made ahead, or raises what making it raised.
void WriteMade(const TMadePicture& made, const std::string& target) {
  if (!made.Made) throw Exception("Cannot save picture \"" + target + "\": it was not made");
  if (!made.Error.empty()) throw Exception(made.Error);
  WritePictureFile(target, made.Bytes);
}

} // namespace

void TProjectOpener::SplitPages() {
  TMPages& pages = *Book->Chapters->Items(0)->Pages;
  const int count = pages.Count();
  LogMessage("Page Count: " + std::to_string(count));
  // The picture buffers kept from page to page go back to the system after
  // the last page, however the pages end.
  struct TBuffersRelease {
    ~TBuffersRelease() { ReleaseSampleBuffers(); }
  } release;
  try {
    // Pages are finished, logged and reported strictly in order; only their
    // pictures are made ahead, without writing anything, so a failing page
    // leaves nothing of the pages after it.
    TPicturesAhead ahead(*this, pages, WorkersFor(PageWorkers, count));
    for (int i = 0; i < count; ++i) {
      TPagePictures pictures = ahead.Take(i);
      SplitPage(i, *pages.Items(i), pictures);
      if (Window != nullptr) Window->Send(WM_PROGRESS, (int64_t(i) + 1) * 90 / count + 10, 100);
    }
  } catch (const std::exception& e) {
    Rethrow("[ProSaver.SplitPages]: Error:", e);
  }
}

TPagePictures TProjectOpener::MakePagePictures(int index, const TMPage& page) const {
  TPagePictures out;
  if (page.pos_mobilefile2 == 0) return out;
  std::string large;
  try {
    large = GetFilesRootPath(true) + SafeRelativeName(page.mobilefile2, PageWhat(index, "mobilefile2"));
  } catch (const std::exception&) {
    // The page's turn fails on the name before any picture.
    return out;
  }
  const TThumbGeometry g = ThumbGeometry(*Book, page);
  out.ThumbInRegion = ExpectRegion(page);
  TLogCapture capture;
  std::optional<TPagePicture> picture;
  auto make = [&](TMadePicture& made, const std::function<std::string()>& work) {
    made.Made = true;
    try {
      made.Bytes = work();
    } catch (const std::exception& e) {
      made.Error = MessageOf(e);
      if (made.Error.empty()) made.Error = "Cannot make picture \"" + large + "\"";
    }
    return made.Error.empty();
  };
  const std::string what = PageWhat(index, "large picture");
  make(out.Small, [&] {
    picture.emplace(ReadPictureBlob(OpenStream(), SizeBlob(page.pos_mobilefile2, page.size_mobilefile2, what), large,
                                    what),
                    large);
    // One decode, reduced only as far as the largest picture allows.
    TImageSize largest = FitSize(picture->Width(), picture->Height(), 800, 800);
    const int32_t thumbWidth = out.ThumbInRegion ? g.Width : g.CanvasWidth;
    const int32_t thumbHeight = out.ThumbInRegion ? g.Height : g.CanvasHeight;
    largest.Width = std::max(largest.Width, thumbWidth);
    largest.Height = std::max(largest.Height, thumbHeight);
    picture->Decode(largest);
    return picture->ScaleToFit(SmallTarget(index, page), 800, 800);
  }) && make(out.Photo, [&] { return picture->ScaleToFit(PhotoTarget(index, page), 200, 200); }) &&
      make(out.Thumb, [&] { return MakeThumb(*picture, ThumbTarget(index), g, out.ThumbInRegion); });
  out.LogLines = capture.Take();
  return out;
}

void TProjectOpener::SplitPage(int index, TMPage& page, TPagePictures& pictures) {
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

  for (const std::string& line : pictures.LogLines) LogMessage(line);
  page.mobilefile1 = FixedTarget(SmallTarget(index, page));
  WriteMade(pictures.Small, page.mobilefile1);
  page.photoviewthumb = FixedTarget(PhotoTarget(index, page));
  WriteMade(pictures.Photo, page.photoviewthumb);
  page.pagethumb = FixedTarget(ThumbTarget(index));

  // The element's own size only picks the form; the region is its place on
  // the page.
  const std::optional<TImageSize> size = FirstElementSize(page, index);
  const bool region = size && size->Width >= 1 && size->Height >= 1;
  if (!pictures.Thumb.Made || region != pictures.ThumbInRegion) {
    // Guessed wrong ahead: made now, from a second decode.
    const std::string what = PageWhat(index, "large picture");
    TMadePicture thumb;
    thumb.Made = true;
    try {
      TPagePicture picture(
          ReadPictureBlob(OpenStream(), SizeBlob(page.pos_mobilefile2, page.size_mobilefile2, what), large, what),
          large);
      thumb.Bytes = MakeThumb(picture, page.pagethumb, ThumbGeometry(*Book, page), region);
    } catch (const std::exception& e) {
      thumb.Error = MessageOf(e);
    }
    pictures.Thumb = std::move(thumb);
  }
  WriteMade(pictures.Thumb, page.pagethumb);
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
