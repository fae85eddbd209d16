// The unpacking (TUnpacking::Split) over books built in the test: every resource in its
// place byte for byte, the derived page pictures, the log and the messages in
// order, and the failures that end the unpacking or must not.
#include "unpack/Unpacking.h"
#include "container/Layout.h"
#include "book/MPageElements.h"

#include "pictures/PictureSize.h"
#include "text/Errors.h"
#include "support/TestPictures.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "support/ZipBuilder.h"
#include "log/VexaLog.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace ldk;
using namespace ldk::test;
using vips::VImage;

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Fixture bytes

void StartVips() {
  // The static local runs VIPS_INIT once per process, however many tests call this; the later
  // calls only look at the stored result, so a failed start fails each test that asks.
  static const bool started = VIPS_INIT("leafdeck-test") == 0;
  // ASSERT_ macros return from the function they stand in, which therefore has to be void.
  ASSERT_TRUE(started);
}

// An opaque picture of one colour, encoded by suffix (".png", ".jpg").
std::string Picture(int width, int height, const char* suffix, std::vector<double> colour = {200, 120, 40}) {
  // One flat colour is enough, because the tests judge the derived pictures by their size and
  // alpha and not by what they show.
  return FlatPicture(width, height, suffix, colour);
}

// The header of an uncompressed SWF movie of width x height pixels.
std::string SwfMovie(int width, int height) {
  // The size of a movie stands in a bit-packed rectangle, so the bits are gathered one by one here
  // and turned into bytes at the end.
  std::vector<bool> bits;
  // Appends the lowest count bits of value, highest bit first, which is the order of bit fields in
  // SWF.
  auto put = [&](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  };
  // The rectangle: a 5-bit field giving the width of the four numbers after it, here 16 bits each,
  // then left, right, top and bottom.
  put(16, 5);
  put(0, 16);
  // SWF measures in twentieths of a pixel: a width of 200 is stored as 4000. The field is a signed
  // 16-bit number, so a side may have at most 1638 pixels.
  put(static_cast<uint32_t>(width * 20), 16);
  put(0, 16);
  put(static_cast<uint32_t>(height * 20), 16);
  // 5 + 4 * 16 = 69 bits, rounded up to 9 bytes. The last 3 bits stay zero as padding, since what
  // follows the rectangle starts on a whole byte.
  std::string rect((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) rect[i / 8] = static_cast<char>(rect[i / 8] | (0x80 >> (i % 8)));
  // Frame rate and frame count. The length has to be given, because the literal starts with a zero
  // byte and would otherwise be taken as empty.
  const std::string body = rect + std::string("\x00\x18\x01\x00", 4);
  // The length field counts the whole file with the 8 bytes of signature, version and length
  // itself: 8 + 9 + 4 = 21.
  return "FWS\x0a" + U32Bytes(static_cast<uint32_t>(8 + body.size())) + body;
}

// Attribute and element text of a blob pair.
std::string Attrs(const char* pos, const char* size, TBlobPair p) {
  // Starts with a blank so that the result can be put straight behind another attribute: a pair of
  // 12 and 5 gives pos_="12" size_="5". The attribute names are passed in full because they follow
  // no single pattern; pos_mobilefile2, for one, has no underscore at its end.
  return std::string(" ") + pos + "=\"" + std::to_string(p.Pos) + "\" " + size + "=\"" + std::to_string(p.Size) +
         "\"";
}
// The project XML holds its pairs as child elements where the book XML holds them as attributes.
std::string Elements(TBlobPair p) {
  return "<pos_>" + std::to_string(p.Pos) + "</pos_><size_>" + std::to_string(p.Size) + "</size_>";
}
// The title is fixed, which is why the expected window messages of the tests begin with "caption
// Tide Tables".
std::string Project(const std::string& inner) {
  return XmlDocument("<project><exetitle>Tide Tables</exetitle>" + inner + "</project>");
}

// What Decode reads back of a written picture; Alpha has one value for each point asked for, in
// the order of the points.
struct TDecoded {
  int Width = 0;
  int Height = 0;
  // Alpha of a few points; 255 for a picture without alpha.
  std::vector<int> Alpha;
};

// copy_memory decodes the whole picture at once, so the single points can be read in any order
// afterwards. A file that is missing or no picture raises an exception here and fails the test.
TDecoded Decode(const std::string& path, const std::vector<std::pair<int, int>>& points = {}) {
  VImage image = VImage::new_from_file(path.c_str()).copy_memory();
  TDecoded d{image.width(), image.height(), {}};
  for (auto [x, y] : points) {
    std::vector<double> p = image.getpoint(x, y);
    // Four bands mean red, green, blue and alpha. Any other number counts as opaque, so a picture
    // written without an alpha band passes where 255 is expected.
    d.Alpha.push_back(image.bands() == 4 ? static_cast<int>(p[3]) : 255);
  }
  return d;
}

// Regular files below folder, relative; links and other things marked.
std::set<std::string> FilesBelow(const std::string& folder) {
  // The iterator raises an error when folder does not exist, and it does not descend into linked
  // folders. Folders give no name of their own, so an empty one has to be checked for separately.
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().lexically_relative(folder).string();
    // Has to be asked first: is_regular_file follows a link and would report a link to a file as
    // the file.
    if (e.is_symlink())
      names.insert(name + " (link)");
    else if (e.is_regular_file())
      names.insert(name);
  }
  return names;
}

// ---------------------------------------------------------------------------
// Fixture

class TRecorder : public IUnpackListener {
public:
  // Caption, progress and done go into one list, so that a comparison covers their order among
  // each other. Notices are kept apart and compared by themselves.
  std::vector<std::string> Lines;
  std::vector<std::string> Notices;
  void Caption(const std::string& text) override { Lines.push_back("caption " + text); }
  void Progress(int32_t done, int32_t total) override {
    Lines.push_back("progress " + std::to_string(done) + " " + std::to_string(total));
  }
  void Done() override { Lines.push_back("done 0 0"); }
  void Notice(const std::string& text) override { Notices.push_back(text); }
};

// The expected progress lines for a list of values; the total is 100 in each of them.
std::vector<std::string> Progress(std::vector<int> values) {
  std::vector<std::string> lines;
  for (int v : values) lines.push_back("progress " + std::to_string(v) + " 100");
  return lines;
}
// Takes a by value and returns it extended, so shared lists such as EarlySteps can be passed
// without being changed.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test starts with a work folder of its own inside Temp, a session on it and an unpacking
// that reports to Window. The order of the members matters: the paths are built from Temp, and
// Opener is given Session's folder and the address of Window. Members are destroyed in reverse, so
// Opener goes before both and Temp goes last.
class SplitTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  std::string BookPath = Temp / "book.bin";
  // Root and Files end in a slash because the tests append relative names to them directly.
  std::string Root = Temp / "work/";
  std::string Files = Root + "files/";
  TRecorder Window;
  std::unique_ptr<TWorkSession> Session;
  std::unique_ptr<TUnpacking> Opener;
  // Another name for the recorder's own list, so clearing one clears the other.
  std::vector<std::string>& Notices = Window.Notices;

  void SetUp() override {
    StartVips();
    Session = TWorkSession::StartIn(Root);
    // The tests look for the results under Root, so the session must really have taken this folder
    // as its work root; otherwise each later check would look in the wrong place.
    ASSERT_EQ(Session->Folder().GetWorkRoot(true), Root);
    Opener = std::make_unique<TUnpacking>(Session->Folder(), &Window);
  }

  // Opens and unpacks the book; the message of the error that Split raised,
  // empty when it succeeded.
  std::string Unpack(const TContainerBuilder& b, const std::string& book, const std::string& project) {
    b.WriteTo(BookPath, book, project);
    // Stands outside the try block: an error on opening is not an outcome of Split and has to fail
    // the test instead of being returned as a message.
    Opener->Open(BookPath);
    try {
      Opener->Split();
    } catch (const Exception& e) {
      // Handlers are tried from top to bottom, so the specific type stands before std::exception.
      return e.what();
    } catch (const std::exception& e) {
      // Any other exception type fails the test even where an error is expected. The text is still
      // returned, so the caller's comparison shows it too.
      ADD_FAILURE() << "not an ldk::Exception: " << e.what();
      return e.what();
    }
    return "";
  }

  // A fresh work folder, log, listener and unpacking for another book.
  void Restart() {
    // The order matters: the log file lies inside the tree, so the tree is removed and made anew
    // before the log is opened again. The new TUnpacking holds no models or landings of the book
    // before.
    DeleteFolderTree(Root);
    Session->Folder().CreateWorkFolderTree();
    Session->OpenLog(false, true);
    Window.Lines.clear();
    Notices.clear();
    Opener = std::make_unique<TUnpacking>(Session->Folder(), &Window);
  }

  // The messages of the log lines, time stamps cut off.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (const std::string& line : ReadLines(Files + "Log/log1.txt")) {
      EXPECT_GE(line.size(), 23u) << line;
      // A time stamp of 19 characters and 4 blanks make up the 23 characters that are cut off
      // below.
      EXPECT_EQ(line.substr(19, 4), "    ") << line;
      lines.push_back(line.size() >= 23 ? line.substr(23) : line);
    }
    return lines;
  }
};

// The steps that run before the chapter's sound. They are logged even for a project that names
// nothing for them, as the test of the empty book shows, so most expected logs begin with this
// list.
const std::vector<std::string> EarlySteps = {
    "Finish SplitProjBg", "Finish SplitProjNavBtn", "Finish SplitProjNavBarBg", "Finish SplitPreloader",
    "Finish SplitLogo",   "Finish SplitSearchFile", "Finish SplitToc"};

// ---------------------------------------------------------------------------
// The whole book

TEST_F(SplitTest, UnpacksEveryResourceOfARichBook) {
  // The blobs are added first and the XML is written last, because the XML has to quote the
  // position and size that AddBlob returns.
  TContainerBuilder b;
  // Every file copied unchanged, by its place in the work folder.
  std::map<std::string, std::string> copied;
  // Adds a blob and notes in one step where its bytes are expected, so the check further down
  // covers each blob added this way. Blobs that are not copied unchanged go to b directly.
  auto blob = [&](const std::string& target, const std::string& bytes) {
    if (!target.empty()) copied["files/" + target] = bytes;
    return b.AddBlob(bytes);
  };

  // The project calls this file C:\art\Back.JPG: the folder and the stem are replaced, the ending
  // is kept with its capitals.
  const TBlobPair bg = blob("res/other/background.JPG", "background picture");
  // The ini mixes a name with blanks around the equals sign, one without and an empty one, with
  // Windows line ends. The file itself must arrive unchanged, while the names taken from it must
  // have no blanks or line ends left.
  const std::string navbtnIni = "[Info]\r\nnext = n.png\r\nsearch=s.png\r\nprint=\r\n";
  copied["files/res/navbtn/info.ini"] = navbtnIni;
  copied["files/res/navbtn/n.png"] = "next button";
  copied["files/res/navbtn/s.png"] = "search button";
  // Type 19 has no key, print's name is blank and stop has none: dropped.
  const TBlobPair navbtn = b.AddGroup(navbtnIni, {{3, "next button"},
                                                  {19, "type nineteen"},
                                                  {12, "print button"},
                                                  {5, "stop button"},
                                                  {18, "search button"}});
  copied["files/res/navbar/info.ini"] = "[info]\n";
  copied["files/res/navbar/top.png"] = "top bar";
  copied["files/res/navbar/bottom.png"] = "bottom bar";
  // The bottom bar is put before the top bar on purpose: the type, 0 for top and 1 for bottom,
  // decides the name and not the place in the group.
  const TBlobPair navbar = b.AddGroup("[info]\n", {{1, "bottom bar"}, {0, "top bar"}});
  // Written as book.swf at the top of the files folder, although the project names it intro.swf.
  const TBlobPair preloader = blob("book.swf", "start movie");
  // Named Logo.PNG in the project but expected in small letters, unlike the background, whose
  // ending keeps its capitals.
  const TBlobPair logo = blob("res/other/logo.png", "logo picture");
  const TBlobPair toc = blob("res/other/toc.xml", "<toc/>");
  const TBlobPair search = blob("res/other/search.txt", "search index");
  const TBlobPair download = blob("res/downloads/tides.pdf", "%PDF book");
  // The chapter calls its sound sea.mp3; the file always gets the stem bg, and the ending .mp3 is
  // the same in both.
  const TBlobPair sound = blob("res/sounds/bg.mp3", "sea sound");
  const std::string bigLanguage(100000, 'l');
  // There is no folder entry for de/sub/, so that folder has to be made for the sake of more.xml.
  // fr/ holds no file and is visible only to the folder check near the end.
  const TBlobPair langs = b.AddBlob(MakeZip({{"en.xml", "<lang>en</lang>"},
                                             {"de/", "", TZipEntry::TKind::Folder},
                                             {"de/strings.xml", "<lang>de</lang>"},
                                             {"de/sub/more.xml", bigLanguage},
                                             {"fr/", "", TZipEntry::TKind::Folder}}));
  copied["files/res/languages/en.xml"] = "<lang>en</lang>";
  copied["files/res/languages/de/strings.xml"] = "<lang>de</lang>";
  copied["files/res/languages/de/sub/more.xml"] = bigLanguage;

  // Page 0: every kind of element, a video preview, a page download.
  std::string pages;
  {
    const TBlobPair s = blob("res/pages/s0.txt", "page 0 search");
    // Page downloads are numbered from 0 with four digits and take their ending from the book's
    // name: p.PDF on page 0 becomes page_0000.PDF.
    const TBlobPair d = blob("res/downloads/page_0000.PDF", "%PDF page 0");
    const TBlobPair img = blob("res/pages/pic0.png", Picture(100, 50, ".png"));
    const TBlobPair vid = blob("res/pages/v.flv", "video bytes");
    const TBlobPair pre = blob("res/pages/v.jpg", "preview bytes");
    const TBlobPair snd = blob("res/pages/s.mp3", "sound bytes");
    const TBlobPair gif = blob("res/pages/a.gif", "gif bytes");
    const TBlobPair large = blob("res/pages/page_0000.jpg", Picture(565, 800, ".jpg"));
    // print names a file but has no pair, so nothing may be written for it. mobilefile1 and
    // photoviewthumb lend only their endings to the derived pictures; the name old.jpg itself must
    // not turn up in the work folder. The text element has no file, yet it counts when the
    // elements are numbered.
    pages += "<page print=\"res\\print\\p0.pdf\" searchtxt=\"res/pages/s0.txt\" download=\"p.PDF\"" +
             Attrs("pos_search_", "size_search_", s) + Attrs("pos_download_", "size_download_", d) +
             " mobilefile1=\"res/mobile/old.jpg\" mobilefile2=\"res/pages/page_0000.jpg\" photoviewthumb=\"o.jpg\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) + "><elem>" +
             "<img src=\"res/pages/pic0.png\" left=\"100\" top=\"200\" width=\"300\" height=\"400\"" +
             Attrs("pos_", "size_", img) + "/><txt content=\"words\"/>" + "<vid src=\"res\\pages\\v.flv\"" +
             Attrs("pos_", "size_", vid) + " preview=\"res/pages/v.jpg\"" + Attrs("pos_pre_", "size_pre_", pre) +
             "/><snd src=\"res/pages/s.mp3\"" + Attrs("pos_", "size_", snd) + "/><gif src=\"res/pages/a.gif\"" +
             Attrs("pos_", "size_", gif) + "/></elem></page>";
  }
  // Page 1: a movie first, 200 x 100, placed on the upper half.
  {
    // The size of the movie counts only as proof that it can be measured. Where the page is drawn
    // follows from the element's width and height: 565 x 400 at a scale of 0.2 gives 113 x 80.
    const TBlobPair swf = blob("res/pages/m1.swf", SwfMovie(200, 100));
    const TBlobPair large = blob("res/pages/page_0001.png", Picture(300, 200, ".png"));
    pages += "<page mobilefile1=\"a.png\" photoviewthumb=\"b.png\" mobilefile2=\"res/pages/page_0001.png\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) +
             "><elem><img src=\"res/pages/m1.swf\" width=\"565\" height=\"400\"" + Attrs("pos_", "size_", swf) +
             "/></elem></page>";
  }
  // Page 2: a movie first that the container does not hold: no size, so the
  // stretched thumbnail, although page 1 had one.
  {
    // No blob is added for gone.swf and its element has no pair. The page must still get its three
    // derived pictures.
    const TBlobPair large = blob("res/pages/page_0002.jpg", Picture(57, 80, ".jpg"));
    pages += "<page mobilefile1=\"m.jpg\" photoviewthumb=\"p.jpg\" mobilefile2=\"res/pages/page_0002.jpg\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) +
             "><elem><img src=\"res/pages/gone.swf\" width=\"565\" height=\"400\"/></elem></page>";
  }
  // Page 3: a text first.
  {
    const TBlobPair img = blob("res/pages/pic3.png", Picture(10, 10, ".png"));
    const TBlobPair large = blob("res/pages/page_0003.png", Picture(80, 80, ".png"));
    pages += "<page mobilefile1=\"m.png\" photoviewthumb=\"p.png\" mobilefile2=\"res/pages/page_0003.png\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) +
             "><elem><txt content=\"first\"/><img src=\"res/pages/pic3.png\" width=\"50\" height=\"50\"" +
             Attrs("pos_", "size_", img) + "/></elem></page>";
  }
  // Page 4: no elements.
  {
    const TBlobPair large = blob("res/pages/page_0004.png", Picture(40, 30, ".png"));
    pages += "<page mobilefile1=\"m.png\" photoviewthumb=\"p.png\" mobilefile2=\"res/pages/page_0004.png\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) + "/>";
  }
  // Page 5: a movie first whose signature is wrong: 0 x 0.
  {
    // The bytes are copied like those of any other element. Only the measuring yields nothing, and
    // that sends no notice, unlike the missing movie of page 2.
    const TBlobPair swf = blob("res/pages/zero.swf", "XYZ is no movie");
    const TBlobPair large = blob("res/pages/page_0005.jpg", Picture(20, 40, ".jpg"));
    pages += "<page mobilefile1=\"m.jpg\" photoviewthumb=\"p.jpg\" mobilefile2=\"res/pages/page_0005.jpg\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) + "><elem><img src=\"res/pages/zero.swf\"" +
             " width=\"100\" height=\"100\"" + Attrs("pos_", "size_", swf) + "/></elem></page>";
  }
  // Page 6: search text, download and a sound, no large picture.
  {
    // A page without a large picture gets no derived pictures, although it has an element. Its
    // download has a full Windows path, of which only the ending .pdf is used.
    const TBlobPair s = blob("res/pages/s6.txt", "page 6 search");
    const TBlobPair d = blob("res/downloads/page_0006.pdf", "%PDF page 6");
    const TBlobPair snd = blob("res/sounds/p6.mp3", "page 6 sound");
    pages += "<page searchtxt=\"res/pages/s6.txt\" download=\"C:\\docs\\six.pdf\"" +
             Attrs("pos_search_", "size_search_", s) + Attrs("pos_download_", "size_download_", d) +
             "><elem><snd src=\"res/sounds/p6.mp3\"" + Attrs("pos_", "size_", snd) + "/></elem></page>";
  }
  // Page 7: picture names but no large picture in the container.
  pages += "<page print=\"  \" mobilefile1=\"keep1.jpg\" mobilefile2=\"keep2.jpg\" photoviewthumb=\"keep3.jpg\" "
           "pagethumb=\"keep4.png\"/>";
  // Six empty pages bring the chapter to 14. As 90 does not divide evenly by 14, the progress
  // values also show how they are rounded.
  for (int i = 8; i < 14; ++i) pages += "<page/>";
  // Only the first chapter is unpacked.
  const TBlobPair other = b.AddBlob("second chapter");

  // The project gives these six blobs by their pairs alone, without a name, so each is expected
  // under a fixed one.
  const TBlobPair bookinfo = blob("framework.swf", "framework movie");
  const TBlobPair mag = blob("res/other/mag.swf", "mag movie");
  const TBlobPair toolbar = blob("res/other/toolbar.swf", "toolbar movie");
  const TBlobPair input = blob("res/other/input.png", "input picture");
  const TBlobPair vs = blob("res/other/videoskin.swf", "video skin");
  const TBlobPair thumbswf = blob("res/other/thumb.swf", "thumb movie");

  // The download button is switched on here; without that neither the book's nor the pages'
  // downloads would be written.
  const std::string project = Project(
      "<background><filename>C:\\art\\Back.JPG</filename>" + Elements(bg) + "</background>" +
      "<navbtn><download>true</download>" + Elements(navbtn) + "</navbtn>" +
      "<navbar><topfile>top.png</topfile><bottomfile>bottom.png</bottomfile>" + Elements(navbar) + "</navbar>" +
      "<preloader><filename>intro.swf</filename>" + Elements(preloader) + "</preloader>" +
      "<logo><filename>Logo.PNG</filename>" + Elements(logo) + "</logo>" +
      "<toc><filename>res\\other\\toc.xml</filename>" + Elements(toc) + "</toc>" +
      "<pos_bookinfo_>" + std::to_string(bookinfo.Pos) + "</pos_bookinfo_><size_bookinfo_>" +
      std::to_string(bookinfo.Size) + "</size_bookinfo_><pos_mag_>" + std::to_string(mag.Pos) +
      "</pos_mag_><size_mag_>" + std::to_string(mag.Size) + "</size_mag_><pos_toolbar_>" +
      std::to_string(toolbar.Pos) + "</pos_toolbar_><size_toolbar_>" + std::to_string(toolbar.Size) +
      "</size_toolbar_><pos_input_>" + std::to_string(input.Pos) + "</pos_input_><size_input_>" +
      std::to_string(input.Size) + "</size_input_><pos_vs_>" + std::to_string(vs.Pos) + "</pos_vs_><size_vs_>" +
      std::to_string(vs.Size) + "</size_vs_><pos_thumbswf_>" + std::to_string(thumbswf.Pos) +
      "</pos_thumbswf_><size_thumbswf_>" + std::to_string(thumbswf.Size) + "</size_thumbswf_>");
  const std::string book = XmlDocument(
      "<book title=\"Tides\" pagewidth=\"565\" pageheight=\"800\" thumbscale=\"0.2\" "
      "searchindex=\"res/other/search.txt\" download=\"C:\\books\\tides.pdf\"" +
      Attrs("pos_search_", "size_search_", search) + Attrs("pos_download_", "size_download_", download) +
      Attrs("pos_langs_", "size_langs_", langs) + "><Chapters><chapter bgsound=\"sea.mp3\"" +
      Attrs("pos_", "size_", sound) + "><Pages>" + pages + "</Pages></chapter>" +
      "<chapter><Pages><page searchtxt=\"res/pages/ch2.txt\"" + Attrs("pos_search_", "size_search_", other) +
      "/></Pages></chapter></Chapters></book>");

  // Fatal on failure, since after an error the comparisons below would only report files that were
  // not reached.
  ASSERT_EQ(Unpack(b, book, project), "");

  // The derived pictures: name, size, and the alpha of chosen points.
  struct TDerived {
    // Relative to the files folder, whereas the names in copied start with files/.
    std::string Name;
    int Width, Height;
    // Left empty where only the size is checked, as for the JPEGs.
    std::vector<std::pair<int, int>> Points;
    std::vector<int> Alpha;
  };
  // The first and the last pixel of a canvas of 565 * 0.2 = 113 by 800 * 0.2 = 160. If both are
  // opaque, the page was stretched over the whole canvas.
  const std::vector<std::pair<int, int>> corners = {{0, 0}, {112, 159}};
  // The mobile picture is the large one scaled to fit 800 x 800 and the photo thumbnail to fit 200
  // x 200, small pictures being enlarged: 300 x 200 gives 800 x 533 and 200 x 133. The size of
  // res/thumbnails comes from the book's page instead. Two numberings meet here: res/mobile and
  // res/pages count from 1 with four digits, res/thumbnails counts from 0 without padding, so
  // page0001_i1.jpg, thumb_0001.jpg and thumb_0.png belong to the same page.
  const TDerived derived[] = {
      {"res/mobile/page0001_i1.jpg", 565, 800, {}, {}},
      {"res/pages/thumb_0001.jpg", 141, 200, {}, {}},
      // Page 0's picture drawn into x 20, y 40, w 60, h 80 of a clear canvas.
      {"res/thumbnails/thumb_0.png", 113, 160, {{0, 0}, {19, 50}, {20, 40}, {79, 119}, {80, 119}, {50, 120}},
       {0, 0, 255, 255, 0, 0}},
      {"res/mobile/page0002_i1.png", 800, 533, {}, {}},
      {"res/pages/thumb_0002.png", 200, 133, {}, {}},
      // Page 1's into the upper half: x 0, y 0, w 113, h 80.
      {"res/thumbnails/thumb_1.png", 113, 160, {{0, 0}, {112, 79}, {0, 80}, {112, 159}}, {255, 255, 0, 0}},
      {"res/mobile/page0003_i1.jpg", 570, 800, {}, {}},
      {"res/pages/thumb_0003.jpg", 142, 200, {}, {}},
      {"res/thumbnails/thumb_2.png", 113, 160, corners, {255, 255}},
      {"res/mobile/page0004_i1.png", 800, 800, {}, {}},
      {"res/pages/thumb_0004.png", 200, 200, {}, {}},
      {"res/thumbnails/thumb_3.png", 113, 160, corners, {255, 255}},
      {"res/mobile/page0005_i1.png", 800, 600, {}, {}},
      {"res/pages/thumb_0005.png", 200, 150, {}, {}},
      {"res/thumbnails/thumb_4.png", 113, 160, corners, {255, 255}},
      {"res/mobile/page0006_i1.jpg", 400, 800, {}, {}},
      {"res/pages/thumb_0006.jpg", 100, 200, {}, {}},
      {"res/thumbnails/thumb_5.png", 113, 160, corners, {255, 255}},
  };

  // These two files are written for any book that opens; the loops below add the others as they
  // check them.
  std::set<std::string> expectedFiles = {"files/Log/log1.txt", "files/pageview/book.json"};
  // The second chapter is the page view's alone: its page's text, numbered
  // through the book, beside the book's own files.
  copied["files/pageview/texts/page0015.txt"] = "second chapter";
  for (const auto& [name, bytes] : copied) {
    expectedFiles.insert(name);
    EXPECT_EQ(ReadFile(Root + name), bytes) << name;
  }
  for (const TDerived& d : derived) {
    SCOPED_TRACE(d.Name);
    expectedFiles.insert("files/" + d.Name);
    const TDecoded got = Decode(Files + d.Name, d.Points);
    EXPECT_EQ(got.Width, d.Width);
    EXPECT_EQ(got.Height, d.Height);
    EXPECT_EQ(got.Alpha, d.Alpha);
  }
  // Comparing the whole set also catches files that should not be there, such as one for the print
  // button or a thumbnail for page 6 or 7.
  EXPECT_EQ(FilesBelow(Root), expectedFiles);
  EXPECT_TRUE(fs::is_directory(Files + "res/languages/fr"));

  // The page and element steps count pages from 0 and elements from 1, while the page view counts
  // both from 1, so Page[2] and page 3 are the same page. Numbers 2/5 of page 0 and 1/2 of page 3
  // are missing because those elements are texts. The line about gone.swf follows its element's
  // step, since the movie is looked for only when the page thumbnail is made.
  EXPECT_EQ(LogLines(), Join(EarlySteps, {
                                             "Finish SplitDownloadFiles",
                                             "Finish SplitLanguageXMLs",
                                             "Page Count: 14",
                                             "Finish Split Page[0].Elem1/5",
                                             "Finish Split Page[0].Elem3/5",
                                             "Finish Split Page[0].Elem4/5",
                                             "Finish Split Page[0].Elem5/5",
                                             "Finish Split Page[1].Elem1/1",
                                             // Its movie is nowhere in the container.
                                             "Page view: page 3: element 1 has no file, so it is left out",
                                             "Finish Split Page[2].Elem1/1",
                                             "res/pages/gone.swf do not exist.",
                                             "Finish Split Page[3].Elem2/2",
                                             "Finish Split Page[5].Elem1/1",
                                             "Finish Split Page[6].Elem1/1",
                                             "Finish SplitPages",
                                         }));
  // The notice names the movie as the book does, not where it was looked for.
  EXPECT_EQ(Notices, std::vector<std::string>{"res/pages/gone.swf do not exist."});
  // 5 and 10 are fixed steps before the pages; the remaining 90 are shared among the pages and cut
  // to whole numbers: after page 1 of 14 it is 10 + 90 / 14 = 16.4, sent as 16, and after the last
  // it is exactly 100.
  EXPECT_EQ(Window.Lines,
            Join(Join({"caption Tide Tables"},
                      Progress({5, 10, 16, 22, 29, 35, 42, 48, 55, 61, 67, 74, 80, 87, 93, 100})),
                 {"done 0 0"}));

  // The models hold what the book says; what was written of the pages'
  // files is what the unpacking returns, page by page.
  EXPECT_EQ(Opener->Project().background->filename, "C:\\art\\Back.JPG");
  EXPECT_EQ(Opener->Book().searchindex, "res/other/search.txt");
  const TMPages& p = *Opener->Book().Chapters->Items(0)->Pages;
  const TMPage& p0 = *p.Items(0);
  EXPECT_EQ(p0.print, "res\\print\\p0.pdf");
  EXPECT_EQ(p0.searchtxt, "res/pages/s0.txt");
  EXPECT_EQ(p0.mobilefile1, "res/mobile/old.jpg");
  EXPECT_EQ(p0.mobilefile2, "res/pages/page_0000.jpg");
  // Index 2 is the third element, after the picture and the text. The cast also proves that the
  // list was read in the book's order.
  const auto* vid = dynamic_cast<const TMVid*>(p0.elem->Items(2));
  ASSERT_NE(vid, nullptr);
  EXPECT_EQ(vid->src, "res\\pages\\v.flv");
  EXPECT_EQ(vid->preview, "res/pages/v.jpg");
  EXPECT_EQ(p.Items(7)->pagethumb, "keep4.png");

  using R = TPageFileRole;
  // A landing of a file that was written. The element index counts from 0; -1 marks a file that
  // belongs to the page and not to one of its elements.
  const auto written = [](R role, int page, int element, const std::string& relative) {
    return TLanding{role, page, element, relative, TLandingState::Written};
  };
  // The four landings of a page with a large picture, in the order they must be recorded: the
  // picture itself, then the three derived from it.
  const auto pictures = [&](int page, const std::string& large, const std::string& ext) {
    const std::string n = PageNumber(page + 1);
    return std::vector<TLanding>{written(R::LargePicture, page, -1, large),
                                 written(R::SmallPicture, page, -1, "res/mobile/page" + n + "_i1" + ext),
                                 written(R::PhotoThumb, page, -1, "res/pages/thumb_" + n + ext),
                                 written(R::PageThumb, page, -1, "res/thumbnails/thumb_" + std::to_string(page) + ".png")};
  };
  // Within a page the order is search text, download, elements and then pictures, with a preview
  // directly after its video. Element 1 of page 0 is the text, so the indexes jump from 0 to 2.
  std::vector<TLanding> expected = {
      written(R::SearchText, 0, -1, "res/pages/s0.txt"),     written(R::Download, 0, -1, "res/downloads/page_0000.PDF"),
      written(R::ElementFile, 0, 0, "res/pages/pic0.png"),   written(R::ElementFile, 0, 2, "res/pages/v.flv"),
      written(R::Preview, 0, 2, "res/pages/v.jpg"),          written(R::ElementFile, 0, 3, "res/pages/s.mp3"),
      written(R::ElementFile, 0, 4, "res/pages/a.gif")};
  auto append = [&](std::vector<TLanding> more) { expected.insert(expected.end(), more.begin(), more.end()); };
  append(pictures(0, "res/pages/page_0000.jpg", ".jpg"));
  append({written(R::ElementFile, 1, 0, "res/pages/m1.swf")});
  append(pictures(1, "res/pages/page_0001.png", ".png"));
  // No element landing comes before these: gone.swf was not in the container, so nothing was
  // written for it.
  append(pictures(2, "res/pages/page_0002.jpg", ".jpg"));
  append({written(R::ElementFile, 3, 1, "res/pages/pic3.png")});
  append(pictures(3, "res/pages/page_0003.png", ".png"));
  append(pictures(4, "res/pages/page_0004.png", ".png"));
  append({written(R::ElementFile, 5, 0, "res/pages/zero.swf")});
  append(pictures(5, "res/pages/page_0005.jpg", ".jpg"));
  // The last landing is the page of the second chapter. Pages are counted through the whole book,
  // so it has index 14 after the pages 0 to 13, and its text file, numbered from 1, is
  // page0015.txt.
  append({written(R::SearchText, 6, -1, "res/pages/s6.txt"), written(R::Download, 6, -1, "res/downloads/page_0006.pdf"),
          written(R::ElementFile, 6, 0, "res/sounds/p6.mp3"),
          written(R::SearchText, 14, -1, "pageview/texts/page0015.txt")});
  // Fatal on failure, because the loop below reads as many landings as are expected.
  ASSERT_EQ(Opener->Landings().All().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TLanding& got = Opener->Landings().All()[i];
    EXPECT_EQ(got, expected[i]) << i << ": got page " << got.Page << " element " << got.Element << " "
                                << got.Relative;
  }
}

TEST_F(SplitTest, AnEmptyBookSendsOnlyTheFixedProgress) {
  TContainerBuilder b;
  // A blank sound name: the blob is not looked at, whatever pos_ says.
  const std::string book = XmlDocument(
      "<book><Chapters><chapter bgsound=\" \t\" pos_=\"99999999\" size_=\"7\"><Pages/></chapter>"
      "</Chapters></book>");
  // An error here would mean that pos_ was followed: with a sound name that is not blank, a
  // position beyond the blobs ends the unpacking, as a case of the failure test shows.
  ASSERT_EQ(Unpack(b, book, Project("")), "");
  EXPECT_EQ(FilesBelow(Root), (std::set<std::string>{"files/Log/log1.txt", "files/pageview/book.json"}));
  EXPECT_EQ(LogLines(), Join(EarlySteps, {"Finish SplitDownloadFiles", "Finish SplitLanguageXMLs", "Page Count: 0",
                                          "Finish SplitPages"}));
  // Without pages there is no share of the remaining 90 to send, so the progress ends at 10 and
  // never reaches 100.
  EXPECT_EQ(Window.Lines, (std::vector<std::string>{"caption Tide Tables", "progress 5 100", "progress 10 100",
                                                     "done 0 0"}));
}

// A book that names its sound but carries none (a packer left it out)
// opens without it: one log line, no sound file, every other step as usual.
TEST_F(SplitTest, ASoundNamedWithoutItsBlobIsLeftOutWithOneLogLine) {
  TContainerBuilder b;
  const TBlobPair search = b.AddBlob("index");
  // The chapter has a size but no position. That is what separates a sound left out by the packer
  // from one whose pair points beyond the blobs, which is an error.
  const std::string book = XmlDocument("<book searchindex=\"search.txt\"" +
                                       Attrs("pos_search_", "size_search_", search) +
                                       "><Chapters><chapter bgsound=\"sea.mp3\" size_=\"7\"><Pages/></chapter>"
                                       "</Chapters></book>");
  ASSERT_EQ(Unpack(b, book, Project("")), "");
  EXPECT_EQ(FilesBelow(Root), (std::set<std::string>{"files/Log/log1.txt", "files/pageview/book.json",
                                                     "files/res/other/search.txt"}));
  // The line stands in the sound's place, after the early steps and before the downloads.
  EXPECT_EQ(LogLines(), Join(EarlySteps, {"The background sound \"sea.mp3\" is not in the book, so the book opens "
                                          "without it",
                                          "Finish SplitDownloadFiles", "Finish SplitLanguageXMLs", "Page Count: 0",
                                          "Finish SplitPages"}));
  EXPECT_EQ(Window.Lines, (std::vector<std::string>{"caption Tide Tables", "progress 5 100", "progress 10 100",
                                                     "done 0 0"}));
}

// The same book is unpacked twice, and only the project's download switch differs. Both blobs are
// in the container each time, so their absence in the first run is due to the switch alone.
TEST_F(SplitTest, DownloadsOnlyWhenTheButtonIsOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "download on" : "download off");
    // The tree is emptied for each run, so that no file is taken for the work of the wrong one.
    DeleteFolderTree(Root);
    Session->Folder().CreateWorkFolderTree();
    TContainerBuilder b;
    const TBlobPair book = b.AddBlob("%PDF book");
    const TBlobPair page = b.AddBlob("%PDF page");
    const std::string bookXml = XmlDocument("<book download=\"tides.pdf\"" +
                                            Attrs("pos_download_", "size_download_", book) +
                                            "><Chapters><chapter><Pages><page download=\"x.pdf\"" +
                                            Attrs("pos_download_", "size_download_", page) +
                                            "/></Pages></chapter></Chapters></book>");
    ASSERT_EQ(Unpack(b, bookXml,
                     Project(std::string("<navbtn><download>") + (on ? "true" : "false") + "</download></navbtn>")),
              "");
    // Stays empty for the run with the button off. The downloads folder itself is still expected,
    // since FilesBelow fails on a folder that is not there.
    std::set<std::string> expected;
    if (on) expected = {"tides.pdf", "page_0000.pdf"};
    EXPECT_EQ(FilesBelow(Files + "res/downloads"), expected);
  }
}

TEST_F(SplitTest, FirstElementsWithoutAFileInsideTheWorkFolderGiveTheStretchedThumbnail) {
  // Found where an element without a blob would be: looked at in place.
  WriteFile(Files + "res/pages/here.png", Picture(8, 8, ".png"));
  // Never looked at: the name leaves the folder.
  fs::create_directory(Temp / "outside");
  // A proper picture of 8 x 8: were it looked at after all, the third page would be drawn into its
  // region and its alpha would show it.
  WriteFile(Temp / "outside/p.png", Picture(8, 8, ".png"));
  // Four first elements: no name at all, a web address, a name that leads out of the work folder,
  // and a file already in its place. Only the last can be measured.
  const std::string firsts[] = {"<img/>", "<vid src=\"http://example.com/v.flv\"/>",
                                "<img src=\"../../outside/p.png\"/>", "<img src=\"res/pages/here.png\"/>"};
  TContainerBuilder b;
  std::string pages;
  int i = 0;
  for (const std::string& first : firsts) {
    const std::string name = "res/pages/l" + std::to_string(i++) + ".png";
    const TBlobPair large = b.AddBlob(Picture(10, 10, ".png"));
    pages += "<page mobilefile1=\"m.png\" photoviewthumb=\"p.png\" mobilefile2=\"" + name + "\"" +
             Attrs("pos_mobilefile2", "size_mobilefile2", large) + "><elem>" +
             first.substr(0, first.size() - 2) + " width=\"50\" height=\"50\"/></elem></page>";
  }
  const std::string book = XmlDocument("<book pagewidth=\"100\" pageheight=\"100\"><Chapters><chapter><Pages>" +
                                       pages + "</Pages></chapter></Chapters></book>");
  ASSERT_EQ(Unpack(b, book, Project("")), "");
  // Drawn into the region 0, 0, 10, 10 of the 20 x 20 canvas, or stretched.
  const std::vector<std::vector<int>> alpha = {{255, 255}, {255, 255}, {255, 255}, {255, 0}};
  for (size_t t = 0; t < alpha.size(); ++t) {
    SCOPED_TRACE(firsts[t]);
    const TDecoded d = Decode(Files + "res/thumbnails/thumb_" + std::to_string(t) + ".png", {{5, 5}, {19, 19}});
    EXPECT_EQ(d.Width, 20);
    EXPECT_EQ(d.Height, 20);
    EXPECT_EQ(d.Alpha, alpha[t]);
  }
  // None of these names is worth a message; compare the test of the unreadable first element,
  // where a file inside the folder is missing or damaged.
  EXPECT_TRUE(Notices.empty());
}

// A book without a page size (0, missing, negative) still opens: the
// thumbnail's canvas takes the page picture's proportions where the book's
// page size would make it empty.
TEST_F(SplitTest, ABookWithoutAPageSizeGetsThumbnailsInThePicturesProportions) {
  struct TCase {
    const char* BookAttrs;
    // The first element of the page, or empty.
    std::string FirstElement;
    int Width, Height;
    // Alpha at (1, 1) and at the canvas's last pixel.
    std::vector<int> Alpha;
  };
  // The page picture is 40 x 30 and the scale is 0.2 where the book gives none: 8 x 6 without a
  // page size. A width of 100 gives 20, and 20 * 3 / 4 = 15; a height of 60 gives 12, and 12 * 4 /
  // 3 = 16. In the last case the scale of 0.5 makes the canvas 20 x 15 and the element's region 10
  // x 8, so (1, 1) is covered and (19, 14) is clear.
  const TCase cases[] = {
      {"pagewidth=\"0\" pageheight=\"0\"", "", 8, 6, {255, 255}},
      {"", "", 8, 6, {255, 255}},
      {"pagewidth=\"-5\" pageheight=\"-5\"", "", 8, 6, {255, 255}},
      // One side given: the other follows from the picture's 4 : 3.
      {"pagewidth=\"100\" pageheight=\"0\"", "", 20, 15, {255, 255}},
      {"pagewidth=\"0\" pageheight=\"60\"", "", 16, 12, {255, 255}},
      // Still empty with a thumbscale of 0: the picture fitted into 200 x 200.
      {"pagewidth=\"100\" pageheight=\"100\" thumbscale=\"0\"", "", 200, 150, {255, 255}},
      // The first element keeps its place on the canvas made from the picture.
      {"pagewidth=\"0\" pageheight=\"0\" thumbscale=\"0.5\"",
       "<img src=\"res/pages/e.png\" left=\"0\" top=\"0\" width=\"20\" height=\"16\"", 20, 15, {255, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.BookAttrs + std::string(" ") + c.FirstElement);
    DeleteFolderTree(Root);
    Session->Folder().CreateWorkFolderTree();
    Opener = std::make_unique<TUnpacking>(Session->Folder(), &Window);
    TContainerBuilder b;
    const TBlobPair large = b.AddBlob(Picture(40, 30, ".png"));
    std::string elem;
    // FirstElement is stored without its closing "/>", so that the pair of a blob added only for
    // this case can follow it.
    if (!c.FirstElement.empty())
      elem = "<elem>" + c.FirstElement + Attrs("pos_", "size_", b.AddBlob(Picture(8, 8, ".png"))) + "/></elem>";
    const std::string book = XmlDocument(std::string("<book ") + c.BookAttrs +
                                         "><Chapters><chapter><Pages><page mobilefile1=\"m.jpg\" "
                                         "photoviewthumb=\"p.jpg\" mobilefile2=\"res/pages/page_0000.png\"" +
                                         Attrs("pos_mobilefile2", "size_mobilefile2", large) + ">" + elem +
                                         "</page></Pages></chapter></Chapters></book>");
    ASSERT_EQ(Unpack(b, book, Project("")), "");
    const TDecoded thumb = Decode(Files + "res/thumbnails/thumb_0.png", {{1, 1}, {c.Width - 1, c.Height - 1}});
    EXPECT_EQ(thumb.Width, c.Width);
    EXPECT_EQ(thumb.Height, c.Height);
    EXPECT_EQ(thumb.Alpha, c.Alpha);
    // The other two pictures depend on the large one alone, so 800 x 600 and 200 x 150 hold for
    // each case. The files are JPEGs although the source is a PNG, because the endings come from
    // mobilefile1 and photoviewthumb.
    EXPECT_EQ(Decode(Files + "res/mobile/page0001_i1.jpg").Width, 800);
    EXPECT_EQ(Decode(Files + "res/pages/thumb_0001.jpg").Height, 150);
  }
}

// ---------------------------------------------------------------------------
// A damaged picture costs its own page only

// Size, bands and the lowest and highest value over all bands of a picture.
struct TFlat {
  int Width = 0, Height = 0, Bands = 0;
  double Min = 0, Max = 0;
};

// Lowest and highest value being equal proves that the whole picture is one grey, without looking
// at single points.
TFlat Flatness(const std::string& path) {
  VImage image = VImage::new_from_file(path.c_str()).copy_memory();
  return {image.width(), image.height(), image.bands(), image.min(), image.max()};
}

// Regular files below folder with their bytes, the log left out.
std::map<std::string, std::string> BytesBelow(const std::string& folder) {
  // folder has to end in a slash, since the relative names are appended to it. The log is left out
  // because its time stamps and lines differ from run to run.
  std::map<std::string, std::string> files;
  for (const std::string& name : FilesBelow(folder))
    if (name != "files/Log/log1.txt") files[name] = ReadFile(folder + name);
  return files;
}

// A little-endian TIFF whose header reads as 40 x 30 grey pixels while its
// one strip lies far beyond its end.
std::string TiffWithoutPixels() {
  // Both helpers write the low byte first, which the mark "II" at the start of the file announces.
  auto u16 = [](uint32_t v) { return std::string{char(v & 255), char(v >> 8)}; };
  auto u32 = [&](uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); };
  // A directory entry of 12 bytes: tag, type, a count of 1 and the value. Type 3 is a 16-bit
  // number, which stands at the front of the 4-byte value field and is filled up with zeros; the
  // other type used here is 4, a 32-bit number that fills the field.
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
    return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(value) + u16(0) : u32(value));
  };
  // The tags must ascend. Width 40, height 30, 8 bits and one sample make 40 * 30 = 1200 bytes in
  // a single strip, which is said to start at offset 100000. The file ends after 8 + 2 + 9 * 12 +
  // 4 = 122 bytes, so the header can be read but the pixels cannot.
  const std::string entries[] = {entry(256, 3, 40),     entry(257, 3, 30), entry(258, 3, 8),
                                 entry(259, 3, 1),      entry(262, 3, 1),  entry(273, 4, 100000),
                                 entry(277, 3, 1),      entry(278, 3, 30), entry(279, 4, 1200)};
  // The header gives offset 8 as the place of the directory, directly behind itself; the directory
  // starts with the number of its entries.
  std::string tiff = "II" + u16(42) + u32(8) + u16(std::size(entries));
  for (const std::string& e : entries) tiff += e;
  // A zero in place of the next directory's offset ends the list.
  return tiff + u32(0);
}

TEST_F(SplitTest, APagePictureThatCannotBeDecodedShowsAsAPlaceholder) {
  struct TCase {
    const char* Name;
    const char* BookAttrs;
    std::string Damaged; // page 2's large picture
    // The sizes expected of the three placeholders: mobile picture, photo thumbnail and page
    // thumbnail.
    TImageSize Small, Photo, Thumb;
  };
  // A page of 600 x 400 fitted into 800 and 200 gives 800 x 533 and 200 x 133, and at a scale of
  // 0.2 it gives 120 x 80. With a scale of 0 the thumbnail is fitted into 200 instead. With only a
  // width of 300 the height is 300 / 0.7 = 428.57, taken as 429: hence 800 * 300 / 429 = 559 for
  // the width, and 429 * 0.2 = 86 for the thumbnail's height. The TIFF's header gives 40 x 30, so
  // 8 x 6.
  const TCase cases[] = {
      // The page's size, scaled as its pictures would be.
      {"no picture", "pagewidth=\"600\" pageheight=\"400\" thumbscale=\"0.2\"", "no picture at all", {800, 533},
       {200, 133}, {120, 80}},
      {"empty canvas", "pagewidth=\"600\" pageheight=\"400\" thumbscale=\"0\"", "no picture at all", {800, 533},
       {200, 133}, {200, 133}},
      // No page size and no header: the page view's proportions, 0.7 : 1.
      {"no page size", "", "\x89PNG but nothing more", {560, 800}, {140, 200}, {112, 160}},
      {"no page height", "pagewidth=\"300\"", "\x89PNG but nothing more", {559, 800}, {140, 200}, {60, 86}},
      // No page size, but a header: the picture's own size stands for it.
      {"header without pixels", "pagewidth=\"0\"", TiffWithoutPixels(), {800, 600}, {200, 150}, {8, 6}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Page 1 a JPEG drawn into its first element's region, page 2 the
    // damaged one (with a first element too), page 3 a PNG alone.
    auto book = [&](TContainerBuilder& b, const std::string& second) {
      const TBlobPair e0 = b.AddBlob(Picture(6, 4, ".png"));
      const TBlobPair l0 = b.AddBlob(Picture(60, 40, ".jpg", {20, 90, 200}));
      const TBlobPair e1 = b.AddBlob(Picture(6, 4, ".png"));
      const TBlobPair l1 = b.AddBlob(second);
      const TBlobPair l2 = b.AddBlob(Picture(60, 40, ".png", {90, 30, 60}));
      const std::string region = " left=\"0\" top=\"0\" width=\"30\" height=\"20\"";
      return XmlDocument(
          std::string("<book ") + c.BookAttrs + "><Chapters><chapter><Pages>" +
          "<page mobilefile1=\"m.jpg\" photoviewthumb=\"t.jpg\" mobilefile2=\"res/pages/page_0000.jpg\"" +
          Attrs("pos_mobilefile2", "size_mobilefile2", l0) + "><elem><img src=\"res/pages/e0.png\"" + region +
          Attrs("pos_", "size_", e0) + "/></elem></page>" +
          "<page mobilefile1=\"m.jpg\" photoviewthumb=\"t.png\" mobilefile2=\"res/pages/page_0001.png\"" +
          Attrs("pos_mobilefile2", "size_mobilefile2", l1) + "><elem><img src=\"res/pages/e1.png\"" + region +
          Attrs("pos_", "size_", e1) + "/></elem></page>" +
          "<page mobilefile1=\"m.png\" photoviewthumb=\"t.png\" mobilefile2=\"res/pages/page_0002.png\"" +
          Attrs("pos_mobilefile2", "size_mobilefile2", l2) + "/></Pages></chapter></Chapters></book>");
    };
    // The same book with a good picture on page 2, for the other pages.
    Restart();
    TContainerBuilder good;
    const std::string goodBook = book(good, Picture(60, 40, ".png"));
    ASSERT_EQ(Unpack(good, goodBook, Project("")), "");
    // The result of the good run is the yardstick for the pages that are not damaged. This relies
    // on the same input being encoded to the same bytes twice.
    std::map<std::string, std::string> expected = BytesBelow(Root);

    // Clears away the good run's files too; left in place, they could pass for output of the
    // damaged run.
    Restart();
    TContainerBuilder b;
    const std::string damagedBook = book(b, c.Damaged);
    ASSERT_EQ(Unpack(b, damagedBook, Project("")), "");
    // Fatal on failure, because the first notice is read next. Exactly one is expected, although
    // three pictures had to be replaced.
    ASSERT_EQ(Notices.size(), 1u);
    const std::string notice = Notices[0];
    // Only this fixed part is compared. The reason behind it comes from the picture library and
    // may change with its version, so the test asks merely that there is one.
    const std::string start = "Page 2: the picture \"res/pages/page_0001.png\" cannot be decoded, so the page shows "
                              "as a placeholder: Cannot load picture \"" + Files + "res/pages/page_0001.png\": ";
    // Searching backwards from position 0 can match only at the very start, so this reads as
    // "begins with".
    EXPECT_EQ(notice.rfind(start, 0), 0u) << notice;
    EXPECT_GT(notice.size(), start.size()) << "the library's reason";
    // One line for it, nothing of the library's own warnings, and the book goes on.
    EXPECT_EQ(LogLines(), Join(EarlySteps, {"Finish SplitDownloadFiles", "Finish SplitLanguageXMLs", "Page Count: 3",
                                            "Finish Split Page[0].Elem1/1", "Finish Split Page[1].Elem1/1", notice,
                                            "Finish SplitPages"}));
    // The damaged page counts as done like any other: 90 shared among 3 pages gives 40, 70 and
    // 100.
    EXPECT_EQ(Window.Lines,
              Join(Join({"caption Tide Tables"}, Progress({5, 10, 40, 70, 100})), {"done 0 0"}));

    // The placeholders: the page's size, opaque, all the page view's missing-page grey.
    const std::pair<const char*, TImageSize> placeholders[] = {{"res/mobile/page0002_i1.jpg", c.Small},
                                                                {"res/pages/thumb_0002.png", c.Photo},
                                                                {"res/thumbnails/thumb_1.png", c.Thumb}};
    for (const auto& [name, size] : placeholders) {
      SCOPED_TRACE(name);
      const TFlat flat = Flatness(Files + name);
      EXPECT_EQ(flat.Width, size.Width);
      EXPECT_EQ(flat.Height, size.Height);
      // Three bands mean that there is no alpha, so the placeholder is opaque.
      EXPECT_EQ(flat.Bands, 3);
      const bool jpeg = std::string(name).ends_with(".jpg");
      // PNG keeps the grey of 244 exactly; JPEG is lossy and may be off by one.
      EXPECT_GE(flat.Min, jpeg ? 243 : 244);
      EXPECT_LE(flat.Max, jpeg ? 245 : 244);
      // Taken out of the yardstick because they have been checked here and differ from the good
      // book's pictures by design.
      expected.erase(std::string("files/") + name);
    }
    // The damaged picture is kept as the book gave it, the page view shows
    // the placeholder in its place; every other file is what the good book
    // gave, byte for byte.
    std::map<std::string, std::string> got = BytesBelow(Root);
    EXPECT_EQ(got["files/res/pages/page_0001.png"], c.Damaged);
    expected["files/res/pages/page_0001.png"] = c.Damaged;
    // The good book's description with one change, page 2 without a picture, must equal the
    // damaged book's. Both are compared as parsed JSON, so the layout of the text does not matter,
    // and are then taken out before the byte comparison.
    nlohmann::json description = nlohmann::json::parse(expected["files/pageview/book.json"]);
    description["pages"][1]["picture"] = nullptr;
    EXPECT_EQ(nlohmann::json::parse(got["files/pageview/book.json"]), description);
    got.erase("files/pageview/book.json");
    expected.erase("files/pageview/book.json");
    for (const auto& [name, size] : placeholders) got.erase(std::string("files/") + name);
    EXPECT_EQ(got, expected);
  }
}

TEST_F(SplitTest, AFirstElementPictureThatCannotBeReadGivesTheStretchedThumbnail) {
  struct TCase {
    const char* Name;
    // The first element's blob (none: not in the container), and the page's
    // large picture.
    std::optional<std::string> Element;
    std::string Large;
    std::string Notice; // its start
  };
  StartVips();
  // The first case can state its reason in full, as that is the system's own text for a missing
  // file; the others stop where the picture library's words begin. In the last case element and
  // page picture are both damaged, and the page picture's notice must be the only one.
  const TCase cases[] = {
      {"missing", std::nullopt, Picture(20, 20, ".png"),
       "Page 2: the first element's picture \"res/pages/e.png\" cannot be read, so the page thumbnail shows the whole "
       "page: Cannot open file \"" + Files + "res/pages/e.png\": No such file or directory"},
      {"damaged", "\x89PNG but nothing more", Picture(20, 20, ".png"),
       "Page 2: the first element's picture \"res/pages/e.png\" cannot be read, so the page thumbnail shows the whole "
       "page: Cannot load picture \"" + Files + "res/pages/e.png\": "},
      // The page's own picture damaged as well: a placeholder, whatever the element.
      {"with a damaged page picture", "\x89PNG but nothing more", "no picture at all",
       "Page 2: the picture \"res/pages/l.png\" cannot be decoded, so the page shows as a placeholder: "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    TContainerBuilder b;
    const TBlobPair large = b.AddBlob(c.Large);
    // Without a pair the element is named in the book, but no bytes are carried for it.
    const std::string pair = c.Element ? Attrs("pos_", "size_", b.AddBlob(*c.Element)) : "";
    // A region of 10 x 10 on a canvas of 20 x 20, were the element measured.
    const std::string book = XmlDocument(
        "<book pagewidth=\"100\" pageheight=\"100\"><Chapters><chapter><Pages><page/><page mobilefile1=\"m.png\" "
        "photoviewthumb=\"p.png\" mobilefile2=\"res/pages/l.png\"" +
        Attrs("pos_mobilefile2", "size_mobilefile2", large) +
        "><elem><img src=\"res/pages/e.png\" width=\"50\" height=\"50\"" + pair +
        "/></elem></page></Pages></chapter></Chapters></book>");
    ASSERT_EQ(Unpack(b, book, Project("")), "");
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].rfind(c.Notice, 0), 0u) << Notices[0];
    std::vector<std::string> pageLines = {"Finish SplitDownloadFiles", "Finish SplitLanguageXMLs", "Page Count: 2"};
    // An element the container carries no file for is left out of the page view.
    if (!c.Element) pageLines.push_back("Page view: page 2: element 1 has no file, so it is left out");
    // The log carries the same text as the notice. It comes after the element's step, since the
    // elements are written before the page's pictures are made.
    pageLines.insert(pageLines.end(), {"Finish Split Page[1].Elem1/1", Notices[0], "Finish SplitPages"});
    EXPECT_EQ(LogLines(), Join(EarlySteps, pageLines));
    EXPECT_EQ(Window.Lines, Join(Join({"caption Tide Tables"}, Progress({5, 10, 55, 100})), {"done 0 0"}));
    // Stretched over the whole canvas.
    const TDecoded thumb = Decode(Files + "res/thumbnails/thumb_1.png", {{5, 5}, {19, 19}});
    EXPECT_EQ(thumb.Width, 20);
    EXPECT_EQ(thumb.Height, 20);
    // Drawn into the region, the second point would be 0. In the last case the thumbnail is a
    // placeholder without alpha, which Decode reports as 255 as well.
    EXPECT_EQ(thumb.Alpha, (std::vector<int>{255, 255}));
    std::set<std::string> written = {"files/Log/log1.txt", "files/pageview/book.json", "files/res/pages/l.png",
                                     "files/res/mobile/page0002_i1.png", "files/res/pages/thumb_0002.png",
                                     "files/res/thumbnails/thumb_1.png"};
    // A damaged element is still written: copying its bytes does not depend on whether they can be
    // decoded.
    if (c.Element) written.insert("files/res/pages/e.png");
    EXPECT_EQ(FilesBelow(Root), written);
  }
}

// ---------------------------------------------------------------------------
// Failures

struct TFailure {
  // One failing book and the whole trace it must leave: message, log, window messages and files.
  const char* Name;
  // Adds blobs to the builder, returns the book and the project XML.
  std::function<std::pair<std::string, std::string>(TContainerBuilder&)> Make;
  // The start of the error's message.
  std::string Error;
  // The log lines up to the error lines; the error lines follow with the
  // raised message.
  std::vector<std::string> LogBefore;
  // Each scope gives one log line with the full message behind it, the innermost scope first.
  std::vector<std::string> ErrorScopes;
  // The window messages up to the failure; none of the lists holds a "done".
  std::vector<std::string> Messages;
  // The files already written when the error came, which stay in place. The log is added by the
  // test.
  std::set<std::string> Written;
};

// The smallest content that gets past the chapter step, for cases that fail elsewhere; a book
// without any chapter is a failure of its own.
const std::string OneChapter = "<Chapters><chapter><Pages><page/></Pages></chapter></Chapters>";

TEST_F(SplitTest, FailuresEndTheUnpackingWithTheirMessage) {
  const std::vector<std::string> caption = {"caption Tide Tables"};
  const std::vector<std::string> toSound = EarlySteps;
  const std::vector<std::string> toPages =
      Join(EarlySteps, {"Finish SplitDownloadFiles", "Finish SplitLanguageXMLs", "Page Count: 2"});
  // The lists show how far each book gets. The missing chapter is noticed only after the early
  // steps. An error within the downloads or the pages is logged twice, by its own step and by
  // Split, while the others are logged by Split alone.
  const TFailure cases[] = {
      {"no chapters",
       [](TContainerBuilder&) { return std::make_pair(XmlDocument("<book/>"), Project("")); },
       "TMChapters: list index out of bounds (0)", toSound, {"[ProSaver.Split]: Error:"}, caption, {}},
      // A sound named without its blob is left out (a test of its own); a
      // pair that addresses no blob fails the book as every other does.
      {"bgsound beyond the blobs",
       [](TContainerBuilder&) {
         return std::make_pair(
             XmlDocument("<book><Chapters><chapter bgsound=\"sea.mp3\" pos_=\"99999\" size_=\"7\"/></Chapters></book>"),
             Project(""));
       },
       "Invalid container: bgsound pos_ 99999 lies beyond the end of the blob data", toSound,
       {"[ProSaver.Split]: Error:"}, caption, {}},
      {"navbar record of type 2",
       [](TContainerBuilder& b) {
         // The odd record stands between the two good ones, so the top bar is written before the
         // failure and the bottom bar no longer is.
         const TBlobPair g = b.AddGroup("[info]\n", {{0, "top bar"}, {2, "odd"}, {1, "bottom bar"}});
         return std::make_pair(XmlDocument("<book>" + OneChapter + "</book>"),
                               Project("<navbar><topfile>top.png</topfile><bottomfile>bottom.png</bottomfile>" +
                                       Elements(g) + "</navbar>"));
       },
       "Invalid container: navbar record of type 2 at offset ",
       {"Finish SplitProjBg", "Finish SplitProjNavBtn"}, {"[ProSaver.Split]: Error:"}, caption,
       {"files/res/navbar/info.ini", "files/res/navbar/top.png"}},
      {"navbar without a top file name",
       [](TContainerBuilder& b) {
         // The ini is written before the name is looked at, so it is there although the group
         // fails.
         const TBlobPair g = b.AddGroup("[info]\n", {{0, "top bar"}});
         return std::make_pair(XmlDocument("<book>" + OneChapter + "</book>"),
                               Project("<navbar>" + Elements(g) + "</navbar>"));
       },
       "Invalid file name \"\" (navbar topfile): the name is blank", {"Finish SplitProjBg", "Finish SplitProjNavBtn"},
       {"[ProSaver.Split]: Error:"}, caption, {"files/res/navbar/info.ini"}},
      {"book download",
       [](TContainerBuilder& b) {
         // The position belongs to a real blob and only the size is wrong, so the message has to
         // name size_ and not pos_.
         const TBlobPair d = b.AddBlob("%PDF");
         return std::make_pair(XmlDocument("<book download=\"b.pdf\" pos_download_=\"" + std::to_string(d.Pos) +
                                           "\" size_download_=\"" + std::to_string(d.Pos + 1) + "\">" + OneChapter +
                                           "</book>"),
                               Project("<navbtn><download>true</download></navbtn>"));
       },
       "Invalid container: book download size_ ", toSound,
       {"[ProSaver.SplitDownloadFiles]: Error:", "[ProSaver.Split]: Error:"},
       Join(caption, {"progress 5 100"}), {}},
      {"page element beyond the blobs",
       [](TContainerBuilder& b) {
         // Page 0 is complete and its file stays, which brings the progress to 55, half of the
         // last 90. In the message "page 1" counts from 0 and "element 2" from 1, with the text as
         // element 1.
         const TBlobPair e = b.AddBlob("element");
         return std::make_pair(
             XmlDocument("<book><Chapters><chapter><Pages><page><elem><img src=\"res/pages/e0.png\"" +
                         Attrs("pos_", "size_", e) +
                         "/></elem></page><page><elem><txt/><img src=\"res/pages/e1.png\" pos_=\"99999\" "
                         "size_=\"10\"/></elem></page></Pages></chapter></Chapters></book>"),
             Project(""));
       },
       "Invalid container: page 1 element 2 pos_ 99999 lies beyond the end of the blob data",
       Join(toPages, {"Finish Split Page[0].Elem1/1"}),
       {"[ProSaver.SplitPages]: Error:", "[ProSaver.Split]: Error:"},
       Join(caption, Progress({5, 10, 55})), {"files/res/pages/e0.png"}},
  };
  for (const TFailure& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteFolderTree(Root);
    Session->Folder().CreateWorkFolderTree();
    // Opened anew for each case, because the log file went with the old tree and the log is
    // compared line by line.
    Session->OpenLog(false, true);
    Window.Lines.clear();
    Opener = std::make_unique<TUnpacking>(Session->Folder(), &Window);
    TContainerBuilder b;
    auto [book, project] = c.Make(b);
    const std::string error = Unpack(b, book, project);
    // An unpacking that succeeds returns an empty message, so this is the check that the book
    // failed at all.
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
    std::vector<std::string> log = c.LogBefore;
    for (const std::string& scope : c.ErrorScopes) log.push_back(scope + error);
    EXPECT_EQ(LogLines(), log);
    EXPECT_EQ(Window.Lines, c.Messages);
    std::set<std::string> written = c.Written;
    written.insert("files/Log/log1.txt");
    // files/pageview/book.json is in none of the sets: the description of the page view must not
    // exist after a failure.
    EXPECT_EQ(FilesBelow(Root), written);
  }
}

// The page's counterpart to the case "book download" above: there a wrong pair ends the unpacking,
// here it costs one log line and the next page is still served.
TEST_F(SplitTest, APageDownloadThatFailsCostsOnlyItsFile) {
  TContainerBuilder b;
  const TBlobPair good = b.AddBlob("%PDF page 1");
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages><page download=\"a.pdf\" pos_download_=\"77777\" size_download_=\"9\"/>"
      "<page download=\"b.pdf\"" + Attrs("pos_download_", "size_download_", good) +
      "/></Pages></chapter></Chapters></book>");
  ASSERT_EQ(Unpack(b, book, Project("<navbtn><download>true</download></navbtn>")), "");
  EXPECT_EQ(LogLines(), Join(EarlySteps, {"Finish SplitDownloadFiles", "Finish SplitLanguageXMLs", "Page Count: 2",
                                          "Failed to save PDF Page for download.", "Finish SplitPages"}));
  // The second page keeps its own number; the one that failed leaves a gap and nothing is moved
  // up.
  EXPECT_EQ(FilesBelow(Files + "res/downloads"), std::set<std::string>{"page_0001.pdf"});
  EXPECT_EQ(Window.Lines.back(), "done 0 0");
}

TEST_F(SplitTest, ADamagedLanguagePackDoesNotStopTheUnpacking) {
  const std::string good = MakeZip({{"en.xml", std::string(3000, 'e')}, {"de.xml", "de"}});
  // The first pack has the signature of an archive and no more. The second is a real one cut
  // short: its entries at the front are whole, but the list at its end, by which an archive is
  // read, is broken.
  const std::string cases[] = {"PK\x03\x04 no archive at all", good.substr(0, good.size() - 30)};
  for (const std::string& pack : cases) {
    DeleteFolderTree(Root);
    Session->Folder().CreateWorkFolderTree();
    Window.Lines.clear();
    TContainerBuilder b;
    const TBlobPair langs = b.AddBlob(pack);
    const TBlobPair search = b.AddBlob("index");
    const std::string book = XmlDocument("<book searchindex=\"search.txt\"" + Attrs("pos_langs_", "size_langs_", langs) +
                                         Attrs("pos_search_", "size_search_", search) + ">" + OneChapter + "</book>");
    ASSERT_EQ(Unpack(b, book, Project("")), "");
    // No language at all may be written, not even those whose bytes are intact in the shortened
    // archive.
    EXPECT_EQ(FilesBelow(Files + "res/languages"), std::set<std::string>{});
    // Shows that the rest of the book was still unpacked.
    EXPECT_EQ(ReadFile(Files + "res/other/search.txt"), "index");
    EXPECT_EQ(Window.Lines.back(), "done 0 0");
  }
}

// ---------------------------------------------------------------------------
// Names that would leave the work folder

struct TEscape {
  // A book with one name that leads out of the work folder, by its path or through a link.
  const char* Name;
  // The refused name as the container holds it.
  std::string Refused;
  // files is the files folder of the freshly made tree, where two of the cases put a link before
  // the book is opened.
  std::function<std::pair<std::string, std::string>(TContainerBuilder&, const std::string& files)> Make;
};

// A book of one chapter with the given pages. An empty string is enough for the cases that must
// fail on the project, before the pages are reached.
std::string PageBook(const std::string& page) {
  return XmlDocument("<book><Chapters><chapter><Pages>" + page + "</Pages></chapter></Chapters></book>");
}

TEST_F(SplitTest, NamesThatWouldLeaveTheWorkFolderAreRefused) {
  // Lies beside the work folder, not in it, so each name below has a real place to arrive at if it
  // were followed.
  const std::string outside = Temp / "outside/";
  // Elements start at the files folder, two levels below Temp, so "../../outside" leads out;
  // button and bar names start at res/navbtn and res/navbar and need four levels. Backslashes
  // count as separators: res and three steps up also arrive in Temp. The search index uses only
  // the last part of its name, which is why "res/.." is refused as "..".
  const TEscape cases[] = {
      {"element with parent folders", "../../outside/e.txt",
       [](TContainerBuilder& b, const std::string&) {
         const TBlobPair e = b.AddBlob("bad");
         return std::make_pair(PageBook("<page><elem><img src=\"../../outside/e.txt\"" + Attrs("pos_", "size_", e) +
                                        "/></elem></page>"),
                               Project(""));
       }},
      {"absolute element", Temp / "outside/abs.txt",
       [this](TContainerBuilder& b, const std::string&) {
         const TBlobPair e = b.AddBlob("bad");
         return std::make_pair(PageBook("<page><elem><snd src=\"" + (Temp / "outside/abs.txt") + "\"" +
                                        Attrs("pos_", "size_", e) + "/></elem></page>"),
                               Project(""));
       }},
      {"search text with backslashes", "res\\..\\..\\..\\outside\\s.txt",
       [](TContainerBuilder& b, const std::string&) {
         const TBlobPair s = b.AddBlob("bad");
         return std::make_pair(PageBook("<page searchtxt=\"res\\..\\..\\..\\outside\\s.txt\"" +
                                        Attrs("pos_search_", "size_search_", s) + "/>"),
                               Project(""));
       }},
      {"large picture", "..\\..\\outside\\p.png",
       [](TContainerBuilder& b, const std::string&) {
         const TBlobPair l = b.AddBlob("bad");
         return std::make_pair(PageBook("<page mobilefile2=\"..\\..\\outside\\p.png\"" +
                                        Attrs("pos_mobilefile2", "size_mobilefile2", l) + "/>"),
                               Project(""));
       }},
      {"video preview", "../../outside/v.jpg",
       [](TContainerBuilder& b, const std::string&) {
         // The video has a proper name and pair, so the refusal can come only from the preview.
         const TBlobPair v = b.AddBlob("video");
         const TBlobPair p = b.AddBlob("bad");
         return std::make_pair(PageBook("<page><elem><vid src=\"res/pages/v.flv\"" + Attrs("pos_", "size_", v) +
                                        " preview=\"../../outside/v.jpg\"" + Attrs("pos_pre_", "size_pre_", p) +
                                        "/></elem></page>"),
                               Project(""));
       }},
      {"navigation button", "../../../../outside/n.png",
       [](TContainerBuilder& b, const std::string&) {
         const TBlobPair g = b.AddGroup("[info]\nnext=../../../../outside/n.png\n", {{3, "bad"}});
         return std::make_pair(PageBook(""), Project("<navbtn>" + Elements(g) + "</navbtn>"));
       }},
      {"navigation bar", "../../../../outside/top.png",
       [](TContainerBuilder& b, const std::string&) {
         const TBlobPair g = b.AddGroup("[info]\n", {{0, "bad"}});
         return std::make_pair(PageBook(""),
                               Project("<navbar><topfile>../../../../outside/top.png</topfile>" + Elements(g) +
                                       "</navbar>"));
       }},
      {"search index", "..",
       [](TContainerBuilder& b, const std::string&) {
         const TBlobPair s = b.AddBlob("bad");
         return std::make_pair(XmlDocument("<book searchindex=\"res/..\"" + Attrs("pos_search_", "size_search_", s) +
                                           ">" + OneChapter + "</book>"),
                               Project(""));
       }},
      {"through a folder link", "res/pages/link/e.txt",
       [this](TContainerBuilder& b, const std::string& files) {
         // The name itself looks harmless; it is the linked folder on its way that leads outside.
         EXPECT_EQ(::symlink((Temp / "outside").c_str(), (files + "res/pages/link").c_str()), 0);
         const TBlobPair e = b.AddBlob("bad");
         return std::make_pair(PageBook("<page><elem><img src=\"res/pages/link/e.txt\"" + Attrs("pos_", "size_", e) +
                                        "/></elem></page>"),
                               Project(""));
       }},
      {"onto a file link", "toc.xml",
       [this](TContainerBuilder& b, const std::string& files) {
         // The link's target does not exist yet. Writing through the link would create it, and the
         // check for an empty folder would find it.
         EXPECT_EQ(::symlink((Temp / "outside/toc.xml").c_str(), (files + "res/other/toc.xml").c_str()), 0);
         const TBlobPair t = b.AddBlob("bad");
         return std::make_pair(PageBook(""), Project("<toc><filename>toc.xml</filename>" + Elements(t) + "</toc>"));
       }},
  };
  for (const TEscape& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteFolderTree(Root);
    // Emptied and made anew before Make runs, because two cases link into it and the check below
    // needs it to start out empty.
    fs::remove_all(outside);
    ASSERT_TRUE(fs::create_directory(outside));
    Session->Folder().CreateWorkFolderTree();
    TContainerBuilder b;
    auto [book, project] = c.Make(b, Files);
    const std::string error = Unpack(b, book, project);
    // The message must quote the refused name the way the container gives it, backslashes
    // included, followed by a reason in parentheses that is not compared.
    EXPECT_EQ(error.rfind("Invalid file name \"" + c.Refused + "\" (", 0), 0u) << error;
    EXPECT_TRUE(fs::is_empty(outside));
    std::set<std::string> top;
    // Also looks at the folder above, for a file that was written beside the work folder instead
    // of into outside; book.bin is the test's own container.
    for (const auto& e : fs::directory_iterator(Temp.Path())) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"book.bin", "outside", "work"}));
  }
}

} // namespace
