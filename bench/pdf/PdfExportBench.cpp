// leafdeck-pdf-export-bench: `leafdeck export --pdf` measured side by side with
// img2pdf on the same JPEG pages, and its peak memory on a long book. A
// program, not a test:
//
//   leafdeck-pdf-export-bench [--pages N] [--rounds N] [--memory-pages N] [--cache DIR] [--keep]
//
// The book is the bench's own (bench/BenchBook.h): N pages of 1600 x 2263
// JPEG with their search texts and no elements. Each round runs both
// commands, in turns, each in a process of its own; the export's time
// includes the unpacking of the book, img2pdf's the reading of the JPEG
// files the book was made from. Memory: the export of a book of
// --memory-pages pages (the N pictures over again), its peak resident size
// as the kernel counts it (wait4), beside that of `leafdeck extract` of the
// same book (the unpacking the export starts with). --keep leaves the books
// and the documents in the temporary folder it names.
#include "../BenchBook.h"

#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ldk::bench;

struct TOptions {
  int Pages = 500;
  int Rounds = 3;
  int MemoryPages = 2000;
  std::string Cache = LEAFDECK_BENCH_CACHE;
  bool Keep = false;
};

struct TRun {
  double Seconds = 0;
  double PeakMiB = 0;
};

// Runs args (args[0] found on PATH unless it holds a slash) with standard
// output and error to /dev/null; raises unless it ends with 0.
TRun Run(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null != nullptr) {
      ::dup2(fileno(null), STDOUT_FILENO);
      ::dup2(fileno(null), STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  TRun run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMiB = usage.ru_maxrss / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + ")");
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

TOptions Parse(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&] {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a number");
      const int value = std::atoi(argv[++i]);
      if (value < 1) throw std::runtime_error(arg + " needs a positive number");
      return value;
    };
    if (arg == "--pages") o.Pages = number();
    else if (arg == "--rounds") o.Rounds = number();
    else if (arg == "--memory-pages") o.MemoryPages = number();
    else if (arg == "--cache" && i + 1 < argc) o.Cache = argv[++i];
    else if (arg == "--keep") o.Keep = true;
    else throw std::runtime_error("usage: leafdeck-pdf-export-bench [--pages N] [--rounds N] [--memory-pages N] [--cache DIR] [--keep]");
  }
  return o;
}

} // namespace

int main(int argc, char** argv) {
  try {
    const TOptions o = Parse(argc, argv);
    if (VIPS_INIT("leafdeck-pdf-export-bench") != 0) throw std::runtime_error("cannot start libvips");
    TBookShape shape;
    shape.Pages = o.Pages;
    shape.PngEvery = 0;
    const TBenchBook book = PrepareBook(o.Cache, shape);
    const std::string leafdeck = std::string(LEAFDECK_BUILD_DIR) + "/leafdeck";
    const fs::path work = fs::temp_directory_path() / ("leafdeck-pdf-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string container = (work / "book.bin").string();
    WriteContainer(book, container, o.Pages, 0, {.Elements = false, .LastPageWord = ""});

    std::vector<std::string> img2pdf = {"img2pdf", "-o", (work / "img2pdf.pdf").string()};
    for (const TBenchPage& page : book.Pages) img2pdf.push_back(page.Large);
    const std::vector<std::string> exporter = {leafdeck, "export", "--pdf", "--quiet", container,
                                               (work / "leafdeck.pdf").string()};
    std::vector<double> ours, theirs;
    for (int r = 0; r < o.Rounds; ++r) {
      // In turns, so that neither always finds the disk cache the other warmed.
      if (r % 2 == 0) {
        ours.push_back(Run(exporter).Seconds);
        theirs.push_back(Run(img2pdf).Seconds);
      } else {
        theirs.push_back(Run(img2pdf).Seconds);
        ours.push_back(Run(exporter).Seconds);
      }
    }
    const double ourSize = double(fs::file_size(work / "leafdeck.pdf"));
    const double theirSize = double(fs::file_size(work / "img2pdf.pdf"));

    TBenchBook longBook = book;
    longBook.Pages.clear();
    while (int(longBook.Pages.size()) < o.MemoryPages)
      longBook.Pages.push_back(book.Pages[longBook.Pages.size() % book.Pages.size()]);
    const std::string longContainer = (work / "long.bin").string();
    WriteContainer(longBook, longContainer, o.MemoryPages, 0, {.Elements = false, .LastPageWord = ""});
    const TRun memory = Run({leafdeck, "export", "--pdf", "--quiet", longContainer, (work / "long.pdf").string()});
    // The unpacking alone, which the export starts with.
    const TRun unpacking = Run({leafdeck, "extract", "--quiet", longContainer, (work / "long").string()});
    if (o.Keep) std::printf("books and documents kept in %s\n", work.c_str());
    else fs::remove_all(work);

    std::printf("%d pages of %d x %d JPEG, %d rounds\n", o.Pages, shape.Width, shape.Height, o.Rounds);
    std::printf("  leafdeck export --pdf (with the unpacking)  %7.2f s  %8.1f MiB\n", Median(ours),
                ourSize / (1024 * 1024));
    std::printf("  img2pdf on the JPEG files                   %7.2f s  %8.1f MiB\n", Median(theirs),
                theirSize / (1024 * 1024));
    std::printf("  time ratio export/img2pdf %.2f, size ratio %.3f\n", Median(ours) / Median(theirs),
                ourSize / theirSize);
    std::printf("%d pages: export --pdf peak memory %.0f MiB in %.1f s (extract alone: %.0f MiB in %.1f s)\n",
                o.MemoryPages, memory.PeakMiB, memory.Seconds, unpacking.PeakMiB, unpacking.Seconds);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "leafdeck-pdf-export-bench: %s\n", e.what());
    return 1;
  }
}
