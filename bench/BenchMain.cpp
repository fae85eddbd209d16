// leafdeck-bench: the page unpacking measured side by side, in one run,
// with the naive pipeline and with a libjpeg-turbo floor, on a generated
// book; the quality of the 800-box picture; the peak memory of unpacking a
// book with a 1 GiB download file. Each measurement runs in a child process
// of its own (this program again), so that each peak memory is its own.
//
//   leafdeck-bench [--pages N] [--png-every N] [--rounds N] [--workers N]
//                  [--naive-pages N] [--quality-pages N] [--no-large] [--cache DIR]
#include "BenchBook.h"
#include "BenchVariants.h"

#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ldk::bench {

namespace {

namespace fs = std::filesystem;

// Zero for Workers or NaivePages means not given; Parse replaces it, so later code sees real
// numbers. Child is empty in the process the user starts and holds the variant's name in those
// that Spawn starts.
struct TOptions {
  TBookShape Book;
  int Rounds = 1;
  int Workers = 0;
  int NaivePages = 0;
  int QualityPages = 20;
  bool Large = true;
  std::string Cache = LEAFDECK_BENCH_CACHE;
  std::string Child;
  std::string WriteBook; // only write the book's container there (for bench/pageview)
};

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "leafdeck-bench: %s\n"
               "usage: leafdeck-bench [--pages N] [--png-every N] [--rounds N] [--workers N]\n"
               "                      [--naive-pages N] [--quality-pages N] [--no-large] [--cache DIR]\n"
               "       leafdeck-bench --write-book PATH [--pages N] [--png-every N] [--cache DIR]\n",
               problem.c_str());
  std::exit(2);
}

TOptions Parse(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument by moving i on, so the loop does not meet the number as an option.
    // Trailing characters, as in 12x, are refused. So is an overflowing number, because strtol
    // then returns a limit far outside the range.
    auto number = [&](int low) {
      if (i + 1 >= argc) Usage(arg + " needs a number");
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < low || value > 100000) Usage("bad value for " + arg);
      return int(value);
    };
    // An option given twice keeps its last value. main relies on this when it appends settings to
    // the user's own arguments for the children.
    if (arg == "--pages") o.Book.Pages = number(1);
    else if (arg == "--png-every") o.Book.PngEvery = number(0);
    else if (arg == "--rounds") o.Rounds = number(1);
    else if (arg == "--workers") o.Workers = number(1);
    else if (arg == "--naive-pages") o.NaivePages = number(1);
    else if (arg == "--quality-pages") o.QualityPages = number(1);
    else if (arg == "--no-large") o.Large = false;
    else if (arg == "--cache" && i + 1 < argc) o.Cache = argv[++i];
    else if (arg == "--child" && i + 1 < argc) o.Child = argv[++i];
    else if (arg == "--write-book" && i + 1 < argc) o.WriteBook = argv[++i];
    else Usage("unknown argument " + arg);
  }
  // hardware_concurrency may return 0 when the count is unknown.
  if (o.Workers == 0) o.Workers = int(std::max(1u, std::thread::hardware_concurrency()));
  if (o.NaivePages == 0 || o.NaivePages > o.Book.Pages) o.NaivePages = o.Book.Pages;
  return o;
}

// Parent and child work out the same path from the same options, so it is not passed along. The
// page count is in the name because books of different lengths share the folder.
std::string ContainerOf(const TBenchBook& book) {
  return book.Folder + "/book-" + std::to_string(book.Shape.Pages) + ".bin";
}

// ---------------------------------------------------------------------------
// Child side

// The peak resident size of this process since it started this program.
// (The rusage of a child counts the parent's pages it shared before exec.)
long PeakKiB() {
  // The VmHWM line gives the highest resident size in KiB; strtol skips the blanks before the
  // number and stops at the unit. Without such a line the result is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Runs one variant and prints its figures as lines of a key and numbers, which Spawn in the parent
// reads back from the pipe.
int RunChild(const TOptions& o) {
  if (VIPS_INIT("leafdeck-bench") != 0) throw std::runtime_error("cannot start libvips");
  // libvips would otherwise remember operations by their arguments. RunNaive writes every page to
  // the same scratch names, so a remembered load could return an earlier page, and repeated work
  // would look too fast.
  vips_cache_set_max(0);
  // The parent has already filled the cache, so this finds the files and draws nothing that would
  // count in the time or memory.
  const TBenchBook book = PrepareBook(o.Cache, o.Book);
  TVariantOptions options;
  options.Workers = o.Workers;
  options.QualityPages = o.QualityPages;
  const int pages = o.Book.Pages;
  // These names have to match the ones RunParent passes with --child.
  if (o.Child == "naive") RunNaive(book, o.NaivePages);
  else if (o.Child == "unpack1") RunUnpack(book, ContainerOf(book), pages, TVariantOptions{1, o.QualityPages});
  else if (o.Child == "unpackN") RunUnpack(book, ContainerOf(book), pages, options);
  else if (o.Child == "pictures1") RunPictures(book, pages, 1);
  else if (o.Child == "picturesN") RunPictures(book, pages, o.Workers);
  else if (o.Child == "floor") RunFloor(book, pages);
  else if (o.Child == "quality") RunQuality(book, options);
  else if (o.Child == "large") RunLargeDownload(book, options);
  else throw std::runtime_error("unknown variant " + o.Child);
  // Covers all threads of the process, and the preparation as well as the measured loop. 1 s and
  // 250000 microseconds make 1250 ms.
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("cpu_ms %.3f\n", (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1e3 +
                                   (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e3);
  std::printf("peak_kib %ld\n", PeakKiB());
  std::fflush(stdout);
  return 0;
}

// ---------------------------------------------------------------------------
// Parent side

struct TResult {
  std::map<std::string, std::vector<double>> Values;
  double PeakMiB = 0;
  bool Ok = false;
};

// Starts this program again with args and waits for it. A child that fails does not throw here; it
// comes back with Ok false, and the caller decides what that means.
TResult Spawn(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Reached only when execv fails. _Exit leaves without flushing output buffers copied from the
    // parent, whose contents would then appear twice, and the status makes Ok false.
    std::_Exit(127);
  }
  ::close(out[1]);
  // The reading goes on to the end of the pipe, which comes only when all its write ends are
  // closed; hence the close of the parent's own end above. Waiting for the child first could hang,
  // since a child that has filled the pipe stops until someone reads.
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  TResult result;
  result.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Linux gives ru_maxrss in KiB. This is a fallback: the child's own peak_kib replaces it below
  // when there is one.
  result.PeakMiB = usage.ru_maxrss / 1024.0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    double v = 0;
    while (fields >> v) result.Values[key].push_back(v);
  }
  if (result.Values.count("peak_kib")) result.PeakMiB = result.Values["peak_kib"][0] / 1024.0;
  return result;
}

// Takes v by value because the sorting must not disturb the caller's order. An even count gives
// the mean of the middle two: 1, 2, 4, 9 gives 3. Empty input gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// One row of the table. RunParent adds the figures of each round that worked to the lists; a
// failed round adds none and sets Failed, and then the row says failed whatever the other rounds
// gave.
struct TVariant {
  std::string Name;  // child variant
  std::string Label; // what the table says
  int Pages = 0;
  bool Parallel = false; // pages side by side: no per-page time of its own
  // Over the rounds: per-page median, per-page mean of the page step, page step total, peak memory,
  // processor time per page (the whole child, all its threads).
  std::vector<double> Median, Mean, Total, Peak, Cpu;
  bool Failed = false;
};

int RunParent(const TOptions& o, const std::vector<std::string>& base) {
  if (VIPS_INIT("leafdeck-bench") != 0) throw std::runtime_error("cannot start libvips");
  // Done before any child starts, so that drawing the pages falls into no measurement.
  const TBenchBook book = PrepareBook(o.Cache, o.Book);
  const std::string container = ContainerOf(book);
  // A container that exists is used as it is, so a change to what WriteContainer writes shows only
  // after GeneratorVersion is raised or the cache is emptied. The rename keeps a half-written file
  // from being taken for a whole one.
  if (!fs::exists(container)) {
    WriteContainer(book, container + ".part", o.Book.Pages);
    fs::rename(container + ".part", container);
  }
  int pngPages = 0;
  for (const TBenchPage& p : book.Pages) pngPages += p.Png ? 1 : 0;
  const std::string loadBefore = LoadAverage();

  auto variant = [](std::string name, std::string label, int pages, bool parallel) {
    TVariant v;
    v.Name = std::move(name);
    v.Label = std::move(label);
    v.Pages = pages;
    v.Parallel = parallel;
    return v;
  };
  const std::string workers = std::to_string(o.Workers);
  std::vector<TVariant> variants = {
      variant("naive", "(a) naive: 4 full decodes, 1 thread", o.NaivePages, false),
      variant("unpack1", "(b) Leafdeck unpacking, 1 worker", o.Book.Pages, false),
      variant("unpackN", "(c) Leafdeck unpacking, " + workers + " workers", o.Book.Pages, true),
      variant("floor", "(d) floor: turbojpeg reduced + bilinear", o.Book.Pages, false),
      variant("pictures1", "    page pictures alone, 1 thread", o.Book.Pages, false),
      variant("picturesN", "    page pictures alone, " + workers + " threads", o.Book.Pages, true),
  };

  // Each round runs every variant once, so that a busy spell of the machine is spread over the
  // variants instead of falling on one.
  for (int round = 0; round < o.Rounds; ++round) {
    for (TVariant& v : variants) {
      std::fprintf(stderr, "leafdeck-bench: round %d/%d: %s\n", round + 1, o.Rounds, v.Label.c_str());
      std::vector<std::string> args = base;
      args.insert(args.end(), {"--child", v.Name});
      TResult r = Spawn(args);
      if (!r.Ok || r.Values["page_ms"].empty()) {
        v.Failed = true;
        continue;
      }
      const std::vector<double>& pages = r.Values.at("page_ms");
      // Where pages overlap, their times add up to more than passed on the clock, so the child's
      // pages_ms is used. Ten pages of 40 ms on two threads take about 200 ms, and the mean
      // becomes 20. The naive and floor variants print no pages_ms; there the page times are added
      // up.
      const double step = r.Values.count("pages_ms") ? r.Values.at("pages_ms")[0] : Mean(pages) * double(pages.size());
      v.Median.push_back(Median(pages));
      v.Mean.push_back(step / double(pages.size()));
      v.Total.push_back(r.Values.count("total_ms") ? r.Values.at("total_ms")[0] : step);
      v.Peak.push_back(r.PeakMiB);
      if (r.Values.count("cpu_ms")) v.Cpu.push_back(r.Values.at("cpu_ms")[0] / double(pages.size()));
    }
  }
  std::fprintf(stderr, "leafdeck-bench: quality\n");
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--child", "quality"});
  TResult quality = Spawn(args);
  TResult large;
  if (o.Large) {
    std::fprintf(stderr, "leafdeck-bench: 1 GiB download\n");
    args = base;
    args.insert(args.end(), {"--child", "large"});
    large = Spawn(args);
  }

  std::printf("leafdeck-bench: %d pages (%d JPEG, %d PNG) of %d x %d, JPEG quality %d; %d workers; %d round%s\n",
              o.Book.Pages, o.Book.Pages - pngPages, pngPages, o.Book.Width, o.Book.Height, o.Book.Quality,
              o.Workers, o.Rounds, o.Rounds == 1 ? "" : "s");
  std::printf("load average before %s, after %s\n\n", loadBefore.c_str(), LoadAverage().c_str());
  std::printf("%-44s %10s %10s %10s %9s %10s\n", "", "per page", "per page", "page step", "peak", "cpu per");
  std::printf("%-44s %10s %10s %10s %9s %10s\n", "variant", "median", "mean", "total", "memory", "page");
  std::printf("(mean: the page step's time over its pages, the only per-page figure for pages side by side;\n"
              " cpu: processor time of the whole run, all threads, over its pages: what other programs on\n"
              " the machine do not change much)\n");
  auto at = [&](const std::string& name) -> const TVariant& {
    return *std::find_if(variants.begin(), variants.end(), [&](const TVariant& v) { return v.Name == name; });
  };
  for (const TVariant& v : variants) {
    if (v.Failed || v.Median.empty()) {
      std::printf("%-44s failed\n", v.Label.c_str());
      continue;
    }
    char median[32] = "         -";
    if (!v.Parallel) std::snprintf(median, sizeof median, "%7.2f ms", Median(v.Median));
    // The total is worked out from the mean, so it agrees with the column beside it: 25 ms over
    // 100 pages gives 2.50 s.
    std::printf("%-44s %10s %7.2f ms %8.2f s %5.0f MiB %7.2f ms\n", v.Label.c_str(), median, Median(v.Mean),
                Median(v.Mean) * v.Pages / 1000.0, Median(v.Peak), Median(v.Cpu));
  }
  const double a = Median(at("naive").Median), b = Median(at("unpack1").Median), d = Median(at("floor").Median);
  // Pages side by side have no median of their own, so c is compared with b by the mean.
  const double bStep = Median(at("unpack1").Mean), cStep = Median(at("unpackN").Mean);
  auto mark = [](bool ok) { return ok ? "met" : "NOT met"; };
  std::printf("\nratios   b/a = %.3f  (per-page medians; target <= 0.12, %s)\n", b / a, mark(b / a <= 0.12));
  std::printf("         c/b = %.3f  (page step times; target <= 0.6 on two cores, %s)\n", cStep / bStep,
              mark(cStep / bStep <= 0.6));
  std::printf("         b/d = %.3f  (per-page medians; target <= 1.25, %s)\n", b / d, mark(b / d <= 1.25));
  std::printf("         d/a = %.3f  (the floor itself against the naive pipeline)\n",
              d / a);
  if (o.Rounds > 1) {
    // Other programs come and go; the quietest round of each variant shows
    // what the machine gives when it is left alone.
    auto best = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    // Each minimum is taken on its own, so one ratio can combine different rounds.
    const double ba = best(at("naive").Median), bb = best(at("unpack1").Median), bd = best(at("floor").Median);
    std::printf("best round of each: b/a = %.3f  c/b = %.3f  b/d = %.3f  d/a = %.3f\n", bb / ba,
                best(at("unpackN").Mean) / best(at("unpack1").Mean), bb / bd, bd / ba);
  }

  // The child prints the mean and then the lowest value. A key that is absent, as after a failed
  // child, shows as a dash.
  auto psnr = [&](const char* key) {
    auto it = quality.Values.find(key);
    if (it == quality.Values.end() || it->second.size() < 2) return std::string("-");
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (min %.2f) dB", it->second[0], it->second[1]);
    return std::string(text);
  };
  const int qualityPages = quality.Values.count("quality_pages") ? int(quality.Values["quality_pages"][0]) : 0;
  std::printf("\nquality  PSNR of the 800-box picture against full-resolution Lanczos-3, mean over %d pages:\n",
              qualityPages);
  std::printf("         Leafdeck %s; as written (JPEG quality 75) %s\n", psnr("psnr_ours").c_str(),
              psnr("psnr_ours_file").c_str());
  std::printf("         naive    %s; as written %s\n", psnr("psnr_naive").c_str(), psnr("psnr_naive_file").c_str());
  std::printf("         floor    %s; as written %s\n", psnr("psnr_floor").c_str(), psnr("psnr_floor_file").c_str());
  // Entry 1 is the lowest value, so every measured page has to reach 31 dB and not just their
  // mean.
  if (quality.Values.count("psnr_ours"))
    std::printf("         target: Leafdeck >= 31 dB, %s\n", mark(quality.Values["psnr_ours"][1] >= 31));
  // The child prints download_bytes only after it has found the unpacked file, so its absence
  // counts as a failure too.
  if (o.Large) {
    if (!large.Ok || !large.Values.count("download_bytes"))
      std::printf("\nmemory   1 GiB download: failed\n");
    else
      std::printf("\nmemory   unpacking a book with a %.0f MiB download file, %d workers: peak %.0f MiB "
                  "(target <= 200 MiB, %s)\n",
                  large.Values["download_bytes"][0] / 1048576.0, o.Workers, large.PeakMiB,
                  mark(large.PeakMiB <= 200));
  }
  return 0;
}

} // namespace

} // namespace ldk::bench

int main(int argc, char** argv) {
  using namespace ldk::bench;
  const TOptions options = Parse(argc, argv);
  try {
    if (!options.WriteBook.empty()) {
      // The page view's bench reads the book as a reader would: the pages
      // and their texts, no element over them, a word on the last page only.
      if (VIPS_INIT("leafdeck-bench") != 0) throw std::runtime_error("cannot start libvips");
      const TBenchBook book = PrepareBook(options.Cache, options.Book);
      // The word is not in the lexicon of Words, so a search for it can hit the last page only.
      WriteContainer(book, options.WriteBook, options.Book.Pages, 0, {.Elements = false, .LastPageWord = "zebrafinch"});
      return 0;
    }
    if (!options.Child.empty()) return RunChild(options);
    // The children get the same book and settings, and the variant.
    std::vector<std::string> base = {argv[0]};
    for (int i = 1; i < argc; ++i) base.push_back(argv[i]);
    // The worker count goes after the user's own options, where it wins. argv[0] only gives the
    // child its name; the program that Spawn runs is /proc/self/exe.
    base.insert(base.end(), {"--workers", std::to_string(options.Workers)});
    return RunParent(options, base);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "leafdeck-bench: %s\n", e.what());
    return 1;
  }
}
