// leafdeck-pdf-libraries: the PDF libraries of Debian 12 that could write
// the book's document, each writing the same JPEG pages (their bytes passed
// through) in a process of its own: time, file size and peak memory. What
// chose cairo for `export --pdf` (docs/BENCHMARKS.md). A program, not a test:
//
//   leafdeck-pdf-libraries [--pages N] [--cache DIR]
//
// Needs libpodofo-dev and libhpdf-dev (the bench alone; the build skips it
// without them).
#include "../BenchBook.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <hpdf.h>
#include <podofo/podofo.h>
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ldk::bench;

// A pixel counts as 1/96 inch and a PDF point is 1/72 inch, so a page 800 pixels wide becomes 600
// points wide.
constexpr double PointsPerPixel = 72.0 / 96.0;

void WithCairo(const std::vector<std::string>& pages, const std::string& out, int width, int height) {
  cairo_surface_t* pdf = cairo_pdf_surface_create(out.c_str(), width * PointsPerPixel, height * PointsPerPixel);
  cairo_t* cr = cairo_create(pdf);
  for (const std::string& path : pages) {
    const std::string bytes = ReadWhole(path);
    // One pixel that stands for the JPEG, whose bytes cairo writes.
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    // cairo keeps the pointer instead of copying the data, and may read it after this turn of the
    // loop has freed `bytes`. So it gets a heap copy of its own and releases it through the
    // `std::free` passed below, which is why the copy comes from `malloc`.
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    cairo_surface_set_mime_data(pixel, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy);
    cairo_save(cr);
    // The source is one unit square, so this scale stretches it over the whole page. Without the
    // save and restore around it, each page would be scaled on top of the last.
    cairo_scale(cr, width * PointsPerPixel, height * PointsPerPixel);
    cairo_set_source_surface(cr, pixel, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixel);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so the status is read after it to cover write
  // errors too, and before the destroy, which ends the surface's life. cairo keeps an error once
  // it has happened, so one check at the end is enough.
  cairo_surface_finish(pdf);
  const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  if (!ok) throw std::runtime_error("cairo failed");
}

void WithPodofo(const std::vector<std::string>& pages, const std::string& out, int width, int height) {
  // The streamed document writes each object as it is finished.
  PoDoFo::PdfStreamedDocument document(out.c_str());
  for (const std::string& path : pages) {
    const std::string bytes = ReadWhole(path);
    PoDoFo::PdfImage image(&document);
    image.LoadFromJpegData(reinterpret_cast<const unsigned char*>(bytes.data()), PoDoFo::pdf_long(bytes.size()));
    PoDoFo::PdfPage* page =
        document.CreatePage(PoDoFo::PdfRect(0, 0, width * PointsPerPixel, height * PointsPerPixel));
    PoDoFo::PdfPainter painter;
    painter.SetPage(page);
    // The last two arguments are scale factors, not a size: an image 800 pixels wide is drawn 600
    // points wide. It fills the page only when the JPEG really measures `width` by `height`, while
    // the other two writers stretch whatever they get.
    painter.DrawImage(0, 0, &image, PointsPerPixel, PointsPerPixel);
    painter.FinishPage();
  }
  document.Close();
}

void WithHaru(const std::vector<std::string>& pages, const std::string& out, int width, int height) {
  // With no error handler given, libharu calls nothing back, and failures show only in what its
  // functions return.
  HPDF_Doc document = HPDF_New(nullptr, nullptr);
  if (document == nullptr) throw std::runtime_error("libharu failed");
  HPDF_SetCompressionMode(document, HPDF_COMP_ALL);
  for (const std::string& path : pages) {
    const std::string bytes = ReadWhole(path);
    // The document is kept in memory until it is saved whole.
    HPDF_Image image = HPDF_LoadJpegImageFromMem(document, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                                 HPDF_UINT(bytes.size()));
    HPDF_Page page = HPDF_AddPage(document);
    HPDF_Page_SetWidth(page, HPDF_REAL(width * PointsPerPixel));
    HPDF_Page_SetHeight(page, HPDF_REAL(height * PointsPerPixel));
    HPDF_Page_DrawImage(page, image, 0, 0, HPDF_REAL(width * PointsPerPixel), HPDF_REAL(height * PointsPerPixel));
  }
  // The status is kept so that the document is freed before a failure is thrown.
  const HPDF_STATUS status = HPDF_SaveToFile(document, out.c_str());
  HPDF_Free(document);
  if (status != HPDF_OK) throw std::runtime_error("libharu failed");
}

struct TResult {
  double Seconds = 0;
  double PeakMiB = 0;
  double SizeMiB = 0;
};

// Forks, runs `body` in the child and measures it from outside. Peak memory belongs to a process,
// so a fresh one for each run keeps one library's peak out of the next one's figure. `body` must
// have written `out` by the time it returns, as its size is read afterwards.
TResult InChild(const std::function<void()>& body, const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    try {
      body();
      // `_Exit` skips the exit handlers and the flushing of stdio buffers copied from the parent.
      // With output going to a pipe, a normal exit could print the parent's waiting heading again
      // from each child.
      std::_Exit(0);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::_Exit(1);
    }
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // A child killed by a signal has no exit code, so `WIFEXITED` is tested first. Either kind of
  // failure ends the whole bench.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a library's run failed");
  TResult result;
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives `ru_maxrss` in KiB: 51200 becomes 50 MiB.
  result.PeakMiB = usage.ru_maxrss / 1024.0;
  result.SizeMiB = double(fs::file_size(out)) / (1024 * 1024);
  return result;
}

} // namespace

int main(int argc, char** argv) {
  try {
    int count = 500;
    std::string cache = LEAFDECK_BENCH_CACHE;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // `atoi` gives 0 for text that is no number, so `--pages abc` runs with one page. A flag
      // without a value falls through to the usage error.
      if (arg == "--pages" && i + 1 < argc) count = std::max(1, std::atoi(argv[++i]));
      else if (arg == "--cache" && i + 1 < argc) cache = argv[++i];
      else throw std::runtime_error("usage: leafdeck-pdf-libraries [--pages N] [--cache DIR]");
    }
    if (VIPS_INIT("leafdeck-pdf-libraries") != 0) throw std::runtime_error("cannot start libvips");
    TBookShape shape;
    shape.Pages = count;
    shape.PngEvery = 0;
    const TBenchBook book = PrepareBook(cache, shape);
    std::vector<std::string> pages;
    for (const TBenchPage& page : book.Pages) pages.push_back(page.Large);
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path work = fs::temp_directory_path() / ("leafdeck-pdf-libraries-" + std::to_string(::getpid()));
    fs::create_directories(work);
    // Each name is both the label in the table and the output's file name, so it must not hold a
    // slash. The versions are fixed text and do not follow the installed libraries.
    const struct {
      const char* Name;
      void (*Write)(const std::vector<std::string>&, const std::string&, int, int);
    } libraries[] = {{"cairo 1.16", WithCairo}, {"PoDoFo 0.9.8", WithPodofo}, {"libharu 2.3", WithHaru}};
    std::printf("%d JPEG pages of %d x %d, passed through\n", count, shape.Width, shape.Height);
    for (const auto& library : libraries) {
      const std::string out = (work / (std::string(library.Name) + ".pdf")).string();
      // Capturing by reference works across the fork, since the child has its own copy of this
      // memory and `InChild` waits for it before returning.
      const TResult r = InChild([&] { library.Write(pages, out, shape.Width, shape.Height); }, out);
      std::printf("  %-14s %7.2f s  %8.1f MiB file  %6.0f MiB peak\n", library.Name, r.Seconds, r.SizeMiB, r.PeakMiB);
    }
    fs::remove_all(work);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "leafdeck-pdf-libraries: %s\n", e.what());
    return 1;
  }
}
