/*
 * Generates a small two-chapter test book from fixed tables and writes it as a container.
 * WriteChapterBook walks the pages, hands their pictures, texts and element files to a container
 * builder as blobs, and puts the position and size it gets back for a blob into the XML that names
 * it; the two XML documents go in last. The bytes are computed from page and index numbers, so a
 * test can call the same functions to learn what an unpacked file must hold. The functions ending
 * in File give the names to expect for those files.
 */
#include "support/ChapterBook.h"

#include "support/ContainerBuilder.h"
#include "support/TestPictures.h"

#include <vips/vips8>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace ldk::test {

namespace {

// A flat picture of 300 x 400, light enough to read as paper.
std::string FlatJpeg(int red, int green, int blue) {
  return FlatPicture(300, 400, ".jpg", {double(red), double(green), double(blue)});
}

// The result includes the dot and keeps its case: "res/pages/wind.MP4" gives ".MP4", and a name
// without a dot gives an empty string.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

// A GIF of 2 x 2 pixels in two colours, written by hand: every pixel is a
// literal code after a clear code, so the code size never grows.
std::string TinyGif(uint8_t red, uint8_t green, uint8_t blue) {
  std::string gif = "GIF89a";
  // The length is passed because the bytes contain zeros; built from the literal alone, the string
  // would end at the first of them.
  gif += std::string("\x02\x00\x02\x00\x80\x00\x00", 7);
  gif += std::string{char(red), char(green), char(blue), '\xff', '\xff', '\xff'};
  gif += std::string("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
  // With a smallest code size of 2, the codes 0 to 3 stand for colours, 4 clears the table and 5
  // ends the data, and codes are written in 3 bits.
  const int clear = 4, end = 5;
  std::string data;
  uint32_t bits = 0;
  int count = 0;
  // Packs 3-bit codes from the low bit up and moves out full bytes. The first three codes 4, 0, 4
  // make 0x104 in 9 bits: the byte 04 goes to data and one bit stays for the next code.
  auto put = [&](int code) {
    bits |= uint32_t(code) << count;
    count += 3;
    while (count >= 8) {
      data += char(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  };
  for (int pixel : {0, 1, 1, 0}) {
    put(clear);
    put(pixel);
  }
  put(end);
  // Four pixels with their clear codes and the end code are nine codes, 27 bits: three full bytes
  // and 3 bits left over, which become a fourth byte padded with zeros.
  if (count > 0) data += char(bits & 0xff);
  gif += '\x02'; // the smallest code size
  // The length of a data block is a single byte, so the data must stay within 255 bytes; here it
  // is 4.
  gif += char(data.size());
  gif += data;
  gif += '\x00';
  gif += ';';
  return gif;
}

// Low byte first, as a WAVE file needs it: 8000 is 0x1f40 and becomes 40 1f.
std::string U16Bytes(uint16_t value) { return std::string{char(value & 0xff), char(value >> 8)}; }

// Half a second of a sine tone as 16-bit mono PCM at 8000 Hz: a file any
// browser plays.
std::string ToneWav(double frequency) {
  constexpr int Rate = 8000, Samples = Rate / 2;
  std::string samples;
  for (int i = 0; i < Samples; ++i) {
    // The peak of 8000 fits in 16 signed bits. The cast to unsigned below keeps the bit pattern of
    // negative samples, so -1 is written as ff ff.
    const auto value = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * frequency * i / Rate)));
    samples += U16Bytes(static_cast<uint16_t>(value));
  }
  // The RIFF size counts what follows it: 36 bytes of headers and the samples. 4000 samples of 2
  // bytes make 8000 bytes of data and a size of 8036. The byte rate is the sample rate times the 2
  // bytes of a mono sample.
  return "RIFF" + U32Bytes(uint32_t(36 + samples.size())) + "WAVEfmt " + U32Bytes(16) + U16Bytes(1) + U16Bytes(1) +
         U32Bytes(Rate) + U32Bytes(Rate * 2) + U16Bytes(2) + U16Bytes(16) + "data" +
         U32Bytes(uint32_t(samples.size())) + samples;
}

// A stream writes 1.25 as "1.25", where std::to_string would give "1.250000".
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The value goes in without escaping, so the tables in this file must keep to text without quotes,
// ampersands and angle brackets.
std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

std::string Attribute(const char* name, int value) { return Attribute(name, std::to_string(value)); }

std::string Flag(const char* name, bool value) { return Attribute(name, value ? "true" : "false"); }

// A kind not listed here, such as the empty one of page 5's first element, gets the tag stamp,
// which gives the book an element of no known kind.
std::string TagOf(const TChapterBookElement& e) {
  if (e.Kind == "image") return "img";
  if (e.Kind == "gif") return "gif";
  if (e.Kind == "text") return "txt";
  if (e.Kind == "area") return "area";
  if (e.Kind == "video") return "vid";
  if (e.Kind == "sound") return "snd";
  return "stamp";
}

// Values equal to their defaults are left out, so a reader of the book has to supply them. Writing
// the XML also adds the element's blobs to the builder, so the order of calls decides the order of
// the files in the container.
std::string ElementXml(const TChapterBookElement& e, TContainerBuilder& builder) {
  std::string xml = "<" + TagOf(e) + Attribute("left", e.Left) + Attribute("top", e.Top) +
                    Attribute("width", e.Width) + Attribute("height", e.Height);
  if (e.Rotation != 0) xml += Attribute("rotation", e.Rotation);
  if (e.ScaleX != 1) xml += Attribute("scaleX", Number(e.ScaleX));
  if (e.ScaleY != 1) xml += Attribute("scaleY", Number(e.ScaleY));
  if (!e.LinkType.empty()) xml += Attribute("linktype", e.LinkType);
  if (e.LinkPage != 0) xml += Attribute("page", e.LinkPage);
  if (!e.Url.empty()) xml += Attribute("url", e.Url);
  if (!e.Email.empty()) xml += Attribute("email", e.Email);
  if (!e.Src.empty()) {
    xml += Attribute("src", e.Src);
    // An element without its file keeps src but gets no position and size, as lost.png on page 4
    // does.
    if (e.HasFile) xml += PairAttributes("pos_", "size_", builder.AddBlob(ChapterBookElementBytes(e)));
  }
  if (e.Kind == "video") {
    xml += Attribute("preview", e.Preview) +
           PairAttributes("pos_pre_", "size_pre_", builder.AddBlob(ChapterBookPreviewBytes(e)));
  }
  if (e.Kind == "video" || e.Kind == "sound") xml += Flag("loop", e.Loop);
  if (e.Kind == "text") {
    // Colours are written in decimal: 0x224466 becomes 2245734.
    xml += Attribute("content", e.Content) + Attribute("font", e.Font) + Attribute("size", e.Size) +
           Attribute("color", std::to_string(e.Color)) + Attribute("align", e.Align) + Flag("bold", e.Bold) +
           Flag("italic", e.Italic) + Flag("underline", e.Underline);
  }
  if (e.Kind == "area") xml += Attribute("bgcolor", std::to_string(e.Color)) + Attribute("alpha", Number(e.Alpha));
  return xml + "/>";
}

} // namespace

// A page's number is its place in this list plus one; nothing stores it. Inserting a page
// therefore shifts the numbers that the bookmarks, elements, links and the download page refer to.
const std::vector<TChapterBookPage>& ChapterBookPages() {
  static const std::vector<TChapterBookPage> pages = {
      {1, "Spring opens the book", "m.jpg", true}, {1, "Blossom on the pear tree", "m.jpg"},
      {1, "Rain in April", "m.jpg"},               {1, "Spring ends here", "m.jpg"},
      {2, "Autumn begins with apples", "m.jpg"},   {2, "Chestnuts in October", "m.jpg"},
      {2, "The last leaf falls", "m.png", true},
  };
  return pages;
}

const std::vector<std::pair<std::string, int>>& ChapterBookMarks() {
  static const std::vector<std::pair<std::string, int>> marks = {
      {"Spring", 1}, {"Autumn", 5}, {"Chestnuts", 6}, {"Nowhere", 99}};
  return marks;
}

const std::vector<TChapterBookElement>& ChapterBookElements() {
  // The first chapter's pages start with an element without a file, so that
  // their thumbnails stay the whole page.
  static const std::vector<TChapterBookElement> elements = {
      {.Page = 1, .Index = 1, .Kind = "text", .Left = 10, .Top = 10, .Width = 280, .Height = 40,
       .Content = "Spring", .Font = "Georgia", .Align = "center", .Size = 24, .Color = 0x224466, .Bold = true},
      {.Page = 1, .Index = 2, .Kind = "image", .Left = 20, .Top = 300, .Width = 80, .Height = 60, .Rotation = 10,
       .ScaleX = 1.25, .ScaleY = 0.8, .Src = "res/pages/rose.png"},
      {.Page = 1, .Index = 3, .Kind = "sound", .Left = 250, .Top = 350, .Width = 30, .Height = 30,
       .Src = "res/pages/birds.wav", .Loop = true},
      {.Page = 2, .Index = 1, .Kind = "area", .Left = 200, .Top = 300, .Width = 80, .Height = 80, .LinkType = "url",
       .Url = "https://example.org/spring", .Color = 0xcc3300, .Alpha = 0.5},
      {.Page = 2, .Index = 2, .Kind = "gif", .Left = 20, .Top = 300, .Width = 40, .Height = 40,
       .Src = "res/pages/bee.gif"},
      {.Page = 3, .Index = 1, .Kind = "area", .Left = 10, .Top = 10, .Width = 60, .Height = 30, .LinkType = "page",
       .LinkPage = 7, .Color = 0x3366cc, .Alpha = 0.3},
      {.Page = 3, .Index = 2, .Kind = "video", .Left = 20, .Top = 260, .Width = 120, .Height = 90,
       .Src = "res/pages/rain.mp4", .Preview = "res/pages/rain.jpg", .Loop = false},
      {.Page = 3, .Index = 3, .Kind = "text", .Left = 160, .Top = 10, .Width = 130, .Height = 30,
       .Content = "April showers", .Font = "Verdana", .Align = "right", .Size = 14, .Color = 0x553311,
       .Italic = true, .Underline = true},
      {.Page = 4, .Index = 1, .Kind = "area", .Left = 220, .Top = 10, .Width = 70, .Height = 30, .LinkType = "EMAIL",
       .Email = "spring@example.org", .Color = 0x000000, .Alpha = 0.1},
      // The container does not carry this one's file.
      {.Page = 4, .Index = 2, .Kind = "image", .Left = 20, .Top = 300, .Width = 60, .Height = 60,
       .Src = "res/pages/lost.png", .HasFile = false},
      {.Page = 4, .Index = 3, .Kind = "text", .Left = 10, .Top = 350, .Width = 200, .Height = 40,
       .Content = "The end of spring", .Font = "Tahoma", .Align = "justify", .Size = 12, .Color = 0x111111,
       .Underline = true},
      {.Page = 5, .Index = 1, .Kind = "", .Left = 0, .Top = 0, .Width = 10, .Height = 10},
      {.Page = 5, .Index = 2, .Kind = "text", .Left = 10, .Top = 10, .Width = 280, .Height = 40, .Rotation = -5,
       .Content = "Autumn", .Font = "Georgia", .Align = "left", .Size = 28, .Color = 0x884400, .Bold = true,
       .Italic = true},
      {.Page = 5, .Index = 3, .Kind = "image", .Left = 200, .Top = 300, .Width = 60, .Height = 40, .Rotation = -20,
       .ScaleX = 1.5, .ScaleY = 1.5, .Src = "res/pages/apple.png"},
      {.Page = 5, .Index = 4, .Kind = "area", .Left = 20, .Top = 320, .Width = 60, .Height = 40, .LinkType = "URL",
       .Url = "http://example.org/autumn", .Color = 0x996600, .Alpha = 0.4},
      {.Page = 6, .Index = 1, .Kind = "gif", .Left = 240, .Top = 10, .Width = 40, .Height = 40,
       .Src = "res/pages/leaf.gif"},
      {.Page = 6, .Index = 2, .Kind = "video", .Left = 20, .Top = 260, .Width = 120, .Height = 90,
       .Src = "res/pages/wind.MP4", .Preview = "res/pages/wind.png", .Loop = true},
      {.Page = 6, .Index = 3, .Kind = "sound", .Left = 250, .Top = 350, .Width = 30, .Height = 30,
       .Src = "res/pages/rustle.wav", .Loop = false},
      {.Page = 6, .Index = 4, .Kind = "area", .Left = 10, .Top = 10, .Width = 60, .Height = 30, .LinkType = "email",
       .Email = "autumn@example.org", .Color = 0x336633, .Alpha = 0.6},
      {.Page = 7, .Index = 1, .Kind = "area", .Left = 10, .Top = 10, .Width = 80, .Height = 30, .LinkType = "Page",
       .LinkPage = 2, .Color = 0x663366, .Alpha = 0.25},
      {.Page = 7, .Index = 2, .Kind = "image", .Left = 200, .Top = 320, .Width = 60, .Height = 60,
       .Src = "res/pages/chestnut.png"},
      {.Page = 7, .Index = 3, .Kind = "text", .Left = 10, .Top = 350, .Width = 180, .Height = 30,
       .Content = "Until spring", .Font = "Georgia", .Align = "center", .Size = 16, .Color = 0x223344},
  };
  return elements;
}

std::string ChapterBookElementBytes(const TChapterBookElement& e) {
  if (!e.HasFile || e.Src.empty()) return "";
  // Sets the files of one kind apart by page and index: the image at page 5, index 3 gets 115. For
  // an image the shade must not pass 200, or the blue value below turns negative; the highest in
  // the table is 150.
  const int shade = 20 * e.Page + 5 * e.Index;
  if (e.Kind == "image") return FlatPicture(e.Width, e.Height, ".png", {double(shade), 120, 200 - double(shade)});
  if (e.Kind == "gif") return TinyGif(uint8_t(shade), 160, 40);
  // The pitch follows the page: 220 Hz on page 1 and 1320 Hz on page 6, well under half the sample
  // rate.
  if (e.Kind == "sound") return ToneWav(220 * e.Page);
  // The string starts with a zero byte, hence the explicit length of 4.
  if (e.Kind == "video")
    return std::string("\0\0\0\x18", 4) + "ftypmp42 a stand-in for the video of page " + std::to_string(e.Page);
  return "";
}

std::string ChapterBookPreviewBytes(const TChapterBookElement& e) {
  if (e.Kind != "video") return "";
  // The extension of the preview's name picks the picture format, so rain.jpg holds a JPEG and
  // wind.png a PNG.
  return FlatPicture(e.Width, e.Height, Extension(e.Preview), {40, 60, double(20 * e.Page)});
}

// Page must be from 1 to 7, as it indexes the page list. rose.png on page 1 keeps its src, while
// wind.MP4, page 6 and index 2, becomes pageview/elements/page0006-2.mp4 with its extension in
// lower case.
std::string ChapterBookElementFile(const TChapterBookElement& e) {
  if (!e.HasFile || e.Src.empty()) return "";
  if (ChapterBookPages()[size_t(e.Page - 1)].Chapter == 1) return e.Src;
  char name[64];
  std::snprintf(name, sizeof name, "pageview/elements/page%04d-%d", e.Page, e.Index);
  std::string ext = Extension(e.Src);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name + ext;
}

// Unlike the element's own file, the preview keeps the case of its extension: wind.png on page 6
// gives pageview/elements/page0006-2-preview.png.
std::string ChapterBookPreviewFile(const TChapterBookElement& e) {
  if (e.Kind != "video") return "";
  if (ChapterBookPages()[size_t(e.Page - 1)].Chapter == 1) return e.Preview;
  char name[64];
  std::snprintf(name, sizeof name, "pageview/elements/page%04d-%d-preview", e.Page, e.Index);
  return name + Extension(e.Preview);
}

std::string ChapterBookBackgroundBytes() { return FlatPicture(64, 64, ".jpg", {46, 74, 59}); }

// The buffer holds the hash sign, six digits and the ending zero exactly; the mask keeps a value
// with higher bits from needing more digits.
std::string HexColour(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", colour & 0xffffffu);
  return text;
}

std::string WriteChapterBook(const std::string& path, const TChapterBookOptions& options) {
  // libvips has to be running before the first picture is made, and a failure here stops the call
  // before the container is written.
  if (VIPS_INIT("leafdeck-test") != 0) throw std::runtime_error("libvips failed to start");
  TContainerBuilder builder;
  std::string chapters;
  int chapter = 0;
  const auto& pages = ChapterBookPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    const TChapterBookPage& page = pages[i];
    const bool listed = page.Chapter == 1 || options.LaterChapters;
    // A change of chapter closes the open one, if there is one, and opens the next; 0 means that
    // none is open yet. The last chapter is closed after the loop.
    if (listed && page.Chapter != chapter) {
      if (chapter != 0) chapters += "</Pages></chapter>";
      chapters += "<chapter><Pages>";
      chapter = page.Chapter;
    }
    // Numbers run on through both chapters. The blue value below, 200 + 6 * n, is 242 on page 7
    // and would pass 255 from page 10 on.
    const int n = static_cast<int>(i) + 1;
    // Light colours, a different one for every page.
    const TBlobPair picture = builder.AddBlob(FlatJpeg(255 - 8 * n, 240, 200 + 6 * n));
    const TBlobPair text = builder.AddBlob(page.Text);
    std::string elements;
    for (const TChapterBookElement& element : ChapterBookElements())
      if (element.Page == n) elements += ElementXml(element, builder);
    std::string download;
    if (n == ChapterBookDownloadPage)
      download = Attribute("download", ChapterBookPageDownload) +
                 PairAttributes("pos_download_", "size_download_", builder.AddBlob(ChapterBookPageDownloadBytes));
    const std::string links =
        n == 2 ? "<links><link x=\"50\" y=\"50\" width=\"200\" height=\"100\" page=\"6\"/></links>" : "";
    // The page is skipped this late on purpose: its blobs have been added by now, so the positions
    // of all blobs are the same with and without the later chapters.
    if (!listed) continue;
    chapters += "<page mobilefile1=\"" + page.Mobilefile1 + "\" mobilefile2=\"res/pages/page_" + std::to_string(n) +
                ".jpg\" photoviewthumb=\"t.jpg\" searchtxt=\"res/pages/text_" + std::to_string(n) + ".txt\"" +
                PairAttributes("pos_mobilefile2", "size_mobilefile2", picture) +
                PairAttributes("pos_search_", "size_search_", text) + Flag("stiff", page.Stiff) + download +
                "><elem>" + elements + "</elem>" + links + "</page>";
  }
  chapters += "</Pages></chapter>";
  std::string marks;
  // The bookmarks do not depend on the options, so without the later chapters those to pages 5 and
  // 6 also point past the listed pages.
  for (const auto& [title, page] : ChapterBookMarks())
    marks += "<bookmark title=\"" + title + "\" page=\"" + std::to_string(page) + "\" color=\"3355443\"/>";
  const TBlobPair bookDownload = builder.AddBlob(ChapterBookDownloadBytes);
  const std::string book = XmlDocument(
      "<book title=\"" + std::string(ChapterBookTitle) + "\"" + Attribute("pagewidth", ChapterBookPageWidth) +
      Attribute("pageheight", ChapterBookPageHeight) + " thumbscale=\"0.2\" lang=\"" + ChapterBookLanguage + "\"" + Flag("ltr", !options.RightToLeft) +
      Attribute("download", ChapterBookDownload) + PairAttributes("pos_download_", "size_download_", bookDownload) +
      "><bookmarks>" + marks + "</bookmarks><Chapters>" + chapters + "</Chapters></book>");
  // The blob must be added before the project XML is put together, since its position and size are
  // written there.
  const TBlobPair background = builder.AddBlob(ChapterBookBackgroundBytes());
  const std::string project = XmlDocument(
      "<project><exetitle>Two Seasons</exetitle><navbtn><download>true</download></navbtn>"
      "<background><usefile>true</usefile><usegradient>true</usegradient><color>" +
      std::to_string(ChapterBookBackgroundColor) + "</color><color2>" + std::to_string(ChapterBookBackgroundColor2) +
      "</color2><filename>paper.jpg</filename><backgroundrepeat>true</backgroundrepeat><pos_>" +
      std::to_string(background.Pos) + "</pos_><size_>" + std::to_string(background.Size) +
      "</size_></background></project>");
  // Comes last because both documents carry positions that the builder gave out as the blobs were
  // added.
  builder.WriteTo(path, book, project);
  return path;
}

} // namespace ldk::test
