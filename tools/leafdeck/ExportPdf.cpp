// leafdeck export --pdf [--quiet] BOOK OUT.pdf: the book as one PDF document
// (document/BookPdf.h says what it holds). The book is unpacked as the player
// unpacks it, into a private folder that goes when the export ends, and
// written from there as the player's "Save as PDF…" writes it
// (pdfexport/UnpackedBookPdf.h).
//
// The document is written to OUT.pdf.partial and takes OUT's name when it is
// whole, so that a failed or interrupted export (SIGINT, SIGTERM) leaves
// nothing; a file at OUT is replaced only then.
#include "ExportPdf.h"

#include "ConsoleListener.h"
#include "Tool.h"

#include "pdfexport/UnpackedBookPdf.h"
#include "text/Errors.h"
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
  const std::string temporary = cleanup.MakeFolder();
  TConsoleListener console(false, !quiet && ::isatty(STDERR_FILENO) == 1);
  TStoppableListener stoppable(console, cleanup);
  const TUnpacked unpacked =
      UnpackInto(book, temporary + "/book", stoppable, [&] { return console.Finished(); }, UnpackWorkers());

  const TUnpackedBookPdf document(book, (fs::path(unpacked.Root) / "files").string());
  TPdfListener listener(console, cleanup);
  const int count = document.Write(out, listener);
  console.EndBar();
  TUnpackedBookPdf::Keep(out);
  if (!quiet)
    std::cout << SummaryLine(out, count, fs::file_size(out, ec), "exported", std::chrono::steady_clock::now() - start)
              << "\n";
}

} // namespace

void RunPdfExport(const std::string& book, const std::string& out, bool quiet) {
  RefuseFolderTarget(out);
  int signal = 0;
  {
    TCleanup cleanup(PartialPdfPath(out));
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
