// leafdeck-make-sample SAMPLES OUT: writes the source folder of the sample
// book (the input of `leafdeck pack`) into OUT.
//
// SAMPLES is the samples/ folder of the repository: the hand-written files
// under SAMPLES/book/ are copied as they are, and everything else (page
// pictures, book.xml, the table of contents, the search index, buttons,
// bars, background, logo, sounds, the start movie and the engine movies) is
// made from SAMPLES/pages.txt.
//
// leafdeck-make-sample --start-movie PAGES WIDTH HEIGHT OUT: writes only the
// start movie, for a book of PAGES pages of WIDTH x HEIGHT pixels (a book
// made from one's own pages).
#include "SampleMedia.h"
#include "SamplePictures.h"
#include "StartMovie.h"

#include "text/Ini.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include <pugixml.hpp>
#include <vips/vips8>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ldk::sample;

namespace {

// Marks a folder as made by this program, so that it may be replaced.
constexpr const char* MarkerName = ".leafdeck-sample";

// AddElements and AddLinks use plain numbers that belong to this page size: RenderPage takes 1130
// / 12 = 94 as its margin and 1130 - 2 * 94 = 942 as its inner width, and these come back there as
// left and width. A new page size needs new numbers there.
constexpr int PageWidth = 1130;
constexpr int PageHeight = 1600;
// Gives only the size of thumb.swf, 113 x 160 here. BookXml writes its thumbscale as the text
// "0.1", so the two have to be changed together.
constexpr double ThumbScale = 0.1;
constexpr const char* BookTitle = "A Small Book of Leaves";

// Reads in binary, so the bytes arrive unchanged and a CR before a line end is left for ReadPages
// to strip. An empty file gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing comes before the check because buffered bytes may reach the disk only now; a full disk
  // would otherwise go unnoticed.
  out.close();
  if (!out) throw std::runtime_error("Cannot write " + path.string());
}

// The extension picks the format: exactly ".jpg" gives JPEG, anything else PNG. Pictures with an
// alpha band need a PNG name, since JPEG cannot hold transparency.
void Save(const vips::VImage& image, const fs::path& path) {
  fs::create_directories(path.parent_path());
  const std::string ext = path.extension().string();
  if (ext == ".jpg")
    image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 88)->set("strip", true));
  else
    image.pngsave(path.c_str(), vips::VImage::option()->set("compression", 9)->set("strip", true));
}

std::string Trim(const std::string& text) { return ldk::TrimBlanks(text); }

// std::stod throws when a text does not begin with a number; the exception travels up to main,
// which prints it and returns 1.
TColour ParseColour(const std::string& r, const std::string& g, const std::string& b) {
  return {std::stod(r), std::stod(g), std::stod(b)};
}

// Parts are trimmed and empty ones in the middle are kept, so "a,,b" gives three parts. An empty
// text gives none, and a comma at the very end adds no part.
std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) parts.push_back(Trim(part));
  return parts;
}

// pages.txt: "== Title" starts a page, "@ key: value" sets one of its
// settings, blank lines end paragraphs, "#" lines are comments.
std::vector<TPageContent> ReadPages(const fs::path& path) {
  std::vector<TPageContent> pages;
  std::istringstream in(ReadText(path));
  std::string line;
  std::string paragraph;
  int number = 0;
  // Moves the collected text to the newest page. With nothing collected it does nothing, so
  // several blank lines in a row count as one.
  auto endParagraph = [&] {
    if (!paragraph.empty() && !pages.empty()) pages.back().Paragraphs.push_back(paragraph);
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path.string() + ":" + std::to_string(number);
    // Only a "#" in the first column makes a comment. The line is skipped without ending the
    // paragraph, so text before and after it is joined.
    if (line.rfind("#", 0) == 0) continue;
    if (line.rfind("== ", 0) == 0) {
      // Has to run before the new page is added: endParagraph appends to the last page, and the
      // text collected so far belongs to the previous one.
      endParagraph();
      pages.emplace_back();
      pages.back().Title = Trim(line.substr(3));
      continue;
    }
    // A setting applies to the page begun last and, like a comment, does not end a paragraph that
    // is being collected.
    if (line.rfind("@ ", 0) == 0) {
      if (pages.empty()) throw std::runtime_error(where + ": a setting before the first page");
      // The first colon splits the line, so a value may hold more of them: "@ caption: Oak: a
      // leaf" gives the value "Oak: a leaf". The line starts with "@ ", hence colon is at least 2
      // and the subtraction below cannot wrap around.
      const size_t colon = line.find(':');
      if (colon == std::string::npos) throw std::runtime_error(where + ": a setting needs \"key: value\"");
      const std::string key = Trim(line.substr(2, colon - 2));
      const std::string value = Trim(line.substr(colon + 1));
      TPageContent& page = pages.back();
      if (key == "kind") {
        page.Kind = value;
      } else if (key == "subtitle") {
        page.Subtitle = value;
      } else if (key == "caption") {
        page.Caption = value;
      } else if (key == "leaf") {
        // Example: "lobed, -58, 112 132 58" gives the shape "lobed", the angle -58 and a colour of
        // red 112, green 132, blue 58. The colour is one comma part whose numbers are separated by
        // blanks.
        const std::vector<std::string> parts = SplitComma(value);
        std::istringstream rgb(parts.size() == 3 ? parts[2] : "");
        std::string r, g, b;
        if (parts.size() != 3 || !(rgb >> r >> g >> b))
          throw std::runtime_error(where + ": leaf is \"shape, angle, red green blue\"");
        // The shape name is not checked here. ShapeOf throws on an unknown one, but only when the
        // page is drawn.
        page.Leaf = {parts[0], std::stod(parts[1]), ParseColour(r, g, b)};
      } else {
        throw std::runtime_error(where + ": unknown setting \"" + key + "\"");
      }
      continue;
    }
    if (Trim(line).empty()) {
      endParagraph();
      continue;
    }
    if (pages.empty()) throw std::runtime_error(where + ": text before the first page");
    // Lines of one paragraph are joined by a single blank, so line breaks in pages.txt do not show
    // on the page.
    paragraph += (paragraph.empty() ? "" : " ") + Trim(line);
  }
  // The last paragraph of the file may have no blank line after it and would be lost without this
  // call.
  endParagraph();
  // Later code counts on at least one page; Make, for example, computes pages.size() - 1 on an
  // unsigned value.
  if (pages.empty()) throw std::runtime_error(path.string() + " describes no page");
  return pages;
}

// Pads to four digits for file names: 7 becomes "0007", while 12345 stays as it is. Make and
// BookXml both build names with it, so the files and the references to them agree.
std::string Number(size_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

// Serves both the text_NNNN.txt files and the search index, so the two cover the same words.
// Captions are in neither.
std::string PageText(const TPageContent& page) {
  std::string text = page.Title + "\n";
  if (!page.Subtitle.empty()) text += page.Subtitle + "\n";
  for (const auto& p : page.Paragraphs) text += "\n" + p + "\n";
  return text;
}

// Attributes are written in the order of the list. Values are passed as plain text, since pugixml
// escapes special characters when saving.
void SetAttributes(pugi::xml_node node, const std::vector<std::pair<const char*, std::string>>& attributes) {
  for (const auto& [name, value] : attributes) node.append_attribute(name) = value.c_str();
}

// The encoding must agree with the one NewDocument declares. pugixml adds no second declaration
// when the document already has one.
std::string XmlToText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

pugi::xml_document NewDocument() {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  return doc;
}

// Where the book's page elements and links go, by page index.
struct TExtras {
  // These are indexes from 0, while page numbers in book.xml count from 1: index 1 is page 2. In a
  // book too short for an index, no page matches and the element is left out of book.xml.
  size_t NotePage = 1;    // a text and an area
  size_t StampPage = 2;   // an image
  size_t VideoPage = 5;   // a video with its preview
  size_t SoundPage = 7;   // a sound
  size_t LastPage = 0;    // a link to a web page
};

// Each page gets an elem node, which stays empty unless the index matches. The src paths start at
// the files folder, where Make creates res.
void AddElements(pugi::xml_node page, size_t index, const TExtras& extras) {
  pugi::xml_node elem = page.append_child("elem");
  if (index == extras.StampPage) {
    // orgwd and orght repeat the 240 x 240 that Make passes to DrawLeafCutout for stamp.png; width
    // and height show it at two thirds of that.
    SetAttributes(elem.append_child("img"), {{"left", "880"}, {"top", "96"}, {"width", "160"}, {"height", "160"},
                                             {"orgwd", "240"}, {"orght", "240"}, {"src", "res/pages/stamp.png"},
                                             {"keepar", "true"}, {"linktype", "none"}});
  }
  if (index == extras.NotePage) {
    SetAttributes(elem.append_child("txt"),
                  {{"left", "94"}, {"top", "1420"}, {"width", "940"}, {"height", "40"},
                   {"content", "Tip: press F for full screen, Esc for a window."}, {"color", "7888944"},
                   {"size", "20"}, {"font", "DejaVu Sans"}, {"italic", "true"}, {"align", "center"}});
    // RenderPage's picture is 942 wide and 1600 * 33 / 100 = 528 high. AddLinks repeats this
    // rectangle and its target page for the same index, so both places have to change together.
    SetAttributes(elem.append_child("area"),
                  {{"left", "94"}, {"top", "240"}, {"width", "942"}, {"height", "528"}, {"linktype", "page"},
                   {"page", "5"}, {"bgcolor", "16777215"}, {"alpha", "0.1"}});
  }
  if (index == extras.VideoPage) {
    // orgwd and orght are the size of the preview picture drawn in Make, 560 x 316; it is shown at
    // half of that, 280 x 158.
    SetAttributes(elem.append_child("vid"),
                  {{"left", "760"}, {"top", "300"}, {"width", "280"}, {"height", "158"}, {"orgwd", "560"},
                   {"orght", "316"}, {"src", "res/pages/beech.flv"}, {"preview", "res/pages/beech_preview.jpg"},
                   {"autoplay", "false"}, {"loop", "false"}});
  }
  if (index == extras.SoundPage) {
    SetAttributes(elem.append_child("snd"), {{"left", "1000"}, {"top", "60"}, {"width", "40"}, {"height", "40"},
                                             {"src", "res/sounds/chime.wav"}, {"loop", "false"},
                                             {"delay", "500"}, {"onlywhenactive", "true"}});
  }
}

// The two conditions are independent: in a book of two pages the second page gets both links.
// Pages without a link still get an empty links node.
void AddLinks(pugi::xml_node page, size_t index, size_t pageCount, const TExtras& extras) {
  pugi::xml_node links = page.append_child("links");
  if (index == extras.NotePage) {
    // The picture leads to the birch page.
    SetAttributes(links.append_child("link"),
                  {{"x", "94"}, {"y", "240"}, {"width", "942"}, {"height", "528"}, {"page", "5"}});
  }
  if (index == pageCount - 1) {
    pugi::xml_node link = links.append_child("link");
    // The page attribute is left empty because this link's target is the address in the nested url
    // node.
    SetAttributes(link, {{"x", "94"}, {"y", "600"}, {"width", "942"}, {"height", "60"}, {"page", ""}});
    link.append_child("urls").append_child("url").append_attribute("src") = "https://example.org/leafdeck";
  }
}

// Builds book.xml in memory, from the settings down to the single pages. It only names files; Make
// has to write the page pictures, texts and media under the same names.
std::string BookXml(const std::vector<TPageContent>& pages, const TExtras& extras) {
  pugi::xml_document doc = NewDocument();
  pugi::xml_node book = doc.append_child("book");
  SetAttributes(book, {{"version", "1"},
                       {"title", BookTitle},
                       {"lang", "en"},
                       {"pagewidth", std::to_string(PageWidth)},
                       {"pageheight", std::to_string(PageHeight)},
                       {"thumbscale", "0.1"},
                       {"hardcover", "true"},
                       {"searchindex", "res/other/search.xml"},
                       {"keyfullscreen", "70"},
                       {"keyprevpage", "37"},
                       {"keynextpage", "39"},
                       {"keyfirstpage", "36"},
                       {"keylastpage", "35"},
                       {"bgcolor", "2766384"}});
  pugi::xml_node box = book.append_child("background").append_child("box");
  SetAttributes(box, {{"anchors", "0, 0, pw, ph"}, {"background", "res/other/background.jpg"}, {"pos", "0"}});

  pugi::xml_node bookmarks = book.append_child("bookmarks");
  const struct {
    const char* Title;
    int Page;
    uint32_t Colour;
  } marks[] = {{"Cover", 1, 13408563}, {"Oak", 3, 7372944}, {"Ginkgo", 7, 14003200}, {"Making your own book", 12, 5263440}};
  for (const auto& m : marks) {
    // Bookmarks beyond the end are dropped, so a shorter pages.txt still works: with 6 pages only
    // "Cover" and "Oak" remain.
    if (static_cast<size_t>(m.Page) > pages.size()) continue;
    SetAttributes(bookmarks.append_child("bookmark"),
                  {{"title", m.Title}, {"page", std::to_string(m.Page)}, {"color", std::to_string(m.Colour)}});
  }

  pugi::xml_node chapter = book.append_child("Chapters").append_child("chapter");
  SetAttributes(chapter, {{"bgsound", "bg.mp3"}, {"fade", "1000"}});
  pugi::xml_node list = chapter.append_child("Pages");
  for (size_t i = 0; i < pages.size(); ++i) {
    pugi::xml_node page = list.append_child("page");
    // Some names count from 1 and others from 0. The first page has the text text_0001.txt but the
    // picture page_0000.jpg and the thumbnail thumb_0.png. The first and last pages are the stiff
    // ones.
    const std::string n1 = Number(i + 1);
    SetAttributes(page, {{"isSimplePage", "false"},
                         {"stiff", i == 0 || i + 1 == pages.size() ? "true" : "false"},
                         {"searchtxt", "res/pages/text_" + n1 + ".txt"},
                         {"mobilefile1", "res/mobile/page" + n1 + "_i1.jpg"},
                         {"mobilefile2", "res/pages/page_" + Number(i) + ".jpg"},
                         {"pagethumb", "res/thumbnails/thumb_" + std::to_string(i) + ".png"},
                         {"photoviewthumb", "res/pages/thumb_" + n1 + ".jpg"}});
    AddElements(page, i, extras);
    AddLinks(page, i, pages.size(), extras);
  }
  return XmlToText(doc);
}

std::string TocXml(const std::vector<TPageContent>& pages) {
  pugi::xml_document doc = NewDocument();
  pugi::xml_node toc = doc.append_child("toc");
  toc.append_attribute("title") = BookTitle;
  // An empty node handle, which tests as false until the first tree page creates the group.
  pugi::xml_node trees;
  for (size_t i = 0; i < pages.size(); ++i) {
    // The test below wants a subtitle with a blank in it and a capital first letter, so "Quercus
    // robur" counts and "Quercus" does not. "How to read it" would pass as well and is therefore
    // excluded by name.
    const TPageContent& p = pages[i];
    // The tree pages (those with a Latin name) form one group.
    const bool tree = p.Kind == "text" && !p.Subtitle.empty() && p.Subtitle.find(' ') != std::string::npos &&
                      std::isupper(static_cast<unsigned char>(p.Subtitle[0])) && p.Subtitle != "How to read it";
    pugi::xml_node parent = toc;
    if (tree) {
      // The group takes its place and its page number from the first tree page. Later tree pages
      // join it even when other pages lie between them.
      if (!trees) {
        trees = toc.append_child("item");
        SetAttributes(trees, {{"title", "Trees"}, {"page", std::to_string(i + 1)}});
      }
      parent = trees;
    }
    SetAttributes(parent.append_child("item"), {{"title", p.Title}, {"page", std::to_string(i + 1)}});
  }
  return XmlToText(doc);
}

// Every word of three letters or more, with the pages it is on.
std::string SearchXml(const std::vector<TPageContent>& pages) {
  // The map keeps the words sorted, so the same pages give the same file on every run.
  std::map<std::string, std::vector<size_t>> words;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string word;
    // A word is stored only when a following character ends it, so the text must not stop inside
    // one.
    const std::string text = PageText(pages[i]) + " ";
    for (unsigned char c : text) {
      // Bytes from 0x80 up belong to UTF-8 sequences and are kept, so accented letters do not
      // split a word. Digits and apostrophes do end one: "don't" gives "don", and "t" is too short
      // to be stored.
      if (std::isalpha(c) || c >= 0x80 || c == '-') {
        word += static_cast<char>(c);
        continue;
      }
      while (!word.empty() && word.back() == '-') word.pop_back();
      if (word.size() >= 3) {
        auto& list = words[ldk::LowerAscii(word)];
        // Pages are visited in rising order, so comparing with the last entry is enough to keep
        // each page once and the list sorted.
        if (list.empty() || list.back() != i + 1) list.push_back(i + 1);
      }
      word.clear();
    }
  }
  pugi::xml_document doc = NewDocument();
  pugi::xml_node index = doc.append_child("search");
  index.append_attribute("pages") = static_cast<unsigned>(pages.size());
  for (const auto& [word, list] : words) {
    std::string on;
    for (size_t p : list) on += (on.empty() ? "" : ",") + std::to_string(p);
    SetAttributes(index.append_child("w"), {{"t", word}, {"p", on}});
  }
  return XmlToText(doc);
}

// A missing folder is created, and an empty or marked one is deleted and made anew, along with
// anything a user has added to it. A folder with other contents is left alone and the run ends
// with an error.
void PrepareOutput(const fs::path& out) {
  if (fs::exists(out)) {
    const bool ours = fs::exists(out / MarkerName);
    if (!ours && !fs::is_empty(out))
      throw std::runtime_error(out.string() + " exists and was not made by this program; not replacing it");
    fs::remove_all(out);
  }
  fs::create_directories(out);
  // The marker goes in before anything else, so the remains of a run that failed halfway can be
  // replaced by the next one.
  WriteText(out / MarkerName, "Made by leafdeck-make-sample; replaced on every run.\n");
}

// The glyph drawn on each navigation button, by its info.ini key.
const std::map<std::string, std::string> ButtonGlyphs = {
    {"firstpage", "|\u25C0"}, {"lastpage", "\u25B6|"}, {"previous", "\u25C0"}, {"next", "\u25B6"},
    {"play", "\u25B7"},       {"stop", "\u25A0"},      {"thumbnail", "\u2637"}, {"fullscreen", "\u2922"},
    {"exitfullscreen", "\u2921"}, {"music", "\u266B"}, {"mute", "\u266A\u0338"}, {"download", "\u2193"},
    {"print", "P"},           {"toc", "\u2630"},       {"zoomin", "+"},       {"zoomout", "\u2212"},
    {"share", "\u2197"},      {"bookmarks", "\u2691"}, {"search", "?"}};

// Reads info.ini from the folder it draws into, so the hand-written files must have been copied
// before. A key with a blank or absent file name gets no button.
void MakeButtons(const fs::path& folder) {
  const std::string ini = (folder / "info.ini").string();
  const int size = std::stoi(ldk::ReadIniString(ini, "info", "size", "40"));
  for (const auto& [key, glyph] : ButtonGlyphs) {
    const std::string name = ldk::ReadIniString(ini, "info", key, "");
    if (ldk::IsBlank(name)) continue;
    Save(RenderButton(glyph, size), folder / name);
  }
}

// The start movie's layout for pages of the given size, whose small
// pictures fit into 800 x 800.
TStartMovieLayout LayoutFor(int32_t pageCount, int32_t width, int32_t height) {
  // Also keeps the division below away from zero.
  if (pageCount < 1 || width < 1 || height < 1) throw std::runtime_error("pages and their size must be positive");
  // The longer side becomes 800: 1130 x 1600 has the scale 0.5 and gives 565 x 800. Small pages
  // are enlarged, so 400 x 300 gives 800 x 600.
  const double scale = 800.0 / std::max(width, height);
  TStartMovieLayout layout;
  layout.PageCount = pageCount;
  layout.PageWidth = static_cast<int32_t>(std::lround(width * scale));
  layout.PageHeight = static_cast<int32_t>(std::lround(height * scale));
  layout.Background = "res/other/background.jpg";
  layout.Logo = "res/other/logo.png";
  return layout;
}

// Unlike Make this does not go through PrepareOutput: an existing file of that name is
// overwritten.
void MakeStartMovieFile(int32_t pageCount, int32_t width, int32_t height, const fs::path& out) {
  const ldk::swf::TBytes movie = MakeStartMovie(LayoutFor(pageCount, width, height)).Bytes(ldk::swf::TCompression::Zlib);
  WriteText(out, std::string(movie.begin(), movie.end()));
  std::printf("start movie for %d pages of %d x %d written to %s\n", pageCount, width, height, out.c_str());
}

void Make(const fs::path& samples, const fs::path& out) {
  // Read before PrepareOutput deletes anything, so a mistake in pages.txt leaves the previous
  // output in place.
  const std::vector<TPageContent> pages = ReadPages(samples / "pages.txt");
  PrepareOutput(out);
  // Copies before anything is generated. Without an overwrite option, copy fails on a file that
  // already exists, while the writers further down simply replace one.
  fs::copy(samples / "book", out, fs::copy_options::recursive);
  const fs::path files = out / "files";
  const fs::path res = files / "res";

  // Pages: the large picture and the search text of each.
  for (size_t i = 0; i < pages.size(); ++i) {
    std::printf("page %zu of %zu: %s\n", i + 1, pages.size(), pages[i].Title.c_str());
    // Drawing a page takes a while; the flush shows the line before the work starts, even when the
    // output goes to a pipe.
    std::fflush(stdout);
    Save(RenderPage(pages[i], static_cast<int>(i + 1), PageWidth, PageHeight, BookTitle),
         res / "pages" / ("page_" + Number(i) + ".jpg"));
    WriteText(res / "pages" / ("text_" + Number(i + 1) + ".txt"), PageText(pages[i]));
  }

  TExtras extras;
  extras.LastPage = pages.size() - 1;
  WriteText(out / "book.xml", BookXml(pages, extras));
  WriteText(res / "other" / "toc.xml", TocXml(pages));
  WriteText(res / "other" / "search.xml", SearchXml(pages));

  // Files of the page elements.
  Save(DrawLeafCutout(240, 240, {"lobed", -58, {112, 132, 58}}), res / "pages" / "stamp.png");
  // The size must stay equal to orgwd and orght of the video element in AddElements.
  Save(DrawLeafPicture(560, 316, {"simple", -20, {96, 128, 44}}, {230, 226, 210}),
       res / "pages" / "beech_preview.jpg");
  WriteText(res / "pages" / "beech.flv", EmptyFlv());
  WriteText(res / "sounds" / "chime.wav", ChimeWave(1.2, 22050));
  WriteText(res / "sounds" / "bg.mp3", SilentMp3(2.0));

  // Theme: buttons, bars, background, logo.
  MakeButtons(res / "navbtn");
  Save(RenderBar(400, 45, true), res / "navbar" / "top.png");
  Save(RenderBar(400, 45, false), res / "navbar" / "bottom.png");
  // The stage size in this layout is shared by the background picture, the start movie and some of
  // the engine movies, so they fit each other.
  const TStartMovieLayout layout = LayoutFor(static_cast<int32_t>(pages.size()), PageWidth, PageHeight);
  Save(RenderBackground(layout.StageWidth, layout.StageHeight), res / "other" / "background.jpg");
  Save(RenderLogo(), res / "other" / "logo.png");

  // The start movie and the engine files.
  const ldk::swf::TBytes movie = MakeStartMovie(layout).Bytes(ldk::swf::TCompression::Zlib);
  WriteText(files / "book.swf", std::string(movie.begin(), movie.end()));
  WriteText(files / "framework.swf", EngineMovie(layout.StageWidth, layout.StageHeight, 46, 54, 48, true));
  WriteText(res / "other" / "mag.swf", EngineMovie(200, 200, 240, 236, 220, false));
  WriteText(res / "other" / "toolbar.swf", EngineMovie(layout.StageWidth, 45, 64, 76, 66, true));
  WriteText(res / "other" / "videoskin.swf", EngineMovie(320, 40, 51, 51, 51, false));
  WriteText(res / "other" / "thumb.swf",
            EngineMovie(static_cast<int32_t>(std::lround(PageWidth * ThumbScale)),
                        static_cast<int32_t>(std::lround(PageHeight * ThumbScale)), 250, 247, 240, false));
  Save(RenderInputField(200, 30), res / "other" / "input.png");
  std::printf("sample book source written to %s\n", out.c_str());
}

} // namespace

// Zero and negative numbers are not refused here; LayoutFor does that.
int ParseCount(const char* text) {
  int32_t value = 0;
  if (!ldk::TryParseInt(text, value)) throw std::runtime_error(std::string("not a number: ") + text);
  return value;
}

int main(int argc, char** argv) {
  // Six arguments are the program name, the option, three numbers and the output file. The count
  // is tested first, so argv[1] is read only when it exists.
  const bool movieOnly = argc == 6 && std::string(argv[1]) == "--start-movie";
  if (argc != 3 && !movieOnly) {
    std::fprintf(stderr, "usage: %s SAMPLES OUT\n       %s --start-movie PAGES WIDTH HEIGHT OUT\n", argv[0],
                 argv[0]);
    return 2;
  }
  // libvips has to be started before the first image is made. A wrong command line has already
  // returned 2 by then; failures from here on return 1.
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "leafdeck-make-sample: libvips did not start\n");
    return 1;
  }
  try {
    if (movieOnly)
      MakeStartMovieFile(ParseCount(argv[2]), ParseCount(argv[3]), ParseCount(argv[4]), argv[5]);
    else
      Make(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "leafdeck-make-sample: %s\n", e.what());
    return 1;
  }
  // Runs after Make has returned, when the images it held are gone.
  vips_shutdown();
  return 0;
}
