// The page step: each page of the first chapter with its files, its three
// derived pictures and its progress report. Pages are finished strictly in
// order; only the work that writes nothing (reading the large picture once,
// deciding the thumbnail's form, making the pictures) runs ahead on worker
// threads.
//
// A damaged picture costs its own page only, never the book: a large picture
// that cannot be decoded gets placeholders for its three pictures, a first
// element whose picture cannot be read the stretched thumbnail, each with a
// notice to the reader. The container's own faults still fail the step.
#include "unpack/Unpacking.h"

#include "container/Layout.h"
#include "pictures/Lanczos.h"
#include "pictures/PagePictures.h"
#include "pictures/PictureProbe.h"
#include "pictures/PictureWriter.h"
#include "pictures/PlaceholderPicture.h"
#include "swf/SwfUtils.h"
#include "swf/uBitsEngine.h"
#include "text/Errors.h"
#include "text/Numbers.h"
#include "text/Text.h"
#include "unpack/UnpackLookups.h"
#include "unpack/UnpackSupport.h"
#include "log/VexaLog.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace ldk {

namespace {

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

// The thumbnail's canvas and, for the region form, the first element's
// place on it, all scaled by the book's thumbscale.
//
// The canvas is the book's page size (pagewidth x pageheight) scaled. A
// book that gives no page size (0, missing or negative) would get an empty
// canvas, and a thumbnail that cannot be made fails the whole book; so a
// missing side is taken from the page picture instead: both missing, the
// picture's own size stands for the page size; one missing, it follows from
// the other by the picture's proportions. Should the canvas still be empty
// (a thumbscale of 0 or too small), it is the picture fitted into the photo
// view thumbnail's 200 x 200 box, and the thumbnail is the stretched form.
struct TThumbGeometry {
  int32_t CanvasWidth = 0, CanvasHeight = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  // The canvas did not come from the book's page size alone.
  bool FromPicture = false;
};

// The book's page size with a missing side taken from the picture (of at
// least 1 x 1): both missing, the picture's own size; one missing, it
// follows from the other by the picture's proportions.
TImageSize PageSizeFor(const TMBook& book, TImageSize picture) {
  TImageSize page{book.pagewidth, book.pageheight};
  const double aspect = static_cast<double>(picture.Height) / picture.Width;
  if (page.Width < 1 && page.Height < 1) {
    page = picture;
  } else if (page.Height < 1) {
    page.Height = static_cast<int32_t>(std::clamp(RoundHalfEven(page.Width * aspect), int64_t{1}, int64_t{INT32_MAX}));
  } else if (page.Width < 1) {
    page.Width = static_cast<int32_t>(std::clamp(RoundHalfEven(page.Height / aspect), int64_t{1}, int64_t{INT32_MAX}));
  }
  return page;
}

TThumbGeometry ThumbGeometry(const TMBook& book, const TMPage& page, TImageSize picture) {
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
  if ((g.CanvasWidth >= 1 && g.CanvasHeight >= 1) || picture.Width < 1 || picture.Height < 1) return g;
  g.FromPicture = true;
  const TImageSize pageSize = PageSizeFor(book, picture);
  g.CanvasWidth = Scaled(pageSize.Width, scale);
  g.CanvasHeight = Scaled(pageSize.Height, scale);
  if (g.CanvasWidth < 1 || g.CanvasHeight < 1) {
    const TImageSize box = FitSize(picture.Width, picture.Height, 200, 200);
    g.CanvasWidth = std::max(box.Width, 1);
    g.CanvasHeight = std::max(box.Height, 1);
  }
  return g;
}

// The sizes of a page's placeholders: those of the pictures a page
// picture of the page's size would give. Where the book gives no page size,
// a missing side comes from the picture's header when it could be read,
// else from the proportions the page view takes for a book without a page
// size or pictures (0.7 : 1).
struct TPlaceholderSizes {
  TImageSize Small, Photo;
  TThumbGeometry Thumb;
};

TPlaceholderSizes PlaceholderSizes(const TMBook& book, const TMPage& page, std::optional<TImageSize> header) {
  const TImageSize standIn =
      header && header->Width >= 1 && header->Height >= 1 ? *header : TImageSize{560, 800};
  const TImageSize pageSize = PageSizeFor(book, standIn);
  auto fit = [&](int32_t box) {
    const TImageSize size = FitSize(pageSize.Width, pageSize.Height, box, box);
    return TImageSize{std::max(size.Width, 1), std::max(size.Height, 1)};
  };
  return {fit(800), fit(200), ThumbGeometry(book, page, pageSize)};
}

std::string PageNotice(int index, const std::string& text) { return "Page " + std::to_string(index + 1) + ": " + text; }

} // namespace

// Names under files/ that a page's own steps write, in the order they
// write them, each with its blob.
struct TWrittenFile {
  std::string Relative;
  TBlobRange Blob;
};

// One picture made ahead, or the error that making it raised.
struct TMadePicture {
  bool Made = false;
  std::string Bytes;
  std::exception_ptr Error; // raised at the picture's turn
};

struct TPageWork {
  // The large picture's bytes, read once; none when they were not read
  // (no picture, a name or range the page's turn refuses, a picture too
  // large to hold).
  std::optional<std::string> Large;
  TMadePicture Small;
  TMadePicture Photo;
  TMadePicture Thumb;
  // The large picture cannot be decoded: the three pictures are
  // placeholders, and this is what the reader and the log hear of it.
  std::optional<std::string> PlaceholderNotice;
  // What the first element's file tells of the thumbnail's form, and what
  // the reader and the log hear of it at the page's turn.
  bool ThumbInRegion = false;
  std::optional<std::string> MeasureNotice;
  // The first element's picture cannot be read: the thumbnail is stretched.
  std::optional<std::string> FirstElementNotice;
  std::exception_ptr MeasureError;
  // Lines logged while the work was done (library warnings), logged again
  // in the page's turn, where that work used to happen.
  std::vector<std::string> PictureLogLines;
  std::vector<std::string> MeasureLogLines;
};

// Every file the pages write, by name: where a page's first element that
// does not carry its own file finds what earlier pages unpacked there.
class TPageFileIndex {
public:
  void Add(int page, const TWrittenFile& file) { FByName[file.Relative].push_back({page, file.Blob}); }
  // The last blob written at relative by a page before page.
  std::optional<TBlobRange> Before(const std::string& relative, int page) const {
    auto it = FByName.find(relative);
    if (it == FByName.end()) return std::nullopt;
    std::optional<TBlobRange> last;
    for (const auto& [p, blob] : it->second) {
      if (p >= page) break;
      last = blob;
    }
    return last;
  }

private:
  std::map<std::string, std::vector<std::pair<int, TBlobRange>>> FByName;
};

namespace {

// The files a page's own steps write before its first element is measured,
// in order; names or blobs that the page's turn would refuse are left out
// (the page fails there before it is measured).
std::vector<TWrittenFile> WrittenFiles(const TProjectOpener& opener, const TLdkProject& project, int index,
                                       const TMPage& page) {
  std::vector<TWrittenFile> files;
  for (const TPageFile& pageFile : PageFiles(page, project.navbtn->download)) {
    // The page view's own files are made after every page.
    if (pageFile.Pos == 0 || pageFile.Kind->ViewOnly) continue;
    try {
      const TUnpackFile file = PageFile(opener, index, pageFile);
      files.push_back({file.Relative, file.Blob});
    } catch (const std::exception&) {
    }
  }
  return files;
}

} // namespace

// What the pages of the chapter write, gathered before the first page runs.
struct TChapterFiles {
  std::vector<std::vector<TWrittenFile>> ByPage;
  TPageFileIndex Index;
};

namespace {

// The size of the page's first element, read from the blob that its name
// holds when the page's turn comes to measure it: the page's own files
// first, then earlier pages'. A name that no page writes is looked at in the
// work folder as the steps before the pages left it (the project's files,
// the language pack). None when the page has no file element first or its
// size cannot be read; a notice when it names a movie that is nowhere, and
// why, when it names a picture that cannot be read. A movie that cannot be
// read raises.
struct TFirstElement {
  std::optional<TImageSize> Size;
  std::optional<std::string> Notice;
  // Why the picture it names (as the book names it) cannot be read.
  std::optional<std::pair<std::string, std::string>> PictureFailure;
};

TFirstElement MeasureFirstElement(const TWorkFolder& folder, const TProjectOpener& opener, const TChapterFiles& chapter, int index,
                                  const TMPage& page) {
  TFirstElement out;
  if (page.elem->Count() == 0) return out;
  const std::vector<TPageFile> files = ElementFiles(*page.elem->Items(0), 0);
  const auto named = std::find_if(files.begin(), files.end(), [](const TPageFile& file) {
    return file.Kind->Role == TPageFileRole::ElementFile && !IsBlank(file.Name);
  });
  if (named == files.end()) return out;
  const std::string& src = named->Name;
  std::string relative;
  try {
    relative = layout::Named(src, PageWhat(index, "first element"));
  } catch (const Exception&) {
    // A URL or an absolute path names nothing in the work folder.
    return out;
  }
  const std::string path = folder.FilesPath(relative);

  std::optional<TBlobRange> blob;
  for (const TWrittenFile& file : chapter.ByPage[size_t(index)])
    if (file.Relative == relative) blob = file.Blob;
  if (!blob) blob = chapter.Index.Before(relative, index);

  const TFileReader& file = opener.File();
  const std::string what = PageWhat(index, "first element");
  if (LowerAscii(ExtractFileExt(src)) == ".swf") {
    if (!blob) {
      int32_t width = -1, height = -1;
      // The notice names the movie as the book does.
      if (GetSwfSize(path, width, height)) out.Notice = src + " do not exist.";
      if (width >= 0 && height >= 0) out.Size = TImageSize{width, height};
      return out;
    }
    TBlobByteStream stream(file, *blob, what);
    const TSwfFrameSize size = ReadSwfSize(stream, path);
    if (size.Width < 0 || size.Height < 0) return out;
    out.Size = TImageSize{size.Width, size.Height};
    return out;
  }
  // The picture test: names of other kinds are passed over, the rest must
  // start with a picture format's signature.
  const std::string ext = LowerAscii(ExtractFileExt(src));
  if (ext.empty() || ext == ".flv" || ext == ".pdf" || ext == ".mp4" || ext == ".mp3" || ext == ".f4v") return out;
  try {
    if (!blob) {
      if (IsImageFile(path, false)) out.Size = ReadPictureSize(path);
      return out;
    }
    std::string head(static_cast<size_t>(std::min<uint64_t>(2, blob->Length)), '\0');
    file.ReadAt(blob->Offset, head.data(), head.size(), what);
    if (!IsImageSignature(head)) return out;
    if (blob->Length > MaxPictureFileBytes)
      throw Exception("Cannot load picture \"" + path + "\": the file of " + std::to_string(blob->Length) +
                      " bytes is too large");
    out.Size = ReadPictureSize(file.Read(*blob, what), path);
  } catch (const Exception& e) {
    // An error without a text still names the file.
    out.PictureFailure.emplace(src, MessageOf(e).empty() ? "Cannot open file " + Quoted(path) : MessageOf(e));
  }
  return out;
}

// Raises what making the picture raised.
void WriteMade(const TMadePicture& made, const std::string& target) {
  if (!made.Made) throw Exception("Cannot save picture \"" + target + "\": it was not made");
  if (made.Error) std::rethrow_exception(made.Error);
  WritePictureFile(target, made.Bytes);
}

} // namespace

std::string TUnpacking::TakeBuffer() const {
  std::lock_guard<std::mutex> lock(FBuffersLock);
  if (FBuffers.empty()) return {};
  std::string buffer = std::move(FBuffers.back());
  FBuffers.pop_back();
  return buffer;
}

void TUnpacking::GiveBuffer(std::string buffer) const {
  // A few are enough: as many as pages are made ahead, and then some.
  constexpr size_t MaxBuffers = 8;
  std::lock_guard<std::mutex> lock(FBuffersLock);
  if (FBuffers.size() < MaxBuffers) FBuffers.push_back(std::move(buffer));
}

TPageWork TUnpacking::MakePageWork(int index, const TMPage& page) const {
  TPageWork out;
  const TPageFile largeFile = PageFileOf(page, TPageFileRole::LargePicture);
  if (largeFile.Pos == 0) return out;
  const std::string files = FFolder.GetFilesRootPath(true);
  std::string large;
  try {
    large = files + largeFile.Landing(index);
  } catch (const std::exception&) {
    // The page's turn fails on the name before any picture.
    return out;
  }

  // The form first: it decides how far the picture may be reduced.
  {
    TLogCapture capture;
    try {
      if (FChapter == nullptr) throw Exception("The pages' files are not known yet");
      const TFirstElement first = MeasureFirstElement(FFolder, FOpener, *FChapter, index, page);
      out.ThumbInRegion = first.Size && first.Size->Width >= 1 && first.Size->Height >= 1;
      out.MeasureNotice = first.Notice;
      if (first.PictureFailure) {
        const auto& [name, reason] = *first.PictureFailure;
        out.FirstElementNotice = PageNotice(index, "the first element's picture " + Quoted(name) +
                                                       " cannot be read, so the page thumbnail shows the whole page: " +
                                                       reason);
      }
    } catch (...) {
      out.MeasureError = std::current_exception();
    }
    out.MeasureLogLines = capture.Take();
    // The notice says all there is of a picture that cannot be read.
    if (out.FirstElementNotice) out.MeasureLogLines.clear();
  }

  TThumbGeometry g;
  TLogCapture capture;
  std::optional<TPagePicture> picture;
  std::optional<TPlaceholderSizes> placeholders;
  auto make = [&](TMadePicture& made, const std::function<std::string()>& work) {
    made.Made = true;
    try {
      made.Bytes = work();
    } catch (const std::exception& e) {
      // An error without a text still names the picture.
      made.Error = MessageOf(e).empty()
                       ? std::make_exception_ptr(Exception("Cannot make picture \"" + large + "\""))
                       : std::current_exception();
    }
    return !made.Error;
  };
  // A picture that cannot be decoded costs the page its pictures only: they
  // become placeholders. A container that cannot be read fails the page.
  auto placeholder = [&](const std::string& reason, std::optional<TImageSize> header) {
    out.PlaceholderNotice = PageNotice(index, "the picture " + Quoted(largeFile.Name) +
                                                  " cannot be decoded, so the page shows as a placeholder: " +
                                                  (reason.empty() ? "Cannot load picture " + Quoted(large) : reason));
    placeholders = PlaceholderSizes(Book(), page, header);
  };
  auto load = [&] {
    const std::string what = largeFile.What(index);
    const TBlobRange blob = FOpener.SizeBlob(largeFile.Pos, largeFile.Size, what);
    if (blob.Length > MaxPictureFileBytes) {
      placeholder("Cannot load picture \"" + large + "\": the file of " + std::to_string(blob.Length) +
                      " bytes is too large",
                  std::nullopt);
      return;
    }
    std::string bytes = TakeBuffer();
    FOpener.File().ReadInto(blob, bytes, what);
    std::optional<TImageSize> header;
    try {
      picture.emplace(std::move(bytes), large);
      header = TImageSize{picture->Width(), picture->Height()};
      g = ThumbGeometry(Book(), page, *header);
      // A canvas made from the picture has no room for the element's region.
      if (g.FromPicture && out.ThumbInRegion && (g.Width < 1 || g.Height < 1)) out.ThumbInRegion = false;
      // One decode, reduced only as far as the largest picture allows.
      TImageSize largest = FitSize(picture->Width(), picture->Height(), 800, 800);
      largest.Width = std::max(largest.Width, out.ThumbInRegion ? g.Width : g.CanvasWidth);
      largest.Height = std::max(largest.Height, out.ThumbInRegion ? g.Height : g.CanvasHeight);
      picture->Decode(largest);
    } catch (const Exception& e) {
      placeholder(MessageOf(e), header);
    }
  };
  make(out.Small, [&] {
    load();
    const std::string target = files + PageFileOf(page, TPageFileRole::SmallPicture).Landing(index);
    if (placeholders) return PlaceholderPicture(target, placeholders->Small.Width, placeholders->Small.Height);
    return picture->ScaleToFit(target, 800, 800);
  }) && make(out.Photo, [&] {
    const std::string target = files + PageFileOf(page, TPageFileRole::PhotoThumb).Landing(index);
    if (placeholders) return PlaceholderPicture(target, placeholders->Photo.Width, placeholders->Photo.Height);
    return picture->ScaleToFit(target, 200, 200);
  }) && make(out.Thumb, [&] {
    const std::string target = files + PageFileOf(page, TPageFileRole::PageThumb).Landing(index);
    if (placeholders)
      return PlaceholderPicture(target, placeholders->Thumb.CanvasWidth, placeholders->Thumb.CanvasHeight);
    if (out.ThumbInRegion)
      return picture->DrawIntoRegion(target, g.X, g.Y, g.Width, g.Height, g.CanvasWidth, g.CanvasHeight);
    return picture->ScaleToBox(target, g.CanvasWidth, g.CanvasHeight);
  });
  // The bytes go on to the page's turn, which writes them as the large
  // picture's file; without them (a picture that could not be loaded) the
  // turn copies the blob again.
  if (picture) out.Large = picture->ReleaseBytes();
  out.PictureLogLines = capture.Take();
  // The notice says all there is of a picture that cannot be decoded.
  if (out.PlaceholderNotice) out.PictureLogLines.clear();
  return out;
}

namespace {

// Work of the pages made ahead of their turn on worker threads, a few pages
// ahead at most, and handed out in page order. With one worker there are no
// threads: each page's work is made when it is taken.
class TWorkAhead {
public:
  using TMake = std::function<TPageWork(int)>;

  TWorkAhead(TMake make, int count, int workers)
      : FMake(std::move(make)), FCount(count), FAhead(2 * workers), FMade(size_t(count)) {
    if (workers <= 1) return;
    // Threads the system refuses are done without; with none at all the
    // work is made in each page's turn.
    try {
      for (int i = 0; i < workers; ++i) FThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
  }

  // Waits for the workers' current pages (nothing they made is used).
  ~TWorkAhead() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& t : FThreads) t.join();
  }

  TWorkAhead(const TWorkAhead&) = delete;
  TWorkAhead& operator=(const TWorkAhead&) = delete;

  TPageWork Take(int index) {
    if (FThreads.empty()) return FMake(index);
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return FMade[size_t(index)].has_value(); });
    TPageWork work = std::move(*FMade[size_t(index)]);
    FMade[size_t(index)].reset();
    FTaken = index + 1;
    lock.unlock();
    FChanged.notify_all();
    return work;
  }

private:
  TMake FMake;
  const int FCount;
  const int FAhead;
  std::mutex FLock;
  std::condition_variable FChanged;
  int FNext = 0;  // the next page a worker starts
  int FTaken = 0; // pages handed out so far
  bool FStop = false;
  std::vector<std::optional<TPageWork>> FMade;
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
      TPageWork made;
      try {
        made = FMake(index);
      } catch (...) {
        // Out of memory, say: the page's turn raises it.
        made = TPageWork();
        made.Small.Made = true;
        made.Small.Error =
            std::make_exception_ptr(Exception("Cannot make the pictures of page " + std::to_string(index)));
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

} // namespace

void TUnpacking::SplitPages() {
  const TMPages& pages = *Book().Chapters->Items(0)->Pages;
  const int count = pages.Count();
  FFolder.Log("Page Count: " + std::to_string(count));
  // The picture buffers kept from page to page go back to the system after
  // the last page, however the pages end.
  struct TBuffersRelease {
    const TUnpacking& Unpacking;
    ~TBuffersRelease() {
      ReleaseSampleBuffers();
      std::lock_guard<std::mutex> lock(Unpacking.FBuffersLock);
      Unpacking.FBuffers.clear();
    }
  } release{*this};
  try {
    TChapterFiles chapter;
    chapter.ByPage.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      chapter.ByPage.push_back(WrittenFiles(FOpener, Project(), i, *pages.Items(i)));
      for (const TWrittenFile& file : chapter.ByPage.back()) chapter.Index.Add(i, file);
    }
    FChapter = &chapter;
    struct TChapterRelease {
      const TChapterFiles*& Chapter;
      ~TChapterRelease() { Chapter = nullptr; }
    } chapterRelease{FChapter};
    auto make = [this, &pages](int index) { return MakePageWork(index, *pages.Items(index)); };
    // Pages are finished, logged and reported strictly in order; only the
    // work that writes nothing is made ahead, so a failing page leaves
    // nothing of the pages after it.
    TWorkAhead ahead(make, count, WorkersFor(FPageWorkers, count));
    for (int i = 0; i < count; ++i) {
      TPageWork work = ahead.Take(i);
      SplitPage(i, *pages.Items(i), work);
      if (FListener != nullptr) FListener->Progress(static_cast<int32_t>((int64_t(i) + 1) * 90 / count + 10), 100);
    }
  } catch (const std::exception& e) {
    Rethrow(FFolder, "[ProSaver.SplitPages]: Error:", e);
  }
}

void TUnpacking::SplitPage(int index, const TMPage& page, TPageWork& work) {
  const bool downloads = Project().navbtn->download;
  for (const TPageFile& file : PageOwnFiles(page, downloads, true))
    if (!file.Kind->ViewOnly) SplitPageFile(index, file);

  const int elements = page.elem->Count();
  for (int j = 0; j < elements; ++j) {
    const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
    if (element == nullptr) continue;
    // The page view leaves it out; the book's movie sees it as before.
    if (WithoutFile(*element, j))
      FFolder.Log("Page view: page " + std::to_string(index + 1) + ": element " + std::to_string(j + 1) +
                 " has no file, so it is left out");
    for (const TPageFile& file : ElementFiles(*element, j)) SplitPageFile(index, file);
    FFolder.Log("Finish Split Page[" + std::to_string(index) + "].Elem" + std::to_string(j + 1) + "/" +
               std::to_string(elements));
  }

  const std::vector<TPageFile> after = PageOwnFiles(page, downloads, false);
  for (const TPageFile& file : after)
    if (file.Kind->Role != TPageFileRole::LargePicture && !file.Kind->ViewOnly) SplitPageFile(index, file);
  const std::optional<TPageFile> largePicture = CarriedFile(after, TPageFileRole::LargePicture);
  if (!largePicture) return;
  const TUnpackFile largeFile = PageFile(FOpener, index, *largePicture);
  const std::string large = UnpackTarget(FFolder, largeFile);
  // The bytes read ahead for the pictures are written as they are.
  if (work.Large) {
    WriteBlobFile(large, *work.Large);
    GiveBuffer(std::move(*work.Large));
    work.Large.reset();
  } else {
    FOpener.File().CopyToFile(largeFile.Blob, large, largeFile.What);
  }

  for (const std::string& line : work.PictureLogLines) FFolder.Log(line);
  if (work.PlaceholderNotice) Say(*work.PlaceholderNotice);
  // A picture that cannot be decoded is written as the book carries it,
  // and its page shows as placeholders.
  FLandings.Add({TPageFileRole::LargePicture, index, -1, largeFile.Relative,
                 work.PlaceholderNotice ? TLandingState::Undecodable : TLandingState::Written});
  // Each derived picture where its name says.
  auto landing = [&](TPageFileRole role) { return PageFileOf(page, role).Landing(index); };
  auto write = [&](TPageFileRole role, const TMadePicture& made, const std::string& relative) {
    WriteMade(made, FixedTarget(FFolder, relative));
    FLandings.Add({role, index, -1, relative, TLandingState::Written});
  };
  write(TPageFileRole::SmallPicture, work.Small, landing(TPageFileRole::SmallPicture));
  write(TPageFileRole::PhotoThumb, work.Photo, landing(TPageFileRole::PhotoThumb));
  // Its place is checked before the first element is measured.
  const std::string thumb = landing(TPageFileRole::PageThumb);
  FixedTarget(FFolder, thumb);

  // The first element's own size only picks the thumbnail's form; the
  // region is its place on the page.
  for (const std::string& line : work.MeasureLogLines) FFolder.Log(line);
  if (work.MeasureNotice) Say(*work.MeasureNotice);
  if (work.MeasureError) std::rethrow_exception(work.MeasureError);
  // A placeholder takes no form from the first element.
  if (work.FirstElementNotice && !work.PlaceholderNotice) Say(*work.FirstElementNotice);
  write(TPageFileRole::PageThumb, work.Thumb, thumb);
}

void TUnpacking::SplitPageFile(int index, const TPageFile& file) {
  if (file.Pos == 0) return;
  if (file.Kind->LostLine == nullptr) {
    FLandings.Add({file.Kind->Role, index, file.Element, CopyPageFile(index, file), TLandingState::Written});
    return;
  }
  // Not worth the book: its failure costs that file only.
  TLandingState state = TLandingState::Written;
  try {
    CopyPageFile(index, file);
  } catch (const std::exception&) {
    FFolder.Log(file.Kind->LostLine);
    state = TLandingState::Failed;
  }
  FLandings.Add({file.Kind->Role, index, file.Element, file.Landing(index), state});
}

void TUnpacking::Say(const std::string& notice) {
  FFolder.Log(notice);
  if (FListener != nullptr) FListener->Notice(notice);
}

std::string TUnpacking::CopyPageFile(int index, const TPageFile& pageFile) {
  const TUnpackFile file = PageFile(FOpener, index, pageFile);
  FOpener.File().CopyToFile(file.Blob, UnpackTarget(FFolder, file), file.What);
  return file.Relative;
}

} // namespace ldk
