// The page view's own files of the chapters after the first, which the
// book's own movie never shows: each page's small picture and thumbnail,
// made from one decode of its large picture, its search text, its elements'
// files (and videos' previews) and its download; and the words file of
// every chapter's page, which only the page view reads. They are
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

// A search text larger than this is no page's text.
constexpr uint64_t MaxPageTextBytes = uint64_t(4) << 20;
// Nor is an element's file or a download larger than this one of the book's.
constexpr uint64_t MaxPageFileBytes = uint64_t(2) << 30;
// Nor a words file larger than the 4 MiB its format allows.
constexpr uint64_t MaxWordsFileBytes = uint64_t(4) << 20;

struct TLaterPage {
  int Number = 0; // through the whole book, from 0
  const TMPage* Page = nullptr;
  // Of a later chapter: all its files; of the first, its words only.
  bool Later = true;
};

struct TLaterResult {
  bool PicturesFailed = false;
  bool TextFailed = false;
  bool DownloadFailed = false;
  bool WordsFailed = false;
  // The element files and previews, by their names in the description.
  std::vector<std::string> FilesFailed;
  // The failures' lines and the libraries' warnings, logged in the page's turn.
  std::vector<std::string> LogLines;
};

std::string Failure(int number, const std::string& what, const std::exception& e) {
  const std::string message = MessageOf(e);
  return "Page view: page " + std::to_string(number + 1) + ": no " + what + ": " +
         (message.empty() ? "unknown error" : message);
}

// What a page whose work could not be done at all lacks: every file.
TLaterResult Lost(const TLaterPage& job) {
  TLaterResult result;
  const TMPage& page = *job.Page;
  result.WordsFailed = page.pos_words != 0;
  if (!job.Later) return result;
  result.PicturesFailed = result.TextFailed = result.DownloadFailed = true;
  for (int j = 0; j < page.elem->Count(); ++j) {
    const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
    if (element == nullptr) continue;
    result.FilesFailed.push_back(PageViewElement(job.Number, j, element->src));
    if (const auto* video = dynamic_cast<const TMVid*>(element))
      result.FilesFailed.push_back(PageViewPreview(job.Number, j, video->preview));
  }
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
  FPageViewGaps.Pictures.clear();
  FPageViewGaps.Texts.clear();
  FPageViewGaps.Files.clear();
  FPageViewGaps.Words.clear();
  const bool downloads = Project().navbtn->download;
  std::vector<TLaterPage> later;
  bool laterFiles = false, words = false;
  int number = 0;
  for (int c = 0; c < Book().Chapters->Count(); ++c) {
    const TMPages& pages = *Book().Chapters->Items(c)->Pages;
    for (int i = 0; i < pages.Count(); ++i, ++number) {
      const TMPage* page = pages.Items(i);
      const bool files = c > 0 && (page->pos_mobilefile2 != 0 || page->pos_search_ != 0 || HasFileElements(*page) ||
                                   (downloads && page->pos_download_ != 0));
      if (files || page->pos_words != 0) later.push_back({number, page, c > 0});
      laterFiles = laterFiles || files;
      words = words || page->pos_words != 0;
    }
  }
  if (later.empty()) return;
  std::vector<std::string> folders;
  if (laterFiles) folders = {"pages", "thumbs", "texts", "elements", "downloads"};
  if (words) folders.push_back("words");
  MakePageViewFolders(folders);

  auto make = [&](const TLaterPage& job) {
    TLaterResult out;
    TLogCapture capture;
    const TMPage& page = *job.Page;
    // A copy of a blob of the page's own, within the bounds of one such file.
    auto copy = [&](uint32_t pos, uint32_t size, const std::string& what, const std::string& relative,
                    uint64_t limit = MaxPageFileBytes, const char* noun = "file") {
      const TBlobRange blob = FOpener.SizeBlob(pos, size, what);
      if (blob.Length > limit)
        throw Exception(std::string("the ") + noun + " of " + std::to_string(blob.Length) + " bytes is too large");
      FOpener.File().CopyToFile(blob, FixedTarget(relative), what);
    };
    const std::string n = std::to_string(job.Number + 1);
    if (page.pos_words != 0) {
      try {
        copy(page.pos_words, page.size_words, "page view words " + n, PageViewWords(job.Number), MaxWordsFileBytes,
             "words file");
      } catch (const std::exception& e) {
        out.WordsFailed = true;
        LogMessage(Failure(job.Number, "words", e));
      }
    }
    if (!job.Later) {
      out.LogLines = capture.Take();
      return out;
    }
    if (page.pos_search_ != 0) {
      try {
        copy(page.pos_search_, page.size_search_, "page view text " + n, PageViewText(job.Number), MaxPageTextBytes,
             "text");
      } catch (const std::exception& e) {
        out.TextFailed = true;
        LogMessage(Failure(job.Number, "text", e));
      }
    }
    if (page.pos_mobilefile2 != 0) {
      try {
        const std::string what = "page view picture " + n;
        const TBlobRange blob = FOpener.SizeBlob(page.pos_mobilefile2, page.size_mobilefile2, what);
        if (blob.Length > MaxPictureFileBytes)
          throw Exception("the picture of " + std::to_string(blob.Length) + " bytes is too large");
        const std::string small = FixedTarget(PageViewSmall(job.Number, page.mobilefile1));
        const std::string thumb = FixedTarget(PageViewThumb(job.Number, page.mobilefile1));
        TPagePicture picture(FOpener.File().Read(blob, what), page.mobilefile2);
        picture.Decode(FitSize(picture.Width(), picture.Height(), 800, 800));
        WritePictureFile(small, picture.ScaleToFit(small, 800, 800));
        WritePictureFile(thumb, picture.ScaleToFit(thumb, 200, 200));
      } catch (const std::exception& e) {
        out.PicturesFailed = true;
        LogMessage(Failure(job.Number, "pictures", e));
      }
    }
    for (int j = 0; j < page.elem->Count(); ++j) {
      const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->Items(j));
      if (element == nullptr) continue;
      const std::string k = std::to_string(j + 1);
      if (WithoutFile(*element)) {
        LogMessage("Page view: page " + n + ": element " + k + " has no file, so it is left out");
      } else if (element->pos_ != 0) {
        const std::string file = PageViewElement(job.Number, j, element->src);
        try {
          copy(element->pos_, element->size_, "page view element " + n + "-" + k, file);
        } catch (const std::exception& e) {
          out.FilesFailed.push_back(file);
          LogMessage(Failure(job.Number, "element " + k, e));
        }
      }
      const auto* video = dynamic_cast<const TMVid*>(element);
      if (video == nullptr || video->pos_pre_ == 0) continue;
      const std::string preview = PageViewPreview(job.Number, j, video->preview);
      try {
        copy(video->pos_pre_, video->size_pre_, "page view preview " + n + "-" + k, preview);
      } catch (const std::exception& e) {
        out.FilesFailed.push_back(preview);
        LogMessage(Failure(job.Number, "preview of element " + k, e));
      }
    }
    if (downloads && page.pos_download_ != 0) {
      try {
        copy(page.pos_download_, page.size_download_, "page view download " + n,
             PageViewDownload(job.Number, page.download));
      } catch (const std::exception& e) {
        out.DownloadFailed = true;
        LogMessage(Failure(job.Number, "download", e));
      }
    }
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
        result = Lost(later[size_t(index)]);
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
    for (const std::string& line : result.LogLines) LogMessage(line);
    const int page = later[size_t(i)].Number;
    if (result.PicturesFailed) FPageViewGaps.Pictures.push_back(page);
    if (result.TextFailed) FPageViewGaps.Texts.push_back(page);
    if (result.DownloadFailed) FPageViewGaps.Downloads.push_back(page);
    if (result.WordsFailed) FPageViewGaps.Words.push_back(page);
    FPageViewGaps.Files.insert(FPageViewGaps.Files.end(), result.FilesFailed.begin(), result.FilesFailed.end());
    if (FListener != nullptr) FListener->PageViewProgress(i + 1, count);
  }
}

} // namespace ldk
