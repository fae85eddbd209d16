// leafdeck export --pdf [--quiet] BOOK OUT.pdf: the book as one PDF document
// (document/BookPdf.h says what it holds). The book is unpacked as the player
// unpacks it, into a private folder that goes when the export ends; the
// pictures of later chapters, which the unpacking keeps small only, come
// from the container itself.
//
// The document is written to OUT.pdf.partial and takes OUT's name when it is
// whole, so that a failed or interrupted export (SIGINT, SIGTERM) leaves
// nothing; a file at OUT is replaced only then.
#include "ExportPdf.h"

#include "ConsoleListener.h"
#include "Tool.h"

#include "book/MProjects.h"
#include "container/Layout.h"
#include "container/ProSaver.h"
#include "document/BookPdf.h"
#include "pdf/PageWords.h"
#include "project/LdkProjects.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include <pthread.h>
#include <unistd.h>

namespace ldk::tool {

namespace {

namespace fs = std::filesystem;

// The unpacking's page workers: each holds a few pages' pictures, so that
// more than eight took more than 200 MiB on a machine of many cores (2,000
// pages: 239 MiB with 15 workers, 130 MiB with 8, 85 MiB with 4), for
// little time.
int UnpackWorkers() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// No page's picture is larger (as the document reads the unpacked ones).
constexpr uint64_t MaxPictureBytes = uint64_t(512) << 20;

// A private folder for the unpacked book, under $TMPDIR.
std::string MakeTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/leafdeck-pdf-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw Exception("Cannot create a temporary folder in \"" + fs::path(pattern).parent_path().string() +
                    "\": " + std::strerror(errno));
  return pattern;
}

// What a signal must not leave behind: the partial document and the
// unpacked book. SIGINT and SIGTERM are blocked in every thread of the
// export and taken by a thread of their own. It asks the export to stop (its
// listeners raise TInterrupted at their next report, so that the unpacking's
// threads end before anything is removed); should the export not have
// stopped after a few seconds, the thread removes both itself and ends the
// process.
class TInterrupted : public Exception {
public:
  TInterrupted() : Exception("Interrupted") {}
};

class TCleanup {
public:
  explicit TCleanup(std::string partial) : FPartial(std::move(partial)) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&set, s);
    // Threads started from now on (the unpacking's) inherit the mask.
    pthread_sigmask(SIG_BLOCK, &set, &FOldMask);
    FWatcher = std::thread([this, set] {
      int signal = 0;
      while (sigwait(&set, &signal) == 0) {
        if (signal == SIGUSR1 && FDone) return;
        if (signal != SIGINT && signal != SIGTERM) continue;
        FSignal = signal;
        std::unique_lock<std::mutex> guard(FLock);
        if (FChanged.wait_for(guard, std::chrono::seconds(5), [this] { return FDone.load(); })) return;
        guard.unlock();
        Remove();
        std::_Exit(128 + signal);
      }
    });
  }

  ~TCleanup() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FDone = true;
    }
    FChanged.notify_all();
    pthread_kill(FWatcher.native_handle(), SIGUSR1);
    FWatcher.join();
    Remove();
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
  }
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

  // The unpacked book's folder, made under the lock that a signal's removal
  // takes, so that no signal comes between its making and its owner.
  std::string MakeFolder() {
    std::lock_guard<std::mutex> guard(FLock);
    FFolder = MakeTemporaryFolder();
    return FFolder;
  }

  // The signal that asked the export to stop, or 0.
  int Signal() const { return FSignal; }
  void RaiseWhenInterrupted() const {
    if (FSignal != 0) throw TInterrupted();
  }

  // The document is whole: OUT gets it.
  void Keep(const std::string& out) {
    std::error_code ec;
    fs::rename(FPartial, out, ec);
    if (ec) throw Exception("Cannot write \"" + out + "\": " + ec.message());
  }

private:
  std::string FPartial;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FFolder;
  std::thread FWatcher;
  std::atomic<bool> FDone = false;
  std::atomic<int> FSignal = 0;
  sigset_t FOldMask;

  void Remove() {
    std::lock_guard<std::mutex> guard(FLock);
    ::unlink(FPartial.c_str());
    if (!FFolder.empty()) DeleteFolderTree(FFolder);
  }
};

// The unpacking's reports on the terminal, each first asking whether the
// export is to stop.
class TStoppableListener : public IUnpackListener {
public:
  TStoppableListener(TConsoleListener& console, const TCleanup& cleanup) : FConsole(console), FCleanup(cleanup) {}
  void Caption(const std::string& text) override { Pass([&] { FConsole.Caption(text); }); }
  void Progress(int32_t done, int32_t total) override { Pass([&] { FConsole.Progress(done, total); }); }
  void Done() override { Pass([&] { FConsole.Done(); }); }
  void Notice(const std::string& text) override { Pass([&] { FConsole.Notice(text); }); }
  void PageViewProgress(int32_t done, int32_t total) override {
    Pass([&] { FConsole.PageViewProgress(done, total); });
  }

private:
  TConsoleListener& FConsole;
  const TCleanup& FCleanup;
  template <class F> void Pass(F report) {
    FCleanup.RaiseWhenInterrupted();
    report();
  }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw Exception("Cannot read \"" + path.string() + "\"");
  return text;
}

// The export's reports: warnings on standard error, a bar for the pages.
class TPdfListener : public IBookPdfListener {
public:
  TPdfListener(TConsoleListener& console, const TCleanup& cleanup) : FConsole(console), FCleanup(cleanup) {}
  void Warning(const std::string& text) override { FConsole.Notice("warning: " + text); }
  void Progress(int done, int total) override {
    FCleanup.RaiseWhenInterrupted();
    FConsole.DrawBar(done, total, " PDF");
  }

private:
  TConsoleListener& FConsole;
  const TCleanup& FCleanup;
};

void Export(const std::string& book, const std::string& out, bool quiet, TCleanup& cleanup) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  const std::string partial = out + ".partial";
  const std::string temporary = cleanup.MakeFolder();
  TConsoleListener console(false, !quiet && ::isatty(STDERR_FILENO) == 1);
  TStoppableListener stoppable(console, cleanup);
  const TUnpacked unpacked =
      UnpackInto(book, temporary + "/book", stoppable, [&] { return console.Finished(); }, UnpackWorkers());
  const fs::path files = fs::path(unpacked.Root) / "files";

  // The container again, for what the unpacking does not write out.
  TProjectOpener opener;
  opener.Open(book);
  std::vector<const TMPage*> pages;
  for (int c = 0; c < opener.Book()->Chapters->Count(); ++c) {
    const TMPages& list = *opener.Book()->Chapters->Items(c)->Pages;
    for (int i = 0; i < list.Count(); ++i) pages.push_back(list.Items(i));
  }
  const TLdkProject& project = *opener.Project();

  TBookPdfInput input;
  input.Files = files.string();
  input.Description = ReadText(files / BookDescriptionFile);
  const std::string toc = std::string(project.toc->filename);
  try {
    input.ContentsFile = (files / layout::Toc(toc.empty() ? "toc.xml" : toc)).string();
  } catch (const std::exception&) {
    // A name the unpacking refuses was never written.
  }
  input.Metadata.Subject = std::string(project.tag_description);
  input.Metadata.Keywords = std::string(project.tag_keywords);
  input.Metadata.Creator = std::string("Leafdeck ") + LEAFDECK_VERSION;
  input.LargePicture = [&](int index) -> std::optional<std::string> {
    if (index < 0 || size_t(index) >= pages.size() || pages[size_t(index)]->pos_mobilefile2 == 0)
      return std::nullopt;
    const TMPage& page = *pages[size_t(index)];
    const std::string what = "the picture of page " + std::to_string(index + 1);
    const TBlobRange blob = opener.SizeBlob(page.pos_mobilefile2, page.size_mobilefile2, what);
    if (blob.Length > MaxPictureBytes)
      throw Exception("the picture of " + std::to_string(blob.Length) + " bytes is too large");
    return opener.File().Read(blob, what);
  };
  TPdfListener listener(console, cleanup);
  // A page's words where the book keeps their places (its words file, as a
  // book made from a PDF has it), in the page's units: the book's page size.
  const nlohmann::json description = nlohmann::json::parse(input.Description, nullptr, false);
  input.Words = [&](int index) -> std::optional<std::vector<TTextRun>> {
    const nlohmann::json* page = nullptr;
    if (description.is_object() && description.contains("pages") && description["pages"].is_array() &&
        size_t(index) < description["pages"].size())
      page = &description["pages"][size_t(index)];
    if (page == nullptr || !page->is_object() || !page->contains("words") || !(*page)["words"].is_string())
      return std::nullopt;
    const double width = description.value("pageWidth", 0.0), height = description.value("pageHeight", 0.0);
    try {
      const fs::path name = files / (*page)["words"].get<std::string>();
      if (fs::file_size(name) > TPageWordsLimits::Bytes) return std::nullopt;
      std::vector<TTextRun> runs;
      for (const TPlacedWord& word : DecodePageWords(ReadText(name)).Words)
        runs.push_back({word.Text, word.X * width / PageWordsUnit, word.Y * height / PageWordsUnit,
                        word.Width * width / PageWordsUnit, word.Height * height / PageWordsUnit});
      return runs;
    } catch (const std::exception& e) {
      listener.Warning("page " + std::to_string(index + 1) + ": its words file cannot be read (" + MessageOf(e) +
                       "), so its text is laid over it");
      return std::nullopt;
    }
  };
  const int count = WriteBookPdf(input, partial, listener);
  console.EndBar();
  cleanup.Keep(out);
  if (!quiet)
    std::cout << SummaryLine(out, count, fs::file_size(out, ec), "exported", std::chrono::steady_clock::now() - start)
              << "\n";
}

} // namespace

void RunPdfExport(const std::string& book, const std::string& out, bool quiet) {
  std::error_code ec;
  if (fs::is_directory(out, ec)) throw Exception("Cannot write \"" + out + "\": it is a folder");
  int signal = 0;
  {
    TCleanup cleanup(out + ".partial");
    try {
      Export(book, out, quiet, cleanup);
    } catch (const std::exception&) {
      signal = cleanup.Signal();
      if (signal == 0) throw;
    }
  }
  // Ended by a signal, once everything is removed: the shell's status for it.
  if (signal != 0) std::_Exit(128 + signal);
}

} // namespace ldk::tool
