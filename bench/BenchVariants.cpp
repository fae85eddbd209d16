/*
 * Measures ways of turning a book's pages into their small pictures: the time per page, the
 * closeness to a reference, and an unpacking with a large download. Each Run function prints lines
 * of a key and numbers to standard output for the parent process to collect, so other messages
 * have to go to standard error. The page loops read a page's bytes before starting its clock; the
 * unpacking is timed by the arrival of its progress messages. Floor serves both the timing and the
 * quality check, so what is judged is what was timed.
 */
#include "BenchVariants.h"

#include "pictures/PagePictures.h"
#include "pictures/PictureEncoders.h"
#include "reference/GDIUtils.h"
#include "unpack/Unpacking.h"
#include "workfolder/WorkSession.h"

#include <turbojpeg.h>
#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

namespace ldk::bench {

namespace fs = std::filesystem;
using vips::VImage;
using TClock = std::chrono::steady_clock;

namespace {

double Milliseconds(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PrintTimes(const std::string& key, const std::vector<double>& values) {
  std::printf("%s", key.c_str());
  for (double v : values) std::printf(" %.4f", v);
  std::printf("\n");
}

// A private folder below the system's temporary folder, removed on exit.
class TScratch {
public:
  TScratch() {
    // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards holds
    // the folder's name.
    std::string pattern = (fs::temp_directory_path() / "leafdeck-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    FPath = pattern;
  }
  ~TScratch() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

// Size of the 800 box, 200 box and thumbnail canvas of a picture.
struct TSizes {
  TImageSize Small, Photo, Thumb;
};
// The two boxes depend on the picture's size, the thumbnail on the book's geometry alone: 565 x
// 0.2 and 800 x 0.2 round to 113 x 160.
TSizes SizesOf(int width, int height, const TBenchBook& book) {
  return {FitSize(width, height, 800, 800), FitSize(width, height, 200, 200),
          {int32_t(std::lround(book.PageWidth * book.ThumbScale)), int32_t(std::lround(book.PageHeight * book.ThumbScale))}};
}

// A page's picture, read before its time starts (one at a time, so that the
// book in memory does not count as peak memory).
std::string LargeOf(const TBenchBook& book, int i) { return ReadWhole(book.Pages[size_t(i)].Large); }

// Records when each progress message arrives.
class TTimedWindow : public IUnpackListener {
public:
  std::vector<std::pair<intptr_t, TClock::time_point>> Times; // of each progress report
  bool Finished = false;
  void Caption(const std::string&) override {}
  // The total is not used; RunUnpack goes by the number of pages it expects, counted back from the
  // last report.
  void Progress(int32_t done, int32_t) override { Times.emplace_back(done, TClock::now()); }
  void Done() override { Finished = true; }
  void Notice(const std::string& text) override { std::fprintf(stderr, "notice: %s\n", text.c_str()); }
};

// The unpacking of container into a fresh work folder below scratch, as the
// player runs it; the progress messages with their times.
void Unpack(const std::string& container, const std::string& scratch, int workers, TTimedWindow& window) {
  TWorkSession session(scratch, "work");
  session.CreateTree();
  session.OpenLog(false, true);
  TUnpacking unpacking(session.Folder(), &window);
  unpacking.SetPageWorkers(workers);
  unpacking.Open(container);
  unpacking.Split();
  // Done has to have arrived by the time Split returns. Without it the recorded times would belong
  // to an unfinished run, so this is an error and not a figure.
  if (!window.Finished) throw std::runtime_error("the unpacking ended without its done message");
}

// ---------------------------------------------------------------------------
// The floor

struct TRgb {
  // Rows follow one another without padding, so pixel x, y starts at byte (y * Width + x) * 3.
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels; // RGB
};

// Bilinear resampling, pixel centres aligned.
TRgb Bilinear(const TRgb& in, int width, int height) {
  TRgb out{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  std::vector<int> x0(width), fx(width);
  for (int x = 0; x < width; ++x) {
    // The centre of the output pixel in input coordinates. Going from 4 to 2 columns, x = 0 gives
    // 0.5, halfway between columns 0 and 1. The clamp keeps the outer pixels from reaching past
    // the edge.
    const double s = std::clamp((x + 0.5) * in.Width / width - 0.5, 0.0, double(in.Width - 1));
    // The left neighbour stops at Width - 2 so that a right one exists. When s is Width - 1 the
    // fraction becomes 256 and the right pixel counts fully. With a single column both neighbours
    // are column 0.
    x0[x] = std::min(int(s), in.Width - 2 < 0 ? 0 : in.Width - 2);
    fx[x] = int((s - x0[x]) * 256);
  }
  for (int y = 0; y < height; ++y) {
    const double s = std::clamp((y + 0.5) * in.Height / height - 0.5, 0.0, double(in.Height - 1));
    const int y0 = std::min(int(s), in.Height - 2 < 0 ? 0 : in.Height - 2);
    const int fy = int((s - y0) * 256);
    const uint8_t* r0 = &in.Pixels[size_t(y0) * in.Width * 3];
    const uint8_t* r1 = &in.Pixels[size_t(std::min(y0 + 1, in.Height - 1)) * in.Width * 3];
    uint8_t* o = &out.Pixels[size_t(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      const int a = x0[x] * 3, b = std::min(x0[x] + 1, in.Width - 1) * 3, f = fx[x];
      for (int c = 0; c < 3; ++c) {
        const int top = r0[a + c] * (256 - f) + r0[b + c] * f;
        const int bottom = r1[a + c] * (256 - f) + r1[b + c] * f;
        // Weights are in 1/256 and add up to 256 in each direction, so the blend is scaled by
        // 65536, and adding 32768 before the shift rounds to nearest. With 100 and 200 at fraction
        // 128 in both rows, top and bottom are 38400 and the result is 150. The largest sum, 255 *
        // 65536 + 32768, fits an int.
        o[x * 3 + c] = uint8_t((top * (256 - fy) + bottom * fy + 32768) >> 16);
      }
    }
  }
  return out;
}

// The floor's encodes are Leafdeck's own (the same work on the same
// metadata): the floor differs in its decode and resampling only.
std::string Jpeg(const TRgb& image, const TPictureMetadata& metadata) {
  return EncodeJpeg(
      image.Width, image.Height, TJpegRows::Rgb,
      [&](int32_t y, uint8_t* row) { std::copy_n(&image.Pixels[size_t(y) * image.Width * 3], image.Width * 3, row); },
      metadata, "floor");
}

std::string Png(const TRgb& image, const TPictureMetadata& metadata) {
  return EncodePng(
      image.Width, image.Height, 4,
      [&](int32_t y, uint8_t* row) {
        for (int x = 0; x < image.Width; ++x) {
          // The encoder is given four bytes per pixel, so the three colours are copied and alpha
          // is set to opaque.
          std::copy_n(&image.Pixels[(size_t(y) * image.Width + x) * 3], 3, &row[size_t(x) * 4]);
          row[size_t(x) * 4 + 3] = 255;
        }
      },
      metadata, "floor");
}

// The floor's decode: a JPEG reduced in the decoder to the smallest size
// that covers the box, anything else through libvips.
TRgb FloorDecode(tjhandle decoder, const std::string& bytes, TImageSize cover) {
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  // A nonzero result means that the decoder finds no JPEG header, as with the PNG pages; these
  // take the libvips path below.
  if (tjDecompressHeader3(decoder, data, bytes.size(), &w, &h, &subsampling, &colourspace) == 0) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    for (int i = 0; i < count; ++i) {
      const tjscalingfactor f = factors[i];
      // For a 1600 x 2263 page and a cover of 566 x 800, 3/8 gives 600 x 849 and is taken, while
      // 1/4 gives 400 x 566 and is too small. Full size remains when no reduced size covers the
      // box.
      if (f.num <= f.denom && TJSCALED(w, f) >= cover.Width && TJSCALED(h, f) >= cover.Height &&
          TJSCALED(w, f) < TJSCALED(w, best))
        best = f;
    }
    TRgb out{TJSCALED(w, best), TJSCALED(h, best), {}};
    out.Pixels.resize(size_t(out.Width) * out.Height * 3);
    if (tjDecompress2(decoder, data, bytes.size(), out.Pixels.data(), out.Width, 0, out.Height, TJPF_RGB, 0) != 0)
      throw std::runtime_error(std::string("tjDecompress2: ") + tjGetErrorStr2(decoder));
    return out;
  }
  VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "").extract_band(0, VImage::option()->set("n", 3));
  image = image.copy_memory();
  TRgb out{image.width(), image.height(), {}};
  const auto* p = static_cast<const uint8_t*>(image.data());
  out.Pixels.assign(p, p + size_t(out.Width) * out.Height * 3);
  return out;
}

struct TFloorPictures {
  TRgb Small;
  std::string SmallJpeg, PhotoJpeg, ThumbPng;
};

TFloorPictures Floor(tjhandle decoder, const std::string& bytes, const TBenchBook& book) {
  TFloorPictures out;
  // Opening from a buffer reads the header; the pixels would be decoded only on use. The buffer is
  // not copied, so bytes has to outlive header.
  const VImage header = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
  const TSizes sizes = SizesOf(header.width(), header.height(), book);
  const TRgb decoded = FloorDecode(decoder, bytes, sizes.Small);
  out.Small = Bilinear(decoded, sizes.Small.Width, sizes.Small.Height);
  const TPictureMetadata metadata = MetadataOf(header);
  out.SmallJpeg = Jpeg(out.Small, metadata);
  // Each picture is made from the one before it, so the page is decoded just once.
  const TRgb photo = Bilinear(out.Small, sizes.Photo.Width, sizes.Photo.Height);
  out.PhotoJpeg = Jpeg(photo, metadata);
  out.ThumbPng = Png(Bilinear(photo, sizes.Thumb.Width, sizes.Thumb.Height), metadata);
  return out;
}

// ---------------------------------------------------------------------------
// Quality

// Any picture as 8-bit RGB in memory.
VImage Rgb(const VImage& image) {
  VImage rgb = image;
  if (rgb.bands() > 3) rgb = rgb.extract_band(0, VImage::option()->set("n", 3));
  return rgb.cast(VIPS_FORMAT_UCHAR).copy_memory();
}

// libvips does not copy the buffer, and some callers pass temporary strings. The copy_memory in
// Rgb finishes the decoding before such a string is gone.
VImage Load(const std::string& bytes) { return Rgb(VImage::new_from_buffer(bytes.data(), bytes.size(), "")); }

double Psnr(const VImage& a, const VImage& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.bands() != b.bands())
    throw std::runtime_error("PSNR of pictures of different sizes");
  const VImage d = a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT);
  const double mse = (d * d).avg();
  // Equal pictures have no error to divide by; 99 is given instead of infinity so that the mean
  // over pages stays finite. An error of 8 everywhere has a mean square of 64 and gives about 30.1
  // dB.
  return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

VImage LanczosReference(const std::string& bytes, TImageSize size) {
  VImage full = Load(bytes);
  // Gap 0 leaves the whole reduction to the Lanczos kernel, without the coarser block shrink that
  // resize may otherwise do first.
  VImage out = full.resize(double(size.Width) / full.width(), VImage::option()
                                                                   ->set("vscale", double(size.Height) / full.height())
                                                                   ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                                                   ->set("gap", 0.0));
  // Rounding inside resize can miss the size by a pixel, and Psnr throws on unequal sizes. embed
  // cuts a surplus or repeats the edge pixels.
  if (out.width() != size.Width || out.height() != size.Height)
    out = out.embed(0, 0, size.Width, size.Height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return out.copy_memory();
}

// Mean first, then the lowest value: RunParent reads them by position.
void PrintPsnr(const std::string& key, const std::vector<double>& values) {
  double sum = 0, low = 1e9;
  for (double v : values) {
    sum += v;
    low = std::min(low, v);
  }
  std::printf("%s %.2f %.2f\n", key.c_str(), values.empty() ? 0.0 : sum / values.size(), values.empty() ? 0.0 : low);
}

} // namespace

void RunNaive(const TBenchBook& book, int pages) {
  vips_concurrency_set(1);
  TScratch scratch;
  std::vector<double> times;
  const auto start = TClock::now();
  for (int i = 0; i < pages; ++i) {
    const std::string large = LargeOf(book, i);
    const std::string elementBytes = ReadWhole(book.Pages[size_t(i)].Element);
    const auto t0 = TClock::now();
    // Every page overwrites the same files. Writing them is timed as well, since the functions
    // below take a path and not bytes.
    const std::string picture = scratch.Path() + "/large" + (book.Pages[size_t(i)].Png ? ".png" : ".jpg");
    const std::string element = scratch.Path() + "/element.jpg";
    WriteWhole(picture, large);
    WriteWhole(element, elementBytes);
    // The size of the first element, as a picture library that loads the
    // whole picture reads it.
    VImage loaded = VImage::new_from_file(element.c_str());
    (void)loaded.avg();
    const TSizes sizes = SizesOf(loaded.width(), loaded.height(), book);
    ScaleToFit(picture, scratch.Path() + "/small.jpg", 800, 800, InterpolationDefault);
    ScaleToFit(picture, scratch.Path() + "/photo.jpg", 200, 200, InterpolationDefault);
    (void)DrawIntoRegion(picture, scratch.Path() + "/thumb.png", 0, 0, sizes.Thumb.Width, sizes.Thumb.Height,
                         sizes.Thumb.Width, sizes.Thumb.Height, InterpolationDefault, 16777215);
    times.push_back(Milliseconds(TClock::now() - t0));
  }
  PrintTimes("page_ms", times);
  std::printf("total_ms %.3f\n", Milliseconds(TClock::now() - start));
}

void RunUnpack(const TBenchBook&, const std::string& container, int pages, const TVariantOptions& options) {
  // With one worker libvips must not add threads of its own. With more, its setting is left alone.
  if (options.Workers <= 1) vips_concurrency_set(1);
  TScratch scratch;
  TTimedWindow window;
  const auto start = TClock::now();
  Unpack(container, scratch.Path(), options.Workers, window);
  const auto end = TClock::now();
  // Progress 10 comes right before the pages, then one per page.
  std::vector<double> times;
  // The last reports are the pages', so the one just before them marks the start of the first
  // page. With 100 pages and 103 reports the start is report 2, and the pages are reports 3 to
  // 102.
  auto previous = window.Times.size() > size_t(pages) ? window.Times[window.Times.size() - pages - 1].second
                                                           : start;
  for (size_t i = window.Times.size() - size_t(pages); i < window.Times.size(); ++i) {
    // The time between two reports. With several workers this is the gap between finished pages
    // and not the work on one, which is why the parent prints no median there.
    times.push_back(Milliseconds(window.Times[i].second - previous));
    previous = window.Times[i].second;
  }
  PrintTimes("page_ms", times);
  std::printf("pages_ms %.3f\n", Milliseconds(window.Times.back().second -
                                              window.Times[window.Times.size() - size_t(pages) - 1].second));
  std::printf("total_ms %.3f\n", Milliseconds(end - start));
}

void RunPictures(const TBenchBook& book, int pages, int threads) {
  if (threads <= 1) vips_concurrency_set(1);
  // Sized beforehand, so that the threads write to separate elements and need no lock.
  std::vector<double> times(size_t(pages), 0.0);
  std::atomic<int> next{0};
  const auto start = TClock::now();
  auto work = [&] {
    // Each thread draws the next free page number, so no page is done twice and a slow page holds
    // up only its own thread.
    for (int i = next++; i < pages; i = next++) {
      const std::string large = LargeOf(book, i);
      const auto t0 = TClock::now();
      VImage header = VImage::new_from_buffer(large.data(), large.size(), "");
      const TSizes sizes = SizesOf(header.width(), header.height(), book);
      TPagePicture picture(large, "page", sizes.Small);
      const std::string small = picture.ScaleToFit("small.jpg", 800, 800);
      const std::string photo = picture.ScaleToFit("photo.jpg", 200, 200);
      const std::string thumb = picture.DrawIntoRegion("thumb.png", 0, 0, sizes.Thumb.Width, sizes.Thumb.Height,
                                                       sizes.Thumb.Width, sizes.Thumb.Height);
      if (small.empty() || photo.empty() || thumb.empty()) throw std::runtime_error("empty picture");
      times[size_t(i)] = Milliseconds(TClock::now() - t0);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  const double total = Milliseconds(TClock::now() - start);
  PrintTimes("page_ms", times);
  // The clock time of the whole loop, with the reading of the pages. The page times overlap when
  // there are several threads, so the parent cannot simply add them up.
  std::printf("pages_ms %.3f\n", total);
  std::printf("total_ms %.3f\n", total);
}

void RunFloor(const TBenchBook& book, int pages) {
  vips_concurrency_set(1);
  TScratch scratch;
  tjhandle decoder = tjInitDecompress();
  std::vector<double> times;
  const auto start = TClock::now();
  for (int i = 0; i < pages; ++i) {
    const std::string large = LargeOf(book, i);
    const auto t0 = TClock::now();
    const TFloorPictures p = Floor(decoder, large, book);
    // The files are written inside the timed part, as in RunNaive.
    WriteWhole(scratch.Path() + "/small.jpg", p.SmallJpeg);
    WriteWhole(scratch.Path() + "/photo.jpg", p.PhotoJpeg);
    WriteWhole(scratch.Path() + "/thumb.png", p.ThumbPng);
    times.push_back(Milliseconds(TClock::now() - t0));
  }
  PrintTimes("page_ms", times);
  std::printf("total_ms %.3f\n", Milliseconds(TClock::now() - start));
  tjDestroy(decoder);
}

void RunQuality(const TBenchBook& book, const TVariantOptions& options) {
  const int pages = int(book.Pages.size());
  const int count = std::clamp(options.QualityPages, 1, pages);
  TScratch scratch;
  tjhandle decoder = tjInitDecompress();
  std::vector<double> ours, oursFile, naive, naiveFile, floor, floorFile;
  for (int k = 0; k < count; ++k) {
    // Spreads the chosen pages evenly over the book: 20 out of 100 are 0, 5, 10 and so on up to
    // 95. The product is formed in 64 bits so that it cannot overflow.
    const int i = int(int64_t(k) * pages / count);
    const std::string bytes = ReadWhole(book.Pages[size_t(i)].Large);
    VImage header = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    const TSizes sizes = SizesOf(header.width(), header.height(), book);
    const VImage reference = LanczosReference(bytes, sizes.Small);

    TPagePicture picture(bytes, "page", sizes.Small);
    // PNG loses nothing, so this figure shows the scaling alone; the JPEG below adds the loss of
    // the encoding. The naive variant is measured in the same two ways.
    ours.push_back(Psnr(reference, Load(picture.ScaleToFit("small.png", 800, 800))));
    oursFile.push_back(Psnr(reference, Load(picture.ScaleToFit("small.jpg", 800, 800))));

    const std::string source = scratch.Path() + "/large" + (book.Pages[size_t(i)].Png ? ".png" : ".jpg");
    WriteWhole(source, bytes);
    ScaleToFit(source, scratch.Path() + "/naive.png", 800, 800, InterpolationDefault);
    ScaleToFit(source, scratch.Path() + "/naive.jpg", 800, 800, InterpolationDefault);
    naive.push_back(Psnr(reference, Load(ReadWhole(scratch.Path() + "/naive.png"))));
    naiveFile.push_back(Psnr(reference, Load(ReadWhole(scratch.Path() + "/naive.jpg"))));

    const TFloorPictures f = Floor(decoder, bytes, book);
    // Wraps the pixels of f without copying them, so f has to live until Psnr is done.
    VImage floorSmall = VImage::new_from_memory(const_cast<uint8_t*>(f.Small.Pixels.data()), f.Small.Pixels.size(),
                                                f.Small.Width, f.Small.Height, 3, VIPS_FORMAT_UCHAR);
    floor.push_back(Psnr(reference, floorSmall.copy_memory()));
    floorFile.push_back(Psnr(reference, Load(f.SmallJpeg)));
  }
  tjDestroy(decoder);
  std::printf("quality_pages %d\n", count);
  PrintPsnr("psnr_ours", ours);
  PrintPsnr("psnr_ours_file", oursFile);
  PrintPsnr("psnr_naive", naive);
  PrintPsnr("psnr_naive_file", naiveFile);
  PrintPsnr("psnr_floor", floor);
  PrintPsnr("psnr_floor_file", floorFile);
}

void RunLargeDownload(const TBenchBook& book, const TVariantOptions& options) {
  constexpr uint64_t Download = uint64_t(1) << 30;
  TScratch scratch;
  const int pages = std::min<int>(10, int(book.Pages.size()));
  const std::string container = scratch.Path() + "/book.bin";
  WriteContainer(book, container, pages, Download);
  TTimedWindow window;
  const auto start = TClock::now();
  Unpack(container, scratch.Path(), options.Workers, window);
  const auto end = TClock::now();
  // The folder work is the session name given in Unpack, and bench.pdf comes from the download
  // attribute that WriteContainer writes.
  const std::string download = scratch.Path() + "/work/files/res/downloads/bench.pdf";
  // file_size throws when the file is not there, which makes the child fail instead of giving a
  // figure for a book without its download.
  std::printf("download_bytes %llu\n", static_cast<unsigned long long>(fs::file_size(download)));
  std::printf("total_ms %.3f\n", Milliseconds(end - start));
}

} // namespace ldk::bench
