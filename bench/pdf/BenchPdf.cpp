/*
 * Writes a PDF book of invented prose in which each page also has a chart or a photograph, and
 * puts it at the given path. WriteBenchPdf adds the fonts and photographs first, then builds each
 * page's operators as text, compresses them and appends them through TPdfFile, which notes where
 * each object starts. One TProse runs through the whole book, so a page's text depends on all the
 * pages before it, and the fixed seeds repeat the same content from run to run. The photographs
 * come from a folder that serves as a cache between runs.
 */
#include "BenchPdf.h"

#include "support/TrueTypeFont.h"

#include <vips/vips8>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

namespace ldk::bench {

namespace {

namespace fs = std::filesystem;
using vips::VImage;

// Photographs repeat after this many photo slots: a page takes number p % 64, so page index 70
// shows photograph 6. All 64 are embedded, however few pages are asked for.
constexpr int PhotoCount = 64;
// A photograph's place on its page: 468 x 260 points, drawn from pixels at
// 150 dpi.
constexpr double FigureWidth = 468, FigureHeight = 260;
// 468 points / 72 * 150 dpi = 975 pixels, and 260 / 72 * 150 = 541.7, rounded up to 542.
constexpr int PhotoWidth = 975, PhotoHeight = 542;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result is a zlib stream, which is what /FlateDecode expects. compressBound gives the largest
// possible size, so the buffer is made that long first and cut to the real length once compress2
// has stored it in size.
std::string Deflated(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), 6) != Z_OK)
    throw std::runtime_error("cannot compress a stream");
  out.resize(size);
  return out;
}

// Fixed notation, because PDF numbers have no exponent form: 35.5 becomes "35.50".
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Something like a photograph: soft shapes at several scales, discs with
// sharp edges, colour and grain (after bench/BenchBook.cpp's, in the middle of the range).
VImage Photo(int width, int height, int seed) {
  // Five consecutive seeds are used, seed to seed + 4, so that the layers do not repeat one
  // another.
  VImage coarse = VImage::perlin(width, height, VImage::option()->set("cell_size", 200)->set("seed", seed));
  VImage middle = VImage::perlin(width, height, VImage::option()->set("cell_size", 50)->set("seed", seed + 1));
  VImage fine = VImage::perlin(width, height, VImage::option()->set("cell_size", 10)->set("seed", seed + 2));
  VImage cells = VImage::worley(width, height, VImage::option()->set("cell_size", 90)->set("seed", seed + 3));
  // worley gives the distance to the nearest scattered point, so pixels closer than 16 form discs,
  // darkened to 0.55 of their brightness with a hard edge.
  VImage discs = (cells < 16.0).ifthenelse(0.55, 1.0);
  VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 3.0)->set("seed", seed + 4));
  VImage light = coarse * 70 + middle * 45 + fine * 20 + 120;
  VImage red = light + coarse * 50 + middle * 20;
  VImage green = light - middle * 40;
  VImage blue = light - coarse * 60 + fine * 20;
  // The grain is added after the discs, so it is equally strong inside them. The cast clips values
  // outside 0 to 255, and the interpretation is set because joined bands do not carry the sRGB tag
  // by themselves.
  return (red.bandjoin(green).bandjoin(blue) * discs + grain)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Returns the JPEG bytes, drawing the picture only if its file is not there yet. The name holds
// the version and the index but neither size nor quality, so a change to Photo or its settings
// takes effect only with a new BenchPdfVersion or an emptied folder.
std::string PhotoJpeg(const std::string& folder, int index) {
  const std::string path = folder + "/photo-v" + std::to_string(BenchPdfVersion) + "-" + std::to_string(index) + ".jpg";
  if (!fs::exists(path)) {
    fs::create_directories(folder);
    // Steps of 11 keep the five seeds of one photograph apart from the next one's: 7000 to 7004,
    // then 7011 to 7015. Writing to a .part name and renaming means an interrupted run leaves no
    // half-written picture to be taken for a finished one.
    Photo(PhotoWidth, PhotoHeight, 7000 + 11 * index)
        .jpegsave((path + ".part").c_str(), VImage::option()->set("Q", 88)->set("strip", true));
    fs::rename(path + ".part", path);
  }
  return ReadFile(path);
}

// Of a TrueType font, the advances of the printable ASCII characters in
// thousandths of an em, looked up once: the lines are measured word by word.
class TFontMetrics {
public:
  explicit TFontMetrics(const std::string& bytes) {
    const ldk::test::TTrueTypeFont font(bytes);
    for (unsigned c = 32; c < 127; ++c)
      Widths[c - 32] = font.Width(c);
  }

  // Characters outside 32 to 126, negative char values included, count as 500, half an em.
  int Width(char c) const { return c >= 32 && c < 127 ? Widths[c - 32] : 500; }
  // Widths are in thousandths of the font size: a sum of 600 at 10 points is 6 points. Kerning is
  // not counted.
  double TextWidth(const std::string& text, double size) const {
    double w = 0;
    for (char c : text)
      w += Width(c);
    return w * size / 1000;
  }
  // Yields 95 numbers, which must match /FirstChar 32 and /LastChar 126 in AddFont.
  std::string WidthArray() const {
    std::string out = "[";
    for (int w : Widths)
      out += std::to_string(w) + " ";
    return out + "]";
  }

private:
  int Widths[95] = {};
};

// The PDF file as it is written: objects numbered as they come, their
// offsets kept for the cross-reference table.
class TPdfFile {
public:
  // Binary mode keeps the bytes written equal to the offsets recorded. The second line is a
  // comment of bytes above 127, by which tools recognise the file as binary.
  explicit TPdfFile(const std::string& path) : Out(path, std::ios::binary) {
    if (!Out)
      throw std::runtime_error("cannot write " + path);
    Out << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }
  // Hands out the next number, from 1, before the object's body is known, so that others can refer
  // to it. Each reserved number must get its Write before Finish, or the table would list it at
  // offset 0.
  int Reserve() {
    Offsets.push_back(0);
    return int(Offsets.size());
  }
  // Object id sits at index id - 1, as object 0 is never stored. Objects may be written in any
  // order, since the table finds them by offset.
  void Write(int id, const std::string& body) {
    Offsets[size_t(id - 1)] = uint64_t(Out.tellp());
    Out << id << " 0 obj\n" << body << "\nendobj\n";
  }
  int Add(const std::string& body) {
    const int id = Reserve();
    Write(id, body);
    return id;
  }
  // /Length counts the data as stored, after any compression, and leaves out the newline before
  // endstream.
  int AddStream(const std::string& dict, const std::string& data) {
    return Add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  // Table rows must be exactly 20 bytes, hence the ten-digit padding and the space before the
  // newline. /Size is one more than the objects written because the free object 0 counts too.
  void Finish(int root, int info) {
    const uint64_t xref = uint64_t(Out.tellp());
    Out << "xref\n0 " << Offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (uint64_t offset : Offsets) {
      char line[32];
      std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
      Out << line;
    }
    Out << "trailer\n<< /Size " << Offsets.size() + 1 << " /Root " << root << " 0 R /Info " << info
        << " 0 R >>\nstartxref\n"
        << xref << "\n%%EOF\n";
    // Stream errors stick, so this one check after closing also catches any write that failed
    // earlier.
    Out.close();
    if (!Out)
      throw std::runtime_error("cannot finish the PDF");
  }

private:
  std::ofstream Out;
  std::vector<uint64_t> Offsets;
};

std::string Ref(int id) { return std::to_string(id) + " 0 R"; }

// The metrics must come from the same bytes, or viewers would space the text differently from how
// it was measured. /Length1 is the font's size before compression. The objects are added from the
// file up, as each needs the number of the one before.
int AddFont(TPdfFile& pdf, const std::string& name, const std::string& bytes, const TFontMetrics& metrics) {
  const int file =
      pdf.AddStream("/Filter /FlateDecode /Length1 " + std::to_string(bytes.size()), Deflated(bytes));
  const int descriptor = pdf.Add("<< /Type /FontDescriptor /FontName /" + name +
                                 " /Flags 32 /FontBBox [-1100 -400 2000 1250] /ItalicAngle 0 /Ascent 928 "
                                 "/Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
                                 Ref(file) + " >>");
  return pdf.Add("<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                 " /FirstChar 32 /LastChar 126 /Widths " + metrics.WidthArray() +
                 " /Encoding /WinAnsiEncoding /FontDescriptor " + Ref(descriptor) + " >>");
}

// Parentheses delimit a PDF string and the backslash escapes, so "(a)" goes out as "\(a\)". TProse
// does put whole sentences in parentheses.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

// Prose of many words, capitals, punctuation and the odd number, as a
// novel or a manual has: its distinct characters are what the words'
// places cost.
class TProse {
public:
  explicit TProse(unsigned seed) : State(seed * 2654435761u + 977u) {}

  // Makes 6 to 18 words, about one in 37 replaced by a number from 1800 to 2019. The draws are
  // taken in a fixed order, so adding or moving a call to Next changes all the text that follows.
  std::string Sentence() {
    static const char* const words[] = {
        "the",      "reader",  "turned",   "a",        "page",     "of",      "her",       "book",     "while",
        "outside",  "rain",    "fell",     "on",       "quiet",    "roofs",   "and",       "every",    "line",
        "held",     "something", "river",  "morning",  "letters",  "window",  "harbour",   "captain",  "brought",
        "news",     "from",    "north",    "winter",   "was",      "long",    "they",      "walked",   "along",
        "narrow",   "streets", "market",   "square",   "clock",    "struck",  "seven",     "lamps",    "were",
        "lit",      "one",     "by",       "old",      "house",    "near",    "bridge",    "kept",     "its",
        "secrets",  "well",    "enough",   "nobody",   "asked",    "why",     "garden",    "grew",     "wild",
        "after",    "war",     "machines", "engine",   "pressure", "valve",   "measured",  "within",   "limits",
        "table",    "shows",   "values",   "each",     "year",     "between", "cities",    "trains",   "carried",
        "coal",     "grain",   "timber",   "south",    "merchants", "argued", "about",     "prices",   "that",
        "summer",   "journey", "took",     "three",    "weeks",    "mountains", "forests", "lakes",    "village",
        "school",   "teacher", "wrote",    "chalk",    "board",    "children", "laughed",  "quickly",  "because",
        "story",    "ended",   "happily",  "except",   "for",      "dog",     "which",     "barked",   "at",
        "strangers", "midnight", "ships",  "sailed",   "west",     "toward",  "islands",   "unknown",  "maps"};
    constexpr unsigned count = sizeof(words) / sizeof(words[0]);
    const int length = 6 + int(Next() % 13);
    std::string text;
    for (int i = 0; i < length; ++i) {
      std::string word = words[Next() % count];
      if (Next() % 37 == 0)
        word = std::to_string(1800 + Next() % 220);
      if (i == 0 || Next() % 23 == 0)
        word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
      if (i > 0)
        text += ' ';
      text += word;
      if (i + 1 < length && Next() % 9 == 0)
        text += Next() % 4 == 0 ? ";" : ",";
    }
    const unsigned end = Next() % 12;
    text += end == 0 ? "?" : end == 1 ? "!" : end == 2 ? ":" : ".";
    if (Next() % 15 == 0)
      text = "(" + text + ")";
    return text;
  }

  // Lines of at most width points in the font at size, paragraphs of a few
  // sentences, each paragraph's first line indented.
  std::vector<std::string> Lines(int count, const TFontMetrics& font, double size, double width) {
    std::vector<std::string> lines;
    std::string line = "    ";
    int sentences = 0;
    while (int(lines.size()) < count) {
      std::string sentence = Sentence();
      size_t at = 0;
      while (at < sentence.size() && int(lines.size()) < count) {
        const size_t space = sentence.find(' ', at);
        const std::string word = sentence.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? sentence.size() : space + 1;
        const std::string longer = line.empty() || line == "    " ? line + word : line + " " + word;
        // The word that does not fit opens the next line, so none is lost within a paragraph.
        if (font.TextWidth(longer, size) > width) {
          lines.push_back(line);
          line = word;
        } else {
          line = longer;
        }
      }
      // After every fifth sentence the line is closed even if short, and the indent starts the
      // next paragraph.
      if (++sentences % 5 == 0 && int(lines.size()) < count) {
        lines.push_back(line);
        line = "    ";
      }
    }
    return lines;
  }

  // A linear congruential step. The lowest bits of such a generator repeat after very few steps,
  // so they are shifted away before callers take remainders.
  unsigned Next() {
    State = State * 1103515245u + 12345u;
    return State >> 8;
  }

private:
  unsigned State;
};

// Bars of twelve months in colours, their grid and axes, as a chart
// program draws them: paths, fills and strokes.
std::string Chart(double x, double y, unsigned seed) {
  // q and the closing Q save and restore the graphics state, so the chart's colours and line
  // widths do not reach the caption drawn after it.
  std::string out = "q 0.6 w 0.55 g\n";
  for (int k = 0; k <= 5; ++k)
    out += Number(x + 30) + " " + Number(y + 20 + k * 44) + " m " + Number(x + FigureWidth) + " " +
           Number(y + 20 + k * 44) + " l S\n";
  out += "1.2 w 0 G " + Number(x + 30) + " " + Number(y + 20) + " m " + Number(x + 30) + " " +
         Number(y + FigureHeight) + " l " + Number(x + FigureWidth) + " " + Number(y + 20) + " l S\n";
  for (int bar = 0; bar < 12; ++bar) {
    seed = seed * 1103515245u + 12345u;
    // Heights run from 20 to 219, which keeps bars below the top grid line, 220 above the axis.
    // With seed 0 the first step gives 12345, 12345 >> 8 is 48, and the bar is 68 high.
    const double height = 20 + double((seed >> 8) % 200);
    // The last bar starts at 40 + 11 * 35.5 = 430.5 and ends 24 further, at 454.5, inside the
    // width of 468.
    const double left = x + 40 + bar * 35.5;
    const double r = 0.2 + 0.05 * (bar % 4), g = 0.35 + 0.04 * (bar % 6), b = 0.75 - 0.05 * (bar % 5);
    out += Number(r) + " " + Number(g) + " " + Number(b) + " rg " + Number(left) + " " + Number(y + 20) + " 24 " +
           Number(height) + " re f\n";
    // A curve over the bars: the trend.
    if (bar > 0)
      out += "0.8 0.2 0.1 RG 1.5 w " + Number(left - 23.5) + " " + Number(y + 20 + height * 0.8) + " m " +
             Number(left - 10) + " " + Number(y + 30 + height * 0.7) + " " + Number(left) + " " +
             Number(y + 10 + height * 0.9) + " " + Number(left + 12) + " " + Number(y + 20 + height * 0.85) +
             " c S\n";
  }
  return out + "Q\n";
}

} // namespace

void WriteBenchPdf(const std::string& path, int pages, const std::string& photos) {
  const std::string fonts = "/usr/share/fonts/truetype/dejavu/";
  const std::string serifBytes = ReadFile(fonts + "DejaVuSerif.ttf");
  const std::string boldBytes = ReadFile(fonts + "DejaVuSans-Bold.ttf");
  const std::string sansBytes = ReadFile(fonts + "DejaVuSans.ttf");
  const TFontMetrics serif(serifBytes), bold(boldBytes), sans(sansBytes);

  const std::string partial = path + ".part";
  TPdfFile pdf(partial);
  // Pages name their parent and the parent lists its pages, so the number is needed before the
  // body can be written. Both bodies follow after the loop.
  const int catalog = pdf.Reserve();
  const int pagesId = pdf.Reserve();
  const int info = pdf.Add("<< /Title (Pack bench) /Author (leafdeck-pack-bench) >>");
  const int f1 = AddFont(pdf, "DejaVuSerif", serifBytes, serif);
  const int f2 = AddFont(pdf, "DejaVuSans-Bold", boldBytes, bold);
  const int f3 = AddFont(pdf, "DejaVuSans", sansBytes, sans);
  const std::string fontResources = "/Font << /F1 " + Ref(f1) + " /F2 " + Ref(f2) + " /F3 " + Ref(f3) + " >>";
  std::vector<int> images;
  for (int i = 0; i < PhotoCount; ++i)
    images.push_back(pdf.AddStream("/Type /XObject /Subtype /Image /Width " + std::to_string(PhotoWidth) +
                                       " /Height " + std::to_string(PhotoHeight) +
                                       " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                   PhotoJpeg(photos, i)));

  TProse prose(1);
  std::vector<int> kids;
  for (int p = 0; p < pages; ++p) {
    const bool chart = IsChartPage(p);
    const bool figureOnTop = p % 2 == 0;
    // FigureTop is taken as a distance from the top of the page, while PDF measures from the
    // bottom of its 792 points.
    const double figureY = 792 - FigureTop(p) - FigureHeight;
    // Ten headings to a chapter: page index 23 is headed "3.4".
    std::string content = "BT /F2 15 Tf 72 728 Td (" +
                          Escaped(std::to_string(p / 10 + 1) + "." + std::to_string(p % 10 + 1) + " " +
                                  prose.Sentence().substr(0, 40)) +
                          ") Tj ET\n";
    // The body: lines of 10-point serif on 12.4 leading, above or below
    // the figure.
    const double top = figureOnTop ? 405 : 700;
    // 345 / 12.4 gives 27 lines below a figure, the last at 405 - 26 * 12.4 = 82.6, clear of the
    // page number at 40. Above a figure, 315 / 12.4 gives 25, ending at 402.4.
    const int lines = int((figureOnTop ? 405 - 60 : 700 - 385) / 12.4);
    content += "BT /F1 10 Tf 12.4 TL 72 " + Number(top) + " Td\n";
    for (const std::string& line : prose.Lines(lines, serif, 10, 468))
      content += "(" + Escaped(line) + ") Tj T*\n";
    content += "ET\n";
    std::string resources = fontResources;
    if (chart) {
      content += Chart(72, figureY, unsigned(p));
    } else {
      const int image = p % PhotoCount;
      // An image is drawn into a unit square, so the matrix scales it to 468 by 260 points and
      // moves it into place.
      content += "q " + Number(FigureWidth) + " 0 0 " + Number(FigureHeight) + " 72 " + Number(figureY) +
                 " cm /Im0 Do Q\n";
      // Each photo page calls its picture Im0, and its own resources tie that name to the shared
      // image object, so repeated photographs are stored once.
      resources += " /XObject << /Im0 " + Ref(images[size_t(image)]) + " >>";
    }
    content += "BT /F3 8 Tf 72 " + Number(figureY - 12) + " Td (" +
               Escaped(std::string(chart ? "Chart " : "Figure ") + std::to_string(p + 1) + ". " +
                       prose.Sentence().substr(0, 70)) +
               ") Tj ET\n";
    content += "BT /F3 9 Tf 300 40 Td (" + std::to_string(p + 1) + ") Tj ET\n";
    const int stream = pdf.AddStream("/Filter /FlateDecode", Deflated(content));
    kids.push_back(pdf.Add("<< /Type /Page /Parent " + Ref(pagesId) + " /MediaBox [0 0 612 792] /Resources << " +
                           resources + " >> /Contents " + Ref(stream) + " >>"));
  }
  std::string list;
  for (int kid : kids)
    list += Ref(kid) + " ";
  pdf.Write(pagesId, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + list + "] >>");
  pdf.Write(catalog, "<< /Type /Catalog /Pages " + Ref(pagesId) + " >>");
  pdf.Finish(catalog, info);
  // Comes after Finish, which has closed the file and checked it. An earlier book at path is
  // replaced.
  fs::rename(partial, path);
}

} // namespace ldk::bench
