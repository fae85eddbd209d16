/*
 * Draws the pages of a benchmark book into a cache folder, then packs them into one container
 * file. PrepareBook makes whatever page files are absent, each page at full size and at page size.
 * WriteContainer reads those files back, so PrepareBook has to run first; it appends them one
 * after another and ends with XML that holds their positions. Words and shapes come from seeds
 * worked out from the page index, so a page drawn again asks for the same content. Body text is
 * typeset once and shared by the pages.
 */
#include "BenchBook.h"

#include <vips/vips8>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace ldk::bench {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

// Bump when the generated pictures change, so that old caches are not used.
constexpr int GeneratorVersion = 1;

// The cast clips to 0..255, so callers can let their sums run over. The copy changes the
// interpretation tag only and converts no colours.
VImage Srgb(const VImage& image) {
  return image.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Something like a photograph: soft shapes at several scales, a few sharp
// edges (discs), colour, and a little grain.
VImage Photo(int width, int height, int seed) {
  VImage coarse = VImage::perlin(width, height, VImage::option()->set("cell_size", 256)->set("seed", seed));
  VImage middle = VImage::perlin(width, height, VImage::option()->set("cell_size", 64)->set("seed", seed + 1));
  VImage fine = VImage::perlin(width, height, VImage::option()->set("cell_size", 12)->set("seed", seed + 2));
  VImage cells = VImage::worley(width, height, VImage::option()->set("cell_size", 110)->set("seed", seed + 3));
  // Worley noise gives the distance to the nearest of scattered points, so pixels nearer than 20
  // to a point form a disc. Discs are dimmed to 0.45, which makes the hard edges.
  VImage discs = (cells < 20.0).ifthenelse(0.45, 1.0);
  VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 3.0)->set("seed", seed + 4));
  VImage light = coarse * 230 + middle * 90 + fine * 30 + 115;
  VImage red = light + coarse * 120 + middle * 40;
  VImage green = light - middle * 80 + 10;
  VImage blue = light - coarse * 140 + fine * 40;
  return Srgb(red.bandjoin(green).bandjoin(blue) * discs + grain);
}

// A linear congruential generator on wrapping unsigned arithmetic, so one seed gives the same
// words each time. Every word is followed by a space, the last one too, and every 13th word ends a
// sentence.
std::string Words(int count, unsigned seed) {
  static const char* const lexicon[] = {
      "lorem",   "ipsum",   "dolor",     "sit",      "amet",    "consectetur", "adipiscing", "elit",
      "sed",     "do",      "eiusmod",   "tempor",   "incididunt", "ut",      "labore",     "et",
      "dolore",  "magna",   "aliqua",    "enim",     "minim",   "veniam",      "quis",       "nostrud",
      "exercitation", "ullamco", "laboris", "nisi", "aliquip", "commodo",  "tide",       "harbour"};
  constexpr unsigned lexiconSize = sizeof(lexicon) / sizeof(lexicon[0]);
  std::string text;
  unsigned state = seed * 2654435761u + 12345u;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // The upper half of the state picks the word, because the low bits of such a generator repeat
    // after a few steps.
    text += lexicon[(state >> 16) % lexiconSize];
    text += (i % 13 == 12) ? ". " : " ";
  }
  return text;
}

// Ink coverage (0..255) of justified text in a column width pixels wide.
VImage Text(const std::string& text, int width, const char* font) {
  return VImage::text(text.c_str(),
                      VImage::option()->set("width", width)->set("dpi", 190)->set("font", font)->set("justify", true));
}

// Ink onto paper: coverage 255 gives the ink colour.
VImage Print(const VImage& page, const VImage& coverage, std::vector<double> ink) {
  VImage a = coverage / 255.0;
  return Srgb(page * (1 - a) + a * ink);
}

// Places a coverage picture into a full-page coverage at x, y, cut to maxHeight.
VImage Place(const VImage& sheet, const VImage& piece, int x, int y, int maxHeight) {
  VImage cut = piece.extract_area(0, 0, piece.width(), std::min(piece.height(), maxHeight));
  // ORing with what is already there keeps earlier ink where rectangles overlap; a plain insert
  // would wipe it out with the piece's empty background. The piece has to fit into the sheet at x,
  // y.
  return sheet.insert(sheet.extract_area(x, y, cut.width(), cut.height()) | cut, x, y);
}

struct TTextBank {
  std::vector<VImage> Columns; // three-column body text
  std::vector<VImage> Wide;    // two-column body text
};

// The texts are laid out on the first call only. copy_memory keeps the rendered pixels; without it
// each page would run the text layout again. Pages pick an entry by index modulo the number of
// entries.
const TTextBank& Bank() {
  static const TTextBank bank = [] {
    TTextBank b;
    for (int i = 0; i < 6; ++i)
      b.Columns.push_back(Text(Words(700, 100 + i), 430, "DejaVu Serif 8.5").copy_memory());
    for (int i = 0; i < 3; ++i)
      b.Wide.push_back(Text(Words(900, 200 + i), 660, "DejaVu Sans 8.5").copy_memory());
    return b;
  }();
  return bank;
}

// A magazine page: headline, a photograph, body text in columns, a second
// photograph in the last column.
VImage JpegPage(const TBookShape& shape, int index) {
  const int w = shape.Width, h = shape.Height;
  VImage page = Srgb(VImage::black(w, h, VImage::option()->set("bands", 3)) + std::vector<double>{248, 246, 240});
  VImage ink = VImage::black(w, h).cast(VIPS_FORMAT_UCHAR);
  ink = Place(ink, Text(Words(6, index), 1400, "DejaVu Sans Bold 26"), 110, 80, 180);
  const bool photoFirst = index % 2 == 0;
  const int photoTop = photoFirst ? 260 : 1400;
  const int textTop = photoFirst ? 1080 : 260;
  const int textHeight = photoFirst ? h - textTop - 110 : 1100;
  // Photo uses five seeds in a row, so steps of 7 keep neighbouring pages apart: 1000..1004, then
  // 1007..1011.
  page = page.insert(Photo(1380, 760, 1000 + index * 7), 110, photoTop);
  const TTextBank& bank = Bank();
  if (index % 3 == 2) {
    for (int c = 0; c < 2; ++c)
      ink = Place(ink, bank.Wide[(index + c) % bank.Wide.size()], 110 + c * 720, textTop, textHeight);
  } else {
    // The last column stops at half height to leave room for the small photograph, which starts 40
    // pixels lower. A text height of 1073 gives 536 rows of text and a picture 496 high.
    for (int c = 0; c < 3; ++c)
      ink = Place(ink, bank.Columns[(index + c) % bank.Columns.size()], 110 + c * 475, textTop,
                  c == 2 ? textHeight / 2 : textHeight);
    page = page.insert(Photo(430, textHeight / 2 - 40, 5000 + index), 110 + 2 * 475, textTop + textHeight / 2 + 40);
  }
  return Print(page, ink, {25, 22, 20});
}

// A diagram page: flat boxes, a bar chart and text; what PNG is chosen for.
VImage PngPage(const TBookShape& shape, int index) {
  const int w = shape.Width, h = shape.Height;
  VImage page = Srgb(VImage::black(w, h, VImage::option()->set("bands", 3)) + 255);
  const std::vector<double> palette[] = {{230, 80, 60}, {60, 130, 200}, {90, 170, 90}, {240, 190, 60}};
  for (int i = 0; i < 6; ++i) {
    const std::vector<double>& colour = palette[(index + i) % 4];
    page.draw_rect(colour, 110 + (i % 3) * 470, 260 + (i / 3) * 330, 420, 280, VImage::option()->set("fill", true));
  }
  for (int i = 0; i < 12; ++i) {
    // Bars are 80 to 579 high and stand on the line at y 1500, so the tallest can start at 921,
    // below the boxes, which end at 870. The first bar of page 4 is 80 + 148 = 228 high.
    const int bar = 80 + ((index * 37 + i * 53) % 500);
    page.draw_rect(palette[i % 4], 160 + i * 110, 1500 - bar, 70, bar, VImage::option()->set("fill", true));
  }
  page.draw_line({40, 40, 40}, 120, 1500, 1490, 1500);
  VImage ink = VImage::black(w, h).cast(VIPS_FORMAT_UCHAR);
  ink = Place(ink, Text(Words(5, 300 + index), 1400, "DejaVu Sans Bold 24"), 110, 80, 160);
  const TTextBank& bank = Bank();
  ink = Place(ink, bank.Wide[index % bank.Wide.size()], 110, 1580, h - 1580 - 110);
  ink = Place(ink, bank.Wide[(index + 1) % bank.Wide.size()], 830, 1580, h - 1580 - 110);
  return Print(page, ink, {20, 20, 20});
}

// The picture gets its final name only when complete, since PrepareBook takes a file that exists
// for a finished one. The saver is chosen from path and called directly, because the .part ending
// tells libvips nothing about the format.
void Save(const VImage& image, const std::string& path, int quality) {
  const std::string tmp = path + ".part";
  if (path.ends_with(".png"))
    image.pngsave(tmp.c_str());
  else
    image.jpegsave(tmp.c_str(), VImage::option()->set("Q", quality));
  fs::rename(tmp, path);
}

std::string Number(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", i);
  return text;
}

} // namespace

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

TBenchBook PrepareBook(const std::string& cacheRoot, const TBookShape& shape) {
  TBenchBook book;
  book.Shape = shape;
  // The folder name holds all that changes the pictures. The number of pages is left out of it, so
  // a longer book reuses the pages of a shorter one and adds the rest.
  book.Folder = cacheRoot + "/book-v" + std::to_string(GeneratorVersion) + "-" + std::to_string(shape.Width) + "x" +
                std::to_string(shape.Height) + "-q" + std::to_string(shape.Quality) + "-png" +
                std::to_string(shape.PngEvery);
  fs::create_directories(book.Folder);
  int made = 0;
  for (int i = 0; i < shape.Pages; ++i) {
    TBenchPage page;
    // With PngEvery 10 these are the indices 4, 14, 24 and so on. The test for 0 comes first
    // because a remainder by 0 is undefined.
    page.Png = shape.PngEvery > 0 && i % shape.PngEvery == 4;
    page.Large = book.Folder + "/page_" + Number(i) + (page.Png ? ".png" : ".jpg");
    page.Element = book.Folder + "/elem_" + Number(i) + ".jpg";
    if (!fs::exists(page.Large) || !fs::exists(page.Element)) {
      if (made == 0) std::fprintf(stderr, "leafdeck-bench: generating pages in %s\n", book.Folder.c_str());
      // copy_memory computes the pixels once; without it both saves would run the whole drawing
      // again.
      VImage picture = (page.Png ? PngPage(shape, i) : JpegPage(shape, i)).copy_memory();
      Save(picture, page.Large, shape.Quality);
      // Width and height are scaled separately, by 565 / 1600 and 800 / 2263, so that the element
      // fills the page although the proportions differ slightly.
      VImage element = picture.resize(double(book.PageWidth) / picture.width(),
                                      VImage::option()->set("vscale", double(book.PageHeight) / picture.height()));
      Save(element, page.Element, shape.Quality);
      ++made;
      if (made % 10 == 0) std::fprintf(stderr, "leafdeck-bench: %d pages generated\n", made);
    }
    book.Pages.push_back(page);
  }
  return book;
}

namespace {

// Appends blobs to a file: data, then its length; remembers pos_ and size_.
class TContainerFile {
public:
  explicit TContainerFile(const std::string& path) : FPath(path) {
    FFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FFile < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    // The literal is in two parts because the E would otherwise be read as a further hex digit of
    // the escape. Append counts these bytes, so the positions include them.
    Append("\x7f" "ELF leafdeck-bench player stand-in\n");
  }
  ~TContainerFile() {
    if (FFile >= 0) ::close(FFile);
  }

  void Append(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(FFile, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("cannot write " + FPath + ": " + std::strerror(errno));
      done += size_t(n);
    }
    FSize += bytes.size();
  }
  // Four bytes, lowest first: 300 is stored as 2C 01 00 00. A value that does not fit is refused
  // and not cut.
  void AppendU32(uint64_t value) {
    if (value > UINT32_MAX) throw std::runtime_error("container beyond 4 GiB");
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    Append(b);
  }
  // A blob's attributes pos_ and size_, named with the given suffixes.
  std::string Blob(const std::string& data, const std::string& pos, const std::string& size) {
    // The position is taken after data and length are written, so it marks the end of the blob.
    // 100 bytes written at offset 1000 give position 1104 and size 104, and 1104 - 104 leads back
    // to the start.
    Append(data);
    AppendU32(data.size());
    return Pair(pos, size, data.size());
  }
  // A blob of length zero bytes that the file does not store (a hole).
  std::string Hole(uint64_t length, const std::string& pos, const std::string& size) {
    // Seeking past the end writes nothing; the length written after it is what makes the file that
    // long. The gap reads as zeros.
    if (::lseek(FFile, off_t(length), SEEK_CUR) < 0) throw std::runtime_error("cannot seek in " + FPath);
    FSize += length;
    AppendU32(length);
    return Pair(pos, size, length);
  }
  // Each text is followed by its length, so both can be found from the end of the file: the last
  // four bytes give the length of projectXml. The file is closed here, so nothing can be appended
  // afterwards.
  void Finish(const std::string& bookXml, const std::string& projectXml) {
    Append(bookXml);
    AppendU32(bookXml.size());
    Append(projectXml);
    AppendU32(projectXml.size());
    if (::close(FFile) != 0) throw std::runtime_error("cannot close " + FPath);
    // Keeps the destructor from closing the descriptor a second time.
    FFile = -1;
  }

private:
  std::string FPath;
  int FFile = -1;
  // Between calls, the offset at which the next byte goes. Hole has to advance it by hand, because
  // its zeros do not pass through Append.
  uint64_t FSize = 0;

  std::string Pair(const std::string& pos, const std::string& size, uint64_t length) const {
    return " " + pos + "=\"" + std::to_string(FSize) + "\" " + size + "=\"" + std::to_string(length + 4) + "\"";
  }
};

} // namespace

// pageCount must not exceed the pages in book; the index is not checked. The blobs go out before
// the XML, because it holds their positions and these are known only once they are written.
void WriteContainer(const TBenchBook& book, const std::string& path, int pageCount, uint64_t downloadBytes,
                    const TContainerExtras& extras) {
  TContainerFile file(path);
  std::string pages;
  for (int i = 0; i < pageCount; ++i) {
    const TBenchPage& page = book.Pages[size_t(i)];
    const std::string n = Number(i);
    const bool last = i == pageCount - 1 && !extras.LastPageWord.empty();
    const std::string search =
        file.Blob(Words(300, 900 + i) + (last ? " " + extras.LastPageWord : ""), "pos_search_", "size_search_");
    const std::string element = extras.Elements ? file.Blob(ReadWhole(page.Element), "pos_", "size_") : "";
    const std::string large = file.Blob(ReadWhole(page.Large), "pos_mobilefile2", "size_mobilefile2");
    pages += "<page searchtxt=\"res/pages/search_" + n + ".txt\"" + search + " mobilefile1=\"res/mobile/page" + n +
             ".jpg\" photoviewthumb=\"res/pages/thumb" + n + ".jpg\" mobilefile2=\"res/pages/page_" + n +
             "_big" + (page.Png ? ".png" : ".jpg") + "\"" + large + ">";
    if (extras.Elements)
      pages += "<elem><img src=\"res/pages/page_" + n + ".jpg\" left=\"0\" top=\"0\" width=\"" +
               std::to_string(book.PageWidth) + "\" height=\"" + std::to_string(book.PageHeight) + "\"" + element +
               "/><txt content=\"caption\"/></elem>";
    pages += "</page>";
  }
  std::string download;
  if (downloadBytes > 0)
    download = " download=\"C:\\books\\bench.pdf\"" + file.Hole(downloadBytes, "pos_download_", "size_download_");
  // The thumbscale is written out as text here and has to agree with TBenchBook::ThumbScale, from
  // which the variants outside the unpacking take their thumbnail size.
  const std::string bookXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book title=\"Benchmark\" pagewidth=\"" +
      std::to_string(book.PageWidth) + "\" pageheight=\"" + std::to_string(book.PageHeight) + "\" thumbscale=\"0.2\"" +
      download + "><Chapters><chapter><Pages>" + pages + "</Pages></chapter></Chapters></book>";
  const std::string projectXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project><exetitle>Benchmark</exetitle>"
                                 "<navbtn><download>" +
                                 std::string(downloadBytes > 0 ? "true" : "false") + "</download></navbtn></project>";
  file.Finish(bookXml, projectXml);
}

} // namespace ldk::bench
