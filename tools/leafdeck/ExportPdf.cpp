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
#include "project/LdkProjects.h"
#include "text/Errors.h"
#include "unpack/BookDescription.h"
#include "workfolder/uPathGetter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace ldk::tool {

namespace {

namespace fs = std::filesystem;

// What a signal must not leave behind: the partial document and the
// unpacked book. SIGINT and SIGTERM are blocked in every thread of the
// export and taken by a thread of their own, which removes both and ends the
// process with the signal's status; what the export writes in between is
// removed by the same owner on its ordinary way out.
class TCleanup {
public:
  TCleanup(std::string partial, std::string folder) : FPartial(std::move(partial)), FFolder(std::move(folder)) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&set, s);
    // Threads started from now on (the unpacking's) inherit the mask.
    pthread_sigmask(SIG_BLOCK, &set, &FOldMask);
    FWatcher = std::thread([this, set] {
      int signal = 0;
      while (sigwait(&set, &signal) == 0) {
        if (signal == SIGUSR1 && FDone) return;
        if (signal == SIGINT || signal == SIGTERM) {
          Remove();
          std::_Exit(128 + signal);
        }
      }
    });
  }

  ~TCleanup() {
    FDone = true;
    pthread_kill(FWatcher.native_handle(), SIGUSR1);
    FWatcher.join();
    Remove();
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
  }
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

  // The document is whole: OUT gets it.
  void Keep(const std::string& out) {
    std::error_code ec;
    fs::rename(FPartial, out, ec);
    if (ec) throw Exception("Cannot write \"" + out + "\": " + ec.message());
  }

private:
  std::string FPartial;
  std::string FFolder;
  std::thread FWatcher;
  std::atomic<bool> FDone = false;
  sigset_t FOldMask;

  void Remove() {
    ::unlink(FPartial.c_str());
    if (!FFolder.empty()) DeleteFolderTree(FFolder);
  }
};

// The unpacking's page workers: each holds a few pages' pictures, so that
// more than eight took more memory than the document's 200 MiB on a
// machine of many cores (2,000 pages: 239 MiB with 15 workers, 130 MiB with
// 8, 85 MiB with 4), for little time.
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw Exception("Cannot read \"" + path.string() + "\"");
  return text;
}

// The export's reports: warnings on standard error, a bar for the pages.
class TPdfListener : public IBookPdfListener {
public:
  explicit TPdfListener(TConsoleListener& console) : FConsole(console) {}
  void Warning(const std::string& text) override { FConsole.Notice("warning: " + text); }
  void Progress(int done, int total) override { FConsole.DrawBar(done, total, " PDF"); }

private:
  TConsoleListener& FConsole;
};

} // namespace

void RunPdfExport(const std::string& book, const std::string& out, bool quiet) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  if (fs::is_directory(out, ec)) throw Exception("Cannot write \"" + out + "\": it is a folder");
  const std::string partial = out + ".partial";
  const std::string temporary = MakeTemporaryFolder();
  TCleanup cleanup(partial, temporary);
  TConsoleListener console(false, !quiet && ::isatty(STDERR_FILENO) == 1);
  const TUnpacked unpacked =
      UnpackInto(book, temporary + "/book", console, [&] { return console.Finished(); }, UnpackWorkers());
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
    return opener.File().Read(opener.SizeBlob(page.pos_mobilefile2, page.size_mobilefile2, what), what);
  };
  TPdfListener listener(console);
  const int count = WriteBookPdf(input, partial, listener);
  console.EndBar();
  cleanup.Keep(out);
  if (!quiet)
    std::cout << SummaryLine(out, count, fs::file_size(out, ec), "exported", std::chrono::steady_clock::now() - start)
              << "\n";
}

} // namespace ldk::tool
