// leafdeck-pack-bench: `leafdeck pack DOC.pdf OUT` (pictures, text, the
// words' places and the container) against poppler's `pdftoppm -jpeg` at
// the same resolution, side by side in one run, each run a process of its
// own, on two cores and on every core, in rounds that alternate the order;
// then the peak memory of pack of a long PDF, the pictures' PSNR against
// pdftoppm's drawing at four times the resolution, reduced, and the page
// view's first page of the book beside the same book made from its
// pictures alone (bench/pdf/first-page.js). A program, not a test:
//
//   build/bench/leafdeck-pack-bench [--pages 500] [--dpi 150] [--rounds 3]
//       [--memory-pages 2000] [--two-cores 2,3] [--psnr-pages 1,2,4,250]
//       [--view-rounds 5] [--no-view]
//
// pdftoppm is poppler-utils' (`apt-get install poppler-utils`); it is run,
// never linked.
#include "BenchPdf.h"

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare environ; Run passes it on so that a child gets this
// process's environment, PATH included.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;
using vips::VImage;

const std::string BinaryDir = LEAFDECK_BINARY_DIR;
const std::string SourceDir = LEAFDECK_SOURCE_DIR;

struct TOptions {
  int Pages = 500;
  double Dpi = 150;
  int Rounds = 3;
  int MemoryPages = 2000;
  std::string TwoCores; // empty: the two most idle
  std::vector<int> PsnrPages = {1, 2, 4, 250};
  int ViewRounds = 5;
  bool View = true;
};

// Ok stays false until Run has seen an exit status of 0, so a program that could not be started
// also reads as failed, with its times at 0.
struct TRun {
  double Seconds = 0;
  double CpuSeconds = 0; // user + system of the process and the children it waited for
  long MaxRssKiB = 0;    // of the largest single process among them
  bool Ok = false;
};

// Peak memory of a process tree, sampled from /proc every 20 ms: the sum of
// the proportional set sizes (shared pages counted once) and of the
// resident sizes, and the root's own resident size.
class TTreeSampler {
public:
  explicit TTreeSampler(pid_t root) : Root(root), Thread([this] { Loop(); }) {}
  // Blocks until the loop sees Stop, which can take one more sample and its 20 ms sleep.
  ~TTreeSampler() {
    Stop = true;
    Thread.join();
  }
  // Each peak is kept on its own, so the four values may come from different samples.
  long PeakPssKiB = 0, PeakRssKiB = 0, PeakRootRssKiB = 0;
  int PeakProcesses = 0;

private:
  // Value of the first line that starts with key: atol skips the blanks and stops at the unit, so
  // "VmRSS:   1234 kB" gives 1234. A file that cannot be read, such as that of a process that has
  // just ended, gives 0 and adds nothing to the sums.
  static long Field(const std::string& file, const char* key) {
    std::ifstream in(file);
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
      if (line.compare(0, n, key) == 0)
        return std::atol(line.c_str() + n);
    return 0;
  }

  // Root and its descendants at this moment: one pass over /proc maps each parent to its children,
  // then the list is grown from Root down. Root is in the result even when it has already ended.
  std::vector<pid_t> Tree() const {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
        continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat;
      std::getline(in, stat);
      // The command name stands in parentheses and may itself hold blanks or parentheses, so the
      // fields are counted from the last one: "42 (a b) c) S 7" gives state S and parent 7. A
      // process that ended meanwhile leaves an empty line and is skipped.
      const size_t close = stat.rfind(')');
      if (close == std::string::npos)
        continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
        children.emplace(parent, std::atoi(name.c_str()));
    }
    std::vector<pid_t> tree = {Root};
    // The vector grows while it is walked, so that children of children are found too; an index
    // stays valid when push_back moves the elements, an iterator would not.
    for (size_t i = 0; i < tree.size(); ++i) {
      auto [from, to] = children.equal_range(tree[i]);
      for (auto it = from; it != to; ++it)
        tree.push_back(it->second);
    }
    return tree;
  }

  // Runs on the sampler's own thread. The processes are read one after another, so a sum is close
  // to one moment's memory but not exactly it, and a peak shorter than the pause can be missed.
  void Loop() {
    while (!Stop) {
      long pss = 0, rss = 0;
      const std::vector<pid_t> tree = Tree();
      for (pid_t pid : tree) {
        const std::string proc = "/proc/" + std::to_string(pid);
        // A page mapped by four processes counts a quarter in each one's Pss, so the sum holds it
        // once; the sum of VmRSS holds it four times.
        pss += Field(proc + "/smaps_rollup", "Pss:");
        const long own = Field(proc + "/status", "VmRSS:");
        rss += own;
        if (pid == Root)
          PeakRootRssKiB = std::max(PeakRootRssKiB, own);
      }
      PeakPssKiB = std::max(PeakPssKiB, pss);
      PeakRssKiB = std::max(PeakRssKiB, rss);
      PeakProcesses = std::max(PeakProcesses, int(tree.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  pid_t Root;
  // Atomic because the destructor writes it while the sampling thread reads it.
  std::atomic<bool> Stop{false};
  // Must stay the last member: members are initialised in the order of their declaration, and the
  // thread uses Root, Stop and the peaks as soon as it starts.
  std::thread Thread;
};

// Runs argv (a program on PATH or a path) with standard output to
// /dev/null; with memory, its tree's memory is sampled meanwhile.
TRun Run(const std::vector<std::string>& argv, TTreeSampler** memory = nullptr) {
  // The pointers borrow the strings of argv, which outlive the spawn; the list has to end with a
  // null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected, so the child's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  TRun run;
  const auto start = TClock::now();
  pid_t pid = 0;
  // The error number is the return value, not errno. The clock was started just before, so the
  // time covers the start of the process as well as its run.
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(error));
    return run;
  }
  // Sampling can begin only now that the pid is known, so the first moments of the process are not
  // seen.
  TTreeSampler* sampler = memory ? new TTreeSampler(pid) : nullptr;
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, because it also returns the resources used by this one child; a
  // signal that interrupts the wait only repeats it.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
  run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.MaxRssKiB = usage.ru_maxrss;
  // A child ended by a signal has no exit status and counts as failed.
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.Ok) {
    std::string line;
    for (const std::string& a : argv)
      line += a + " ";
    std::fprintf(stderr, "failed (status %d): %s\n", status, line.c_str());
  }
  // The sampler passes to the caller, who reads the peaks and must delete it; deleting it ends its
  // thread.
  if (memory)
    *memory = sampler;
  return run;
}

// Takes a copy, so the caller's values keep their order. An even count gives the mean of the
// middle two: 1, 2, 4, 9 gives 3. No values give 0.
double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Counts the CPUs in this process's affinity mask, which may be fewer than the machine has; 1 if
// the mask cannot be read.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Each CPU's idle and total jiffies.
std::map<int, std::pair<long long, long long>> CpuTimes() {
  std::map<int, std::pair<long long, long long>> times;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    // Keeps cpu0, cpu1 and so on; the first line, "cpu" followed by a blank, is the sum of them
    // all and would count everything twice.
    if (line.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(line[3])))
      continue;
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    long long value = 0, total = 0, idle = 0;
    for (int k = 0; fields >> value; ++k) {
      total += value;
      if (k == 3 || k == 4)
        idle += value; // idle, iowait
    }
    times[cpu] = {idle, total};
  }
  return times;
}

// The two CPUs this process may use that were most idle over a second,
// and the machine's load meanwhile (busy CPUs of all).
std::string MostIdleTwo(double& busyCpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ::sched_getaffinity(0, sizeof set, &set);
  const auto before = CpuTimes();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto after = CpuTimes();
  std::vector<std::pair<double, int>> idle;
  busyCpus = 0;
  for (const auto& [cpu, t] : after) {
    // The counters run from boot, so only the difference of the two readings tells of this second:
    // 90 idle jiffies of 100 give a share of 0.9 and add 0.1 to busyCpus. A CPU whose counters did
    // not move counts as busy.
    const auto& b = before.at(cpu);
    const double total = double(t.second - b.second);
    const double share = total > 0 ? double(t.first - b.first) / total : 0;
    busyCpus += 1 - share;
    // The load above takes in every CPU of the machine, but only those in the affinity mask may be
    // chosen, since taskset could not use the others.
    if (CPU_ISSET(cpu, &set))
      idle.emplace_back(share, cpu);
  }
  // Reverse iterators put the largest idle share first; equal shares are ordered by the higher CPU
  // number.
  std::sort(idle.rbegin(), idle.rend());
  // With fewer than two CPUs to choose from the answer is a single one, and main then reckons with
  // one core.
  if (idle.size() < 2)
    return "0";
  return std::to_string(std::min(idle[0].second, idle[1].second)) + "," +
         std::to_string(std::max(idle[0].second, idle[1].second));
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Peak signal-to-noise ratio for 8-bit values: a mean squared error of 65.025 gives 30 dB. Equal
// pictures would give infinity, so they are set to 99.
double PsnrOf(double mse) { return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse); }

// PSNR of the whole page, of its figure (the rows from top, height high)
// and of the rest (text, paper).
struct TPsnr {
  double Page = 0, Figure = 0, Rest = 0;
};

// Both pictures must have the same size and bands, which Rgb and Reduced see to, and the rows from
// top to top + height must lie inside them with some rows left over, as the rest is divided by its
// own area.
TPsnr Psnr(const VImage& a, const VImage& b, int top, int height) {
  const VImage d = a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT);
  const VImage squares = d * d;
  // avg is the mean over pixels and bands; times the area it becomes a sum, and sums can be
  // subtracted. The rest is thus the page's sum less the figure's, without cutting out the two
  // strips around the figure.
  const double all = squares.avg() * a.width() * a.height();
  const double figure = squares.extract_area(0, top, a.width(), height).avg() * a.width() * height;
  return {PsnrOf(all / (double(a.width()) * a.height())), PsnrOf(figure / (double(a.width()) * height)),
          PsnrOf((all - figure) / (double(a.width()) * (a.height() - height)))};
}

// Brings pictures to three bands so that they can be subtracted: a fourth band is dropped, a
// single grey band is repeated three times.
VImage Rgb(const VImage& image) {
  VImage out = image.bands() == 4 ? image.extract_band(0, VImage::option()->set("n", 3)) : image;
  return out.bands() == 1 ? out.bandjoin(out).bandjoin(out) : out;
}

// The picture reduced (Lanczos 3) to exactly width x height.
VImage Reduced(const VImage& image, int width, int height) {
  return image
      .resize(double(width) / image.width(),
              VImage::option()->set("vscale", double(height) / image.height())->set("kernel", VIPS_KERNEL_LANCZOS3))
      .extract_area(0, 0, width, height);
}

// Path of the document in the cache, written on the first call for this version and page count:
// 500 pages at version 2 give pack-bench-v2-500.pdf. Documents of different lengths share one
// folder of photographs.
std::string Document(const std::string& cache, int pages) {
  const std::string path =
      cache + "/pack-bench-v" + std::to_string(ldk::bench::BenchPdfVersion) + "-" + std::to_string(pages) + ".pdf";
  if (!fs::exists(path)) {
    const auto start = TClock::now();
    ldk::bench::WriteBenchPdf(path, pages, cache + "/pack-bench-photos");
    std::printf("wrote %s (%.1f MiB) in %.1f s\n", path.c_str(), double(fs::file_size(path)) / (1 << 20),
                std::chrono::duration<double>(TClock::now() - start).count());
  }
  return path;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ','))
    parts.push_back(part);
  return parts;
}

} // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0)
    return 2;
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // A last option without a value reads as an empty string instead of reaching past argv; as a
    // number that is 0.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    // Handled ahead of the others because it takes no value; they all share the ++i at the loop's
    // end that steps over theirs.
    if (option == "--no-view") {
      o.View = false;
      continue;
    }
    if (option == "--pages")
      o.Pages = std::atoi(value);
    else if (option == "--dpi")
      o.Dpi = std::atof(value);
    else if (option == "--rounds")
      o.Rounds = std::atoi(value);
    else if (option == "--memory-pages")
      o.MemoryPages = std::atoi(value);
    else if (option == "--two-cores")
      o.TwoCores = value;
    else if (option == "--view-rounds")
      o.ViewRounds = std::atoi(value);
    else if (option == "--psnr-pages") {
      // A given list replaces the default pages instead of adding to them.
      o.PsnrPages.clear();
      for (const std::string& p : Split(value))
        o.PsnrPages.push_back(std::atoi(p.c_str()));
    } else {
      std::fprintf(stderr, "unknown option %s (see the head of bench/pdf/PackBench.cpp)\n", option.c_str());
      return 2;
    }
    ++i;
  }
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "pdftoppm is missing: apt-get install poppler-utils\n");
    return 2;
  }
  const std::string tool = BinaryDir + "/leafdeck";
  const std::string cache = std::string(LEAFDECK_BENCH_CACHE);
  const std::string work = cache + "/pack-bench-work";
  // A run that stops early leaves this folder behind, so it is cleared at the start as well as at
  // the end. Creating it also creates the cache folder, into which Document writes next.
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string doc = Document(cache, o.Pages);

  double busy = 0;
  std::string two = o.TwoCores;
  // Measured even when --two-cores names the CPUs, as the load is printed either way, and after
  // the document is written, so that this work does not count as load.
  const std::string idleTwo = MostIdleTwo(busy);
  if (two.empty())
    two = idleTwo;
  const int cores = UsableCores();
  // Both programs get the same whole number, so that they draw at the same resolution: 149.6
  // becomes 150.
  const std::string dpi = std::to_string(int(std::lround(o.Dpi)));
  std::printf("%d pages of US Letter at %s dpi, JPEG quality 85; %d cores; load before: %.1f CPUs busy of %d "
              "(load average %s)\n",
              o.Pages, dpi.c_str(), cores, busy, int(CpuTimes().size()), LoadAverage().c_str());
  std::printf("two cores: taskset -c %s%s; every core: no taskset\n\n", two.c_str(),
              o.TwoCores.empty() ? " (the two most idle over a second)" : "");

  const std::string book = work + "/book.bin", ppm = work + "/ppm";
  // The old book is removed outside the timed run. The book of the last run stays, and the quality
  // and page view parts below read it.
  auto pack = [&](const std::vector<std::string>& prefix) {
    std::vector<std::string> args = prefix;
    for (const std::string& a : {tool, std::string("pack"), doc, book, std::string("--quiet"), std::string("--dpi"), dpi})
      args.push_back(a);
    fs::remove(book);
    return Run(args);
  };
  // Clearing the folder is not timed. The last argument is the start of the file names, to which
  // pdftoppm adds the page number and the ending.
  auto poppler = [&](const std::vector<std::string>& prefix) {
    std::vector<std::string> args = prefix;
    for (const std::string& a : {std::string("pdftoppm"), std::string("-jpeg"), std::string("-jpegopt"),
                                 std::string("quality=85"), std::string("-r"), dpi, doc, ppm + "/p"})
      args.push_back(a);
    fs::remove_all(ppm);
    fs::create_directories(ppm);
    return Run(args);
  };

  struct TSetting {
    std::string Name;
    std::vector<std::string> Prefix;
    int Cores;
    std::vector<double> Pack, Poppler, PackCpu, PopplerCpu, Ratios;
  };
  // The core count is the number of entries between commas, so the CPUs have to be listed one by
  // one: "2,3" gives 2. An empty prefix runs the program on whatever cores this process may use.
  std::vector<TSetting> settings = {{"2 cores", {"taskset", "-c", two}, int(Split(two).size()), {}, {}, {}, {}, {}},
                                    {std::to_string(cores) + " cores", {}, cores, {}, {}, {}, {}, {}}};
  for (int round = 0; round < o.Rounds; ++round) {
    for (TSetting& s : settings) {
      TRun a, b;
      // Changing the order evens out what the first program leaves for the second, such as the PDF
      // in the disk cache.
      if (round % 2 == 0) {
        a = pack(s.Prefix);
        b = poppler(s.Prefix);
      } else {
        b = poppler(s.Prefix);
        a = pack(s.Prefix);
      }
      if (!a.Ok || !b.Ok)
        return 1;
      s.Pack.push_back(a.Seconds);
      s.Poppler.push_back(b.Seconds);
      s.PackCpu.push_back(a.CpuSeconds);
      s.PopplerCpu.push_back(b.CpuSeconds);
      s.Ratios.push_back(a.Seconds / b.Seconds);
      std::printf("round %d, %-9s pack %6.2f s (CPU %6.1f s)   pdftoppm %6.2f s (CPU %6.1f s)   pack/pdftoppm %.2f\n",
                  round + 1, s.Name.c_str(), a.Seconds, a.CpuSeconds, b.Seconds, b.CpuSeconds,
                  a.Seconds / b.Seconds);
      std::fflush(stdout);
    }
  }
  std::printf("\nmedians of %d rounds (%d pages):\n", o.Rounds, o.Pages);
  std::printf("%-10s %10s %10s %14s %16s %16s %14s\n", "", "pack s", "pdftoppm s", "pack/pdftoppm",
              "pack p/s/core", "pdftoppm p/s/core", "CPU ms/page");
  for (const TSetting& s : settings) {
    // For 500 pages in a median of 50 s on 2 cores, pack shows 500 / 50 / 2 = 5 pages per second
    // per core; 100 s of CPU time show as 200 ms a page.
    const double pk = Median(s.Pack), pp = Median(s.Poppler);
    // pdftoppm is one process on one core whatever it is given.
    std::printf("%-10s %10.2f %10.2f %14.2f %16.1f %16.1f %7.0f / %.0f\n", s.Name.c_str(), pk, pp, pk / pp,
                o.Pages / pk / s.Cores, o.Pages / pp, 1000 * Median(s.PackCpu) / o.Pages,
                1000 * Median(s.PopplerCpu) / o.Pages);
  }
  std::printf("(pack/pdftoppm: ratio of the medians; targets 0.60 on two cores, 0.25 on eight or more. "
              "pdftoppm's pages per second per core are per its one core. CPU: pack / pdftoppm)\n");
  std::printf("load after: load average %s\n\n", LoadAverage().c_str());
  std::fflush(stdout);

  // Peak memory of pack of a long PDF, on two cores and on every core.
  if (o.MemoryPages > 0) {
    const std::string longDoc = Document(cache, o.MemoryPages);
    const std::string longBook = work + "/long.bin";
    for (const TSetting& s : settings) {
      // taskset replaces itself with the program it starts and keeps the pid, so the sampler's
      // root is pack itself with or without the prefix.
      std::vector<std::string> args = s.Prefix;
      for (const std::string& a : {tool, std::string("pack"), longDoc, longBook, std::string("--quiet"),
                                   std::string("--dpi"), dpi})
        args.push_back(a);
      TTreeSampler* sampler = nullptr;
      const TRun run = Run(args, &sampler);
      std::printf("pack of %d pages on %s: %.1f s; peak memory: pack's own process %.0f MiB (getrusage of the "
                  "child: its largest process %.0f MiB); pack with its PDF workers %.0f MiB proportional "
                  "(%.0f MiB resident summed), %d processes\n",
                  o.MemoryPages, s.Name.c_str(), run.Seconds, sampler->PeakRootRssKiB / 1024.0,
                  run.MaxRssKiB / 1024.0, sampler->PeakPssKiB / 1024.0, sampler->PeakRssKiB / 1024.0,
                  sampler->PeakProcesses);
      std::fflush(stdout);
      delete sampler;
      fs::remove(longBook);
      if (!run.Ok)
        return 1;
    }
    std::printf("\n");
  }

  // The pictures' quality: the book's large pictures against pdftoppm's
  // drawing at four times the resolution, reduced; pdftoppm's own JPEG at
  // the resolution beside them.
  const std::string unpacked = work + "/unpacked";
  if (!Run({tool, "extract", book, unpacked}).Ok)
    return 1;
  std::printf("PSNR against pdftoppm -r %d reduced by 4 (Lanczos 3, libvips):\n", 4 * std::atoi(dpi.c_str()));
  std::printf("%6s %-26s %-26s %-26s\n", "", "pack", "pdftoppm -jpeg", "pack vs pdftoppm -png");
  std::printf("%6s %-26s %-26s %-26s\n", "page", "(page / figure / rest dB)", "(page / figure / rest)",
              "(page / figure / rest)");
  for (int page : o.PsnrPages) {
    // Pages outside the document are passed over, so the default page 250 drops out of a shorter
    // one.
    if (page < 1 || page > o.Pages)
      continue;
    char name[64];
    // The book counts its pages from 0 and pdftoppm from 1: page 250 is page_0249.jpg. FigureTop
    // and IsChartPage count from 0 too.
    std::snprintf(name, sizeof name, "/files/res/pages/page_%04d.jpg", page - 1);
    const std::string picture = unpacked + name;
    const std::string p = std::to_string(page);
    const std::string ref = work + "/ref-" + p, same = work + "/same-" + p, jpeg = work + "/jpeg-" + p;
    // With -singlefile no page number is added to the name, so the results are ref-1.png,
    // same-1.png and jpeg-1.jpg for page 1.
    if (!Run({"pdftoppm", "-png", "-singlefile", "-r", std::to_string(4 * std::atoi(dpi.c_str())), "-f", p, "-l", p,
              doc, ref})
             .Ok ||
        !Run({"pdftoppm", "-png", "-singlefile", "-r", dpi, "-f", p, "-l", p, doc, same}).Ok ||
        !Run({"pdftoppm", "-jpeg", "-jpegopt", "quality=85", "-singlefile", "-r", dpi, "-f", p, "-l", p, doc, jpeg})
             .Ok)
      return 1;
    const VImage ours = Rgb(VImage::new_from_file(picture.c_str()));
    // The book's picture sets the size for all the comparisons: at 150 dpi the reference of 5100 x
    // 6600 comes down to 1275 x 1650.
    const VImage reference = Reduced(Rgb(VImage::new_from_file((ref + ".png").c_str())), ours.width(), ours.height());
    const VImage theirs = Rgb(VImage::new_from_file((jpeg + ".jpg").c_str()));
    const VImage sameSize = Rgb(VImage::new_from_file((same + ".png").c_str()));
    // The two programs may round a page's size differently. A picture that already fits is left as
    // it is, since resampling would change its pixels and with them the PSNR.
    auto fitted = [&](const VImage& image) {
      return image.width() == ours.width() && image.height() == ours.height()
                 ? image
                 : Reduced(image, ours.width(), ours.height());
    };
    // Pixels per point, from the 792 points of a Letter page's height. At 1650 pixels page 2,
    // whose figure starts at 440 points, gets top 917 and height 542.
    const double scale = ours.height() / 792.0;
    const int top = int(std::lround(ldk::bench::FigureTop(page - 1) * scale));
    const int height = std::min(int(std::lround(ldk::bench::FigureHeightPt * scale)), ours.height() - top);
    const TPsnr mine = Psnr(ours, reference, top, height), poppler = Psnr(fitted(theirs), reference, top, height),
                cross = Psnr(ours, fitted(sameSize), top, height);
    std::printf("%6d %6.2f / %6.2f / %6.2f   %6.2f / %6.2f / %6.2f   %6.2f / %6.2f / %6.2f   (%s, %d x %d)\n",
                page, mine.Page, mine.Figure, mine.Rest, poppler.Page, poppler.Figure, poppler.Rest, cross.Page,
                cross.Figure, cross.Rest, ldk::bench::IsChartPage(page - 1) ? "chart" : "photograph",
                ours.width(), ours.height());
  }
  std::printf("\n");
  std::fflush(stdout);

  // The page view's first page: the book against the same book made from
  // its pictures alone.
  if (o.View) {
    const std::string pictures = work + "/pictures";
    fs::create_directories(pictures);
    for (const auto& entry : fs::directory_iterator(unpacked + "/files/res/pages")) {
      const std::string name = entry.path().filename();
      // Copies just the large page pictures, so the second book has no text or word places from
      // the PDF.
      if (name.rfind("page_", 0) == 0)
        fs::copy_file(entry.path(), pictures + "/" + name);
    }
    const std::string picturesBook = work + "/pictures.bin";
    if (!Run({tool, "pack", pictures, picturesBook, "--quiet"}).Ok)
      return 1;
    // The script writes to the same standard output; without the flush its lines could come before
    // those still in this program's buffer.
    std::fflush(stdout);
    const std::string command = "LEAFDECK_TOOL='" + tool + "' node '" + SourceDir + "/bench/pdf/first-page.js' '" +
                                book + "' '" + picturesBook + "' " + std::to_string(o.ViewRounds);
    // The script's failure costs only this last part: the results above stand and the program
    // still ends with 0.
    if (std::system(command.c_str()) != 0)
      std::printf("the page view's first page was not timed (node, chromium and tests/web's packages: "
                  "scripts/install-deps)\n");
  }
  // The documents and photographs lie beside this folder in the cache and are kept for the next
  // run.
  fs::remove_all(work);
  return 0;
}
