// leafdeck-pdf-bench: a generated 500-page PDF drawn by the PDF workers at
// one, two and every core, side by side with poppler's pdftoppm at the same
// resolution, in one run. A program, not a test:
//
//   build/bench/leafdeck-pdf-bench [--dpi 150] [--pages 500]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pdf/PdfSource.h"
#include "support/PdfWriter.h"

namespace {

using TClock = std::chrono::steady_clock;

// A page of a novel: a heading, 40 lines of Times 11 of about ten words
// each, a grey box and a page number.
std::string Document(int pages) {
  static const char* const words[] = {"the",   "reader", "turned", "a",      "page",  "of",    "her",
                                      "book",  "while",  "outside", "rain", "fell",  "on",    "quiet",
                                      "roofs", "and",    "every",  "line",   "held", "something"};
  ldk::test::TPdfFixture pdf;
  pdf.Title = "Bench";
  // A fixed seed makes the text the same each time, so that runs can be compared.
  unsigned seed = 1;
  for (int p = 0; p < pages; ++p) {
    ldk::test::TPdfFixturePage page;
    page.Texts.push_back({72, 740, 18, "Helvetica", "Chapter " + std::to_string(p / 10 + 1)});
    for (int line = 0; line < 40; ++line) {
      std::string text;
      for (int w = 0; w < 10; ++w) {
        // A linear congruential generator; unsigned overflow wraps by definition. The index comes
        // from the high bits, as the low ones repeat after short periods, and 20 is the number of
        // words above. The first step gives 1103527590, whose upper half 16838 leaves 18: "held".
        seed = seed * 1103515245 + 12345;
        text += std::string(w ? " " : "") + words[(seed >> 16) % 20];
      }
      // The baselines go down from 710 to 125 points, which leaves the page number at 40 clear.
      page.Texts.push_back({72, 710 - 15.0 * line, 11, "Times-Roman", text});
    }
    page.Texts.push_back({300, 40, 10, "Helvetica", std::to_string(p + 1)});
    page.Fills.push_back({450, 700, 90, 60, 0.8});
    pdf.Pages.push_back(page);
  }
  return pdf.Build();
}

double Seconds(TClock::time_point since) { return std::chrono::duration<double>(TClock::now() - since).count(); }

// Pages per second of one pass over the document; bytes returns the summed size of the JPEGs.
// Failed pages are counted in the rate and reported on stderr.
double Pool(const std::string& path, int workers, double dpi, bool words, size_t& bytes) {
  ldk::TPdfSourceOptions options;
  options.WorkerPath = LEAFDECK_BINARY_DIR "/leafdeck-pdf-worker";
  options.Workers = workers;
  ldk::TPdfRender render;
  render.Dpi = dpi;
  render.Quality = 85;
  render.Words = words;
  // Started before the source is made, so the rate includes opening the document; the source's
  // destruction comes after the rate is worked out.
  const auto start = TClock::now();
  ldk::TPdfSource source(path, options);
  size_t pages = 0, failed = 0;
  bytes = 0;
  // The counters are plain variables, so this relies on the callback's calls not overlapping.
  source.ReadPages(render, [&](ldk::TPdfPageResult& result) {
    ++pages;
    failed += result.Failed() ? 1 : 0;
    bytes += result.Page.Picture.Jpeg.size();
  });
  if (failed > 0)
    std::fprintf(stderr, "%zu pages failed\n", failed);
  return double(pages) / Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
  double dpi = 150;
  int pages = 500;
  // Options come in pairs; unknown ones, and a last one without a value, are ignored without a
  // message.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dpi")
      dpi = std::atof(argv[i + 1]);
    else if (option == "--pages")
      pages = std::atoi(argv[i + 1]);
  }
  const std::string folder = LEAFDECK_BENCH_CACHE;
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/bench-" + std::to_string(pages) + ".pdf";
  // The name holds just the page count, so after a change to Document the old file has to be
  // deleted by hand.
  if (!std::filesystem::exists(path))
    std::ofstream(path, std::ios::binary) << Document(pages);
  // hardware_concurrency may return 0 when the number is not known; at least one worker is needed.
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("%d pages at %g dpi, JPEG quality 85, %d cores\n", pages, dpi, cores);

  const std::string out = folder + "/pdftoppm-out";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  const std::string command = "pdftoppm -jpeg -jpegopt quality=85 -r " + std::to_string(int(dpi)) + " '" + path +
                              "' '" + out + "/p' 2>/dev/null";
  const auto start = TClock::now();
  // Any failure of the command, not just a missing program, leaves out the reference and the
  // ratios below.
  const bool poppler = std::system(command.c_str()) == 0;
  const double reference = poppler ? pages / Seconds(start) : 0;
  std::filesystem::remove_all(out);
  if (poppler)
    std::printf("%-34s %8.1f pages/s\n", "pdftoppm (one process)", reference);
  else
    std::printf("pdftoppm is not installed (poppler-utils): no reference\n");

  // Pictures alone come first, then pictures with words, so the gap between rows of equal workers
  // is the cost of the words.
  for (bool words : {false, true}) {
    for (int workers : {1, 2, cores}) {
      size_t bytes = 0;
      const double rate = Pool(path, workers, dpi, words, bytes);
      char label[64];
      std::snprintf(label, sizeof label, "workers %2d, %s", workers, words ? "pictures + words" : "pictures");
      std::printf("%-34s %8.1f pages/s", label, rate);
      if (poppler)
        std::printf("   x%.2f pdftoppm", rate / reference);
      std::printf("   (%.0f KiB a page)\n", double(bytes) / pages / 1024);
    }
  }
}
