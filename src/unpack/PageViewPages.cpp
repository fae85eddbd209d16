// The page view's own files of the chapters after the first, which the
// book's own movie never shows: each page's small picture and thumbnail,
// made from one decode of its large picture, its search text, its elements'
// files (and videos' previews) and its download; and of every chapter's
// page the files only the page view reads (its words file). They are
// made after every file of the book's own, under files/pageview/ only, so
// that the book's files, log lines and progress stay exactly as they are.
// Pages are made on worker threads, a few ahead of the one reported; log
// lines and progress follow the pages' order.
#include "unpack/Unpacking.h"

#include "book/MPageElements.h"
#include "pictures/Plane.h"
#include "pictures/PagePictures.h"
#include "pictures/PictureWriter.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"
#include "unpack/UnpackSupport.h"
#include "log/VexaLog.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace ldk {

namespace {

struct TLaterPage {
  int Number = 0; // through the whole book, from 0
  const TMPage* Page = nullptr;
  // Of the first chapter: the files only the page view reads, and no other.
  bool First = false;
};

// Whether the page view makes its copy of file for a page of the first
// chapter (first) or of a later one.
bool Copied(const TPageFile& file, bool first) { return !first || file.Kind->ViewOnly; }

struct TLaterResult {
  // What was written of the page's files, or could not be.
  std::vector<TLanding> Landings;
  // The failures' lines and the libraries' warnings, logged in the page's turn.
  std::vector<std::string> LogLines;
};

std::string Failure(int number, const std::string& what, const std::exception& e) {
  const std::string message = MessageOf(e);
  return "Page view: page " + std::to_string(number + 1) + ": no " + what + ": " +
         (message.empty() ? "unknown error" : message);
}

// The landings of the page view's copies of file, in state: its own copy,
// or for the large picture the two pictures made from it.
void AddLandings(std::vector<TLanding>& landings, const TMPage& page, const TPageFile& file, int number,
                 TLandingState state) {
  auto add = [&](const TPageFile& copy) {
    landings.push_back({copy.Kind->Role, number, copy.Element, copy.Kind->ViewLanding(copy, number), state});
  };
  if (file.Kind->Role != TPageFileRole::LargePicture) {
    add(file);
    return;
  }
  add(PageFileOf(page, TPageFileRole::SmallPicture));
  add(PageFileOf(page, TPageFileRole::PhotoThumb));
}

// What a page whose work could not be done at all lacks: every file.
TLaterResult Lost(const TLaterPage& job, bool downloads) {
  TLaterResult result;
  for (const TPageFile& file : PageFiles(*job.Page, downloads))
    if (file.Pos != 0 && Copied(file, job.First)) AddLandings(result.Landings, *job.Page, file, job.Number, TLandingState::Failed);
  return result;
}

// The page has elements with files: each is copied, or its lack logged.
bool HasFileElements(const TMPage& page) {
  for (int j = 0; j < page.elem->Count(); ++j)
    if (dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j)) != nullptr) return true;
  return false;
}

} // namespace

void TUnpacking::SplitPageViewPages() {
  const bool downloads = Project().navbtn->download;
  std::vector<TLaterPage> later;
  // Whether a later chapter has files, and whether any page has a file only
  // the page view reads: the folders made are those.
  bool laterFiles = false, viewOnly = false;
  int number = 0;
  for (int c = 0; c < Book().Chapters->Count(); ++c) {
    const TMPages& pages = *Book().Chapters->Items(c)->Pages;
    for (int i = 0; i < pages.Count(); ++i, ++number) {
      const TMPage* page = pages.Items(i);
      const bool first = c == 0;
      const std::vector<TPageFile> files = PageFiles(*page, downloads);
      const bool own = std::any_of(files.begin(), files.end(),
                                   [](const TPageFile& file) { return file.Pos != 0 && file.Kind->ViewOnly; });
      const bool copied = (!first && HasFileElements(*page)) ||
                          std::any_of(files.begin(), files.end(), [first](const TPageFile& file) {
                            return file.Pos != 0 && Copied(file, first);
                          });
      if (!copied) continue;
      later.push_back({number, page, first});
      laterFiles = laterFiles || !first;
      viewOnly = viewOnly || own;
    }
  }
  if (later.empty()) return;
  std::vector<std::string> folders;
  if (laterFiles) folders = {"pages", "thumbs", "texts", "elements", "downloads"};
  if (viewOnly) folders.push_back("words");
  MakePageViewFolders(folders);

  auto make = [&](const TLaterPage& job) {
    TLaterResult out;
    TLogCapture capture;
    const TMPage& page = *job.Page;
    // The blob of one of the page's files, within the bounds of its kind.
    auto blobOf = [&](const TPageFile& file, const std::string& what) {
      const TBlobRange blob = FOpener.SizeBlob(file.Pos, file.Size, what);
      if (blob.Length > file.Kind->ViewLimit)
        throw Exception(std::string("the ") + file.Kind->ViewLimitNoun + " of " + std::to_string(blob.Length) +
                        " bytes is too large");
      return blob;
    };
    // The small picture and the thumbnail, from one decode of the large one.
    auto pictures = [&](const TPageFile& file) {
      const std::string what = file.ViewWhat(job.Number);
      const TBlobRange blob = blobOf(file, what);
      auto target = [&](TPageFileRole role) {
        const TPageFile picture = PageFileOf(page, role);
        return FixedTarget(FFolder, picture.Kind->ViewLanding(picture, job.Number));
      };
      const std::string small = target(TPageFileRole::SmallPicture);
      const std::string thumb = target(TPageFileRole::PhotoThumb);
      TPagePicture picture(FOpener.File().Read(blob, what), file.Name);
      picture.Decode(FitSize(picture.Width(), picture.Height(), 800, 800));
      WritePictureFile(small, picture.ScaleToFit(small, 800, 800));
      WritePictureFile(thumb, picture.ScaleToFit(thumb, 200, 200));
    };
    // One file's copy, when the container carries it; its failure costs that
    // file only.
    auto copyFile = [&](const TPageFile& file) {
      if (file.Pos == 0 || !Copied(file, job.First)) return;
      TLandingState state = TLandingState::Written;
      try {
        if (file.Kind->Role == TPageFileRole::LargePicture) {
          pictures(file);
        } else {
          const std::string what = file.ViewWhat(job.Number);
          FOpener.File().CopyToFile(blobOf(file, what), FixedTarget(FFolder, file.Kind->ViewLanding(file, job.Number)), what);
        }
      } catch (const std::exception& e) {
        state = TLandingState::Failed;
        FFolder.Log(Failure(job.Number, file.ViewLost(), e));
      }
      AddLandings(out.Landings, page, file, job.Number, state);
    };
    for (const TPageFile& file : PageViewOwnFiles(page, downloads, true)) copyFile(file);
    // The first chapter's elements are the page step's.
    for (int j = 0; j < (job.First ? 0 : page.elem->Count()); ++j) {
      const TBasicVisualPageElement& element = *page.elem->Items(j);
      if (dynamic_cast<const TBasicVisualPageFileElement*>(&element) == nullptr) continue;
      if (WithoutFile(element, j))
        FFolder.Log("Page view: page " + std::to_string(job.Number + 1) + ": element " + std::to_string(j + 1) +
                   " has no file, so it is left out");
      for (const TPageFile& file : ElementFiles(element, j)) copyFile(file);
    }
    for (const TPageFile& file : PageViewOwnFiles(page, downloads, false)) copyFile(file);
    out.LogLines = capture.Take();
    return out;
  };

  const int count = static_cast<int>(later.size());
  const int workers =
      std::clamp(FPageWorkers > 0 ? FPageWorkers : static_cast<int>(std::thread::hardware_concurrency()), 1, count);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::optional<TLaterResult>> results(static_cast<size_t>(count));
  int next = 0, reported = 0;
  bool stop = false;
  std::vector<std::thread> threads;
  auto work = [&] {
    for (;;) {
      int index = 0;
      {
        std::unique_lock<std::mutex> guard(lock);
        // A few pages ahead of the one reported at most: their results wait in memory.
        changed.wait(guard, [&] { return stop || next >= count || next < reported + 2 * workers; });
        if (stop || next >= count) break;
        index = next++;
      }
      TLaterResult result;
      try {
        result = make(later[size_t(index)]);
      } catch (...) {
        result = Lost(later[size_t(index)], downloads);
        result.LogLines = {"Page view: page " + std::to_string(later[size_t(index)].Number + 1) +
                           ": no files: out of memory"};
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        results[size_t(index)] = std::move(result);
      }
      changed.notify_all();
    }
    EndPictureThread();
  };
  // Threads the system refuses are done without.
  if (workers > 1) {
    try {
      for (int i = 0; i < workers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
    }
  }
  struct TJoin {
    std::vector<std::thread>& Threads;
    std::mutex& Lock;
    bool& Stop;
    std::condition_variable& Changed;
    ~TJoin() {
      {
        std::lock_guard<std::mutex> guard(Lock);
        Stop = true;
      }
      Changed.notify_all();
      for (std::thread& t : Threads) t.join();
      ReleaseSampleBuffers();
    }
  } join{threads, lock, stop, changed};

  for (int i = 0; i < count; ++i) {
    TLaterResult result;
    if (threads.empty()) {
      result = make(later[size_t(i)]);
    } else {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return results[size_t(i)].has_value(); });
      result = std::move(*results[size_t(i)]);
      results[size_t(i)].reset();
      reported = i + 1;
      guard.unlock();
      changed.notify_all();
    }
    for (const std::string& line : result.LogLines) FFolder.Log(line);
    for (TLanding& landing : result.Landings) FLandings.Add(std::move(landing));
    if (FListener != nullptr) FListener->PageViewProgress(i + 1, count);
  }
}

} // namespace ldk
