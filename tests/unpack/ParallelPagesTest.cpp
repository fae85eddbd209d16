// The page step with its pictures made ahead on several threads against the
// same step on one: the same files byte for byte, the same messages and log
// lines in the same order, for a book that succeeds, for books with a damaged
// picture on a middle page, and for books that fail on a middle page; nothing
// of the pages after a failing one.
#include "unpack/Unpacking.h"

#include "text/Errors.h"
#include "support/TestPictures.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "log/VexaLog.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include <zlib.h>

#include <sys/stat.h>

using namespace ldk;
using namespace ldk::test;
using vips::VImage;

namespace {

namespace fs = std::filesystem;

// A picture with some detail, so that a wrong pixel shows, encoded by suffix.
std::string Picture(int width, int height, const char* suffix, int seed) {
  VImage xy = VImage::xyz(width, height);
  VImage x = xy.extract_band(0), y = xy.extract_band(1);
  VImage image = (x * (7 + seed) % 255).bandjoin(y * 3 + seed * 20).bandjoin((x + y * seed) % 200);
  image = image.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  return EncodePicture(image, suffix);
}

// An uncompressed SWF header of width x height pixels (or a bad one).
std::string Movie(int width, int height) {
  std::vector<bool> bits;
  auto put = [&](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  };
  put(16, 5);
  put(0, 16);
  put(uint32_t(width * 20), 16);
  put(0, 16);
  put(uint32_t(height * 20), 16);
  std::string rect((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) rect[i / 8] = char(rect[i / 8] | (0x80 >> (i % 8)));
  const std::string body = rect + std::string("\x00\x18\x01\x00", 4);
  return "FWS\x0a" + U32Bytes(uint32_t(8 + body.size())) + body;
}

// A PNG chunk with its length and check sum.
std::string Chunk(const std::string& type, const std::string& data) {
  auto big = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  const std::string body = type + data;
  return big(uint32_t(data.size())) + body +
         big(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG that libpng warns about (a colour profile chunk that is too short)
// but reads.
std::string WarnedPng(int seed) {
  const std::string png = Picture(90, 120, ".png", seed);
  const size_t data = png.find("IDAT") - 4;
  return png.substr(0, data) + Chunk("iCCP", std::string("bogus\0\0", 7) + "short") + png.substr(data);
}

std::string Attrs(const std::string& pos, const std::string& size, TBlobPair p) {
  return " " + pos + "=\"" + std::to_string(p.Pos) + "\" " + size + "=\"" + std::to_string(p.Size) + "\"";
}

class TRecorder : public IUnpackListener {
public:
  std::vector<std::string> Lines;
  std::vector<std::string> Notices;
  void Caption(const std::string& text) override { Lines.push_back("caption " + text); }
  void Progress(int32_t done, int32_t total) override {
    Lines.push_back("progress " + std::to_string(done) + " " + std::to_string(total));
  }
  void Done() override { Lines.push_back("done"); }
  void Notice(const std::string& text) override { Notices.push_back(text); }
};

// Everything one unpacking left behind and said.
struct TOutcome {
  std::string Error;
  std::map<std::string, std::string> Files; // below the work root, the log left out
  std::vector<std::string> Log;             // without time stamps
  std::vector<std::string> Messages;
  std::vector<std::string> Notices;
  bool operator==(const TOutcome&) const = default;
};

// A failed comparison shows the outcome itself: the error, the messages and
// the log in order, and each file with its size.
void PrintTo(const TOutcome& o, std::ostream* out) {
  *out << "\n  error: " << o.Error;
  for (const auto& m : o.Messages) *out << "\n  message: " << m;
  for (const auto& n : o.Notices) *out << "\n  notice: " << n;
  for (const auto& l : o.Log) *out << "\n  log: " << l;
  for (const auto& [name, bytes] : o.Files) *out << "\n  file: " << name << " (" << bytes.size() << " bytes)";
}

class ParallelPagesTest : public ::testing::Test {
protected:
  TTempFolder Temp;

  void SetUp() override {
    static const bool started = VIPS_INIT("leafdeck-test") == 0;
    ASSERT_TRUE(started);
  }

  // Unpacks the book into a work folder of its own with the given workers.
  TOutcome Unpack(const std::string& book, int workers) {
    auto session = TWorkSession::StartIn(Temp / ("work" + std::to_string(++FRuns)));
    const std::string root = session->Root();
    const std::string logFolder = session->Folder().GetFilesRootPath(true) + "Log";
    TOutcome out;
    TRecorder window;
    {
      TUnpacking unpacking(session->Folder(), &window);
      unpacking.SetPageWorkers(workers);
      unpacking.Open(book);
      try {
        unpacking.Split();
      } catch (const Exception& e) {
        out.Error = e.what();
      }
    }
    session.reset();
    out.Notices = window.Notices;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string name = e.path().lexically_relative(root).string();
      if (e.is_regular_file() && name != "files/Log/log1.txt") out.Files[name] = ReadFile(e.path().string());
    }
    for (const std::string& line : ReadLines(logFolder + "/log1.txt")) out.Log.push_back(line.substr(23));
    // The work roots differ by name only.
    for (std::string* text : {&out.Error}) {
      const size_t at = text->find(root);
      if (at != std::string::npos) text->replace(at, root.size(), "<root>/");
    }
    for (std::vector<std::string>* lines : {&out.Log, &out.Notices})
      for (std::string& line : *lines)
        for (size_t at; (at = line.find(root)) != std::string::npos;) line.replace(at, root.size(), "<root>/");
    out.Messages = window.Lines;
    return out;
  }

private:
  int FRuns = 0;
};

std::string Project() {
  return XmlDocument("<project><exetitle>Pages</exetitle><navbtn><download>true</download></navbtn></project>");
}

std::string Book(const std::string& pages) {
  return XmlDocument("<book pagewidth=\"565\" pageheight=\"800\" thumbscale=\"0.2\"><Chapters><chapter><Pages>" +
                     pages + "</Pages></chapter></Chapters></book>");
}

// What replaces page At's files: its large picture, and its first element
// (a picture drawn into its region) by a file of another name.
struct TDamage {
  int At = -1;
  std::string Large;
  std::string FirstName;
  std::string First;
};

// Pages of every kind the step meets, one of them damaged as asked.
std::string Pages(TContainerBuilder& b, int count, const TDamage& damage = {}, const std::string& photoExt = ".jpg") {
  std::string pages;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    std::string large = i % 3 == 2 ? Picture(90, 120, ".png", i) : Picture(120, 170, ".jpg[Q=90]", i);
    if (i == 8) large = WarnedPng(i);
    if (i == damage.At && !damage.Large.empty()) large = damage.Large;
    const TBlobPair search = b.AddBlob("words of page " + n);
    const TBlobPair download = b.AddBlob("%PDF page " + n);
    const TBlobPair picture = b.AddBlob(large);
    std::string first;
    switch (i % 6) {
    case 0: { // a picture first: drawn into its region
      const bool damaged = i == damage.At && !damage.First.empty();
      first = "<img src=\"res/pages/" + (damaged ? damage.FirstName : "e" + n + ".png") +
              "\" left=\"10\" top=\"20\" width=\"300\" height=\"400\"" +
              Attrs("pos_", "size_", b.AddBlob(damaged ? damage.First : Picture(30, 40, ".png", i))) + "/>";
      break;
    }
    case 1: // a movie whose header reads 0 x 0: guessed wrong, stretched
      first = "<img src=\"res/pages/zero" + n + ".swf\" width=\"100\" height=\"100\"" +
              Attrs("pos_", "size_", b.AddBlob("XYZ no movie")) + "/>";
      break;
    case 2: // a movie without a blob that an earlier page unpacked: guessed wrong, in its region
      first = "<img src=\"res/pages/shared.swf\" width=\"565\" height=\"400\"/>";
      break;
    case 3: // a movie in the container: in its region; unpacked for later pages
      first = "<img src=\"res/pages/shared.swf\" left=\"0\" top=\"400\" width=\"565\" height=\"400\"" +
              Attrs("pos_", "size_", b.AddBlob(Movie(200, 100 + i))) + "/>";
      break;
    case 4: // a text first: stretched
      first = "<txt content=\"first\"/>";
      break;
    default: // a video with a preview, and a file that an earlier page wrote under the same name
      first = "<vid src=\"res/pages/v" + n + ".flv\"" + Attrs("pos_", "size_", b.AddBlob("video " + n)) +
              " preview=\"res/pages/v" + n + ".jpg\"" + Attrs("pos_pre_", "size_pre_", b.AddBlob("preview " + n)) +
              "/><snd src=\"res/pages/e0.png\"" + Attrs("pos_", "size_", b.AddBlob("overwritten by page " + n)) +
              "/>";
    }
    pages += "<page searchtxt=\"res/pages/s" + n + ".txt\" download=\"p.pdf\" mobilefile1=\"m.jpg\" photoviewthumb=\"t" +
             photoExt + "\" mobilefile2=\"res/pages/page_" + n + (i % 3 == 2 ? ".png" : ".jpg") + "\"" +
             Attrs("pos_search_", "size_search_", search) + Attrs("pos_download_", "size_download_", download) +
             Attrs("pos_mobilefile2", "size_mobilefile2", picture) + "><elem>" + first + "</elem></page>";
  }
  return pages;
}

TEST_F(ParallelPagesTest, ManyWorkersGiveWhatOneGives) {
  TContainerBuilder b;
  const std::string book = Temp / "book.bin";
  b.WriteTo(book, Book(Pages(b, 14)), Project());
  const TOutcome one = Unpack(book, 1);
  ASSERT_EQ(one.Error, "");
  // The page progress of 14 pages and a finished book.
  ASSERT_EQ(one.Messages.size(), 1 + 2 + 14 + 1u);
  EXPECT_EQ(one.Messages[3], "progress 16 100");
  EXPECT_EQ(one.Messages[16], "progress 100 100");
  EXPECT_EQ(one.Messages.back(), "done");
  // 14 pages of three pictures, search text, download and large picture.
  EXPECT_EQ(one.Files.count("files/res/thumbnails/thumb_13.png"), 1u);
  EXPECT_EQ(one.Files.at("files/res/pages/e0.png"), "overwritten by page 11");
  // The thumbnails took the forms the first elements call for, guessed
  // right or wrong ahead: drawn into the region (clear around it) or
  // stretched over the whole canvas.
  auto alpha = [&](int page, int x, int y) {
    const std::string& png = one.Files.at("files/res/thumbnails/thumb_" + std::to_string(page) + ".png");
    const VImage image = VImage::new_from_buffer(png.data(), png.size(), "");
    return int(image.getpoint(x, y)[3]);
  };
  EXPECT_EQ(alpha(0, 0, 0), 0);     // a picture, at 2, 4
  EXPECT_EQ(alpha(0, 2, 4), 255);
  EXPECT_EQ(alpha(1, 0, 0), 255);   // a movie of 0 x 0
  EXPECT_EQ(alpha(2, 0, 100), 255); // a movie not there yet
  EXPECT_EQ(alpha(8, 0, 100), 0);   // the same movie, there now: upper half
  EXPECT_EQ(alpha(8, 0, 10), 255);
  EXPECT_EQ(alpha(3, 0, 10), 0);    // a movie in the container: lower half
  EXPECT_EQ(alpha(4, 0, 0), 255);   // a text
  // The library's warnings about page 8's picture come in page 8's place.
  const auto at = [&](const std::string& line) {
    return std::find(one.Log.begin(), one.Log.end(), line) - one.Log.begin();
  };
  const auto warning = at("libvips: iCCP: too short");
  EXPECT_GT(warning, at("Finish Split Page[8].Elem1/1"));
  EXPECT_LT(warning, at("Finish Split Page[9].Elem1/1"));
  for (int workers : {2, 3, 8}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(Unpack(book, workers), one);
  }
}

TEST_F(ParallelPagesTest, AFailureOnAMiddlePageEndsAlikeAndLeavesNothingOfLaterPages) {
  struct TCase {
    const char* Name;
    TDamage Damage;         // of page 6, or none
    const char* PhotoExt;   // of every page's photo view thumbnail
    std::string ErrorStart; // of the error Split raises
  };
  const TCase cases[] = {
      {"first element a movie that cannot be inflated",
       {6, "", "bad6.swf", "CWS\x0a" + U32Bytes(4096) + "no deflate stream at all"}, ".jpg", "Invalid SWF header"},
      {"photo view thumbnail without an encoder", {}, ".xyz",
       "Cannot save picture \"<root>/files/res/pages/thumb_0001.xyz\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TContainerBuilder b;
    const std::string book = Temp / (std::string(c.Name) + ".bin");
    b.WriteTo(book, Book(Pages(b, 12, c.Damage, c.PhotoExt)), Project());
    const TOutcome one = Unpack(book, 1);
    EXPECT_EQ(one.Error.rfind(c.ErrorStart, 0), 0u) << one.Error;
    const int failing = std::max(c.Damage.At, 0);
    // Progress up to the page before, no done message; the two error lines last.
    ASSERT_EQ(one.Messages.size(), 1 + 2 + size_t(failing));
    EXPECT_EQ(one.Messages.back(), failing == 0 ? "progress 10 100" : "progress 55 100");
    ASSERT_GE(one.Log.size(), 2u);
    EXPECT_EQ(one.Log[one.Log.size() - 2], "[ProSaver.SplitPages]: Error:" + one.Error);
    EXPECT_EQ(one.Log.back(), "[ProSaver.Split]: Error:" + one.Error);
    // The failing page got as far as its failing picture (both come after
    // its small one); later pages nothing.
    EXPECT_EQ(one.Files.count("files/res/pages/s" + std::to_string(failing) + ".txt"), 1u);
    EXPECT_EQ(one.Files.count("files/res/pages/s" + std::to_string(failing + 1) + ".txt"), 0u);
    EXPECT_EQ(one.Files.count("files/res/downloads/page_000" + std::to_string(failing + 1) + ".pdf"), 0u);
    EXPECT_EQ(one.Files.count("files/res/mobile/page000" + std::to_string(failing + 1) + "_i1.jpg"), 1u);
    EXPECT_EQ(one.Files.count("files/res/thumbnails/thumb_" + std::to_string(failing) + ".png"), 0u);
    EXPECT_EQ(one.Files.count("files/res/mobile/page000" + std::to_string(failing + 2) + "_i1.jpg"), 0u);
    for (int workers : {2, 4}) {
      SCOPED_TRACE(workers);
      EXPECT_EQ(Unpack(book, workers), one);
    }
  }
}

// A damaged picture on a middle page costs that page only, with one notice
// and its one log line in the page's place, however many workers.
TEST_F(ParallelPagesTest, ADamagedPictureOnAMiddlePageCostsThatPageOnlyAlike) {
  TContainerBuilder goodBuilder;
  const std::string goodBook = Temp / "good.bin";
  goodBuilder.WriteTo(goodBook, Book(Pages(goodBuilder, 12)), Project());
  const TOutcome good = Unpack(goodBook, 1);
  ASSERT_EQ(good.Error, "");

  struct TCase {
    const char* Name;
    TDamage Damage;
    std::string Notice;                // its start
    std::vector<std::string> Changed;  // files that differ from the good book's
  };
  const TCase cases[] = {
      {"large picture that is no picture",
       {6, "no picture at all", "", ""},
       "Page 7: the picture \"res/pages/page_6.jpg\" cannot be decoded, so the page shows as a placeholder: "
       "Cannot load picture \"<root>/files/res/pages/page_6.jpg\": ",
       {"files/res/pages/page_6.jpg", "files/res/mobile/page0007_i1.jpg", "files/res/pages/thumb_0007.jpg",
        "files/res/thumbnails/thumb_6.png"}},
      {"first element that is no picture",
       {6, "", "e6.png", "\x89PNG but nothing more"},
       "Page 7: the first element's picture \"res/pages/e6.png\" cannot be read, so the page thumbnail shows the "
       "whole page: Cannot load picture \"<root>/files/res/pages/e6.png\": ",
       {"files/res/pages/e6.png", "files/res/thumbnails/thumb_6.png"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TContainerBuilder b;
    const std::string book = Temp / (std::string(c.Name) + ".bin");
    b.WriteTo(book, Book(Pages(b, 12, c.Damage)), Project());
    const TOutcome one = Unpack(book, 1);
    EXPECT_EQ(one.Error, "");
    EXPECT_EQ(one.Messages, good.Messages);
    EXPECT_EQ(one.Messages.back(), "done");
    ASSERT_EQ(one.Notices.size(), good.Notices.size() + 1);
    const auto notice = std::find_if(one.Notices.begin(), one.Notices.end(),
                                     [&](const std::string& n) { return n.rfind(c.Notice, 0) == 0; });
    ASSERT_NE(notice, one.Notices.end()) << c.Notice;
    // The good book's log with the notice's one line after the page's elements.
    std::vector<std::string> log = good.Log;
    const auto at = std::find(log.begin(), log.end(), "Finish Split Page[6].Elem1/1");
    ASSERT_NE(at, log.end());
    log.insert(at + 1, *notice);
    EXPECT_EQ(one.Log, log);
    // Every other file as the good book gives it; the page view shows a
    // placeholder where a picture is missing.
    std::map<std::string, std::string> files = one.Files, expected = good.Files;
    nlohmann::json description = nlohmann::json::parse(expected["files/pageview/book.json"]);
    if (!c.Damage.Large.empty()) description["pages"][6]["picture"] = nullptr;
    EXPECT_EQ(nlohmann::json::parse(files["files/pageview/book.json"]), description);
    files.erase("files/pageview/book.json");
    expected.erase("files/pageview/book.json");
    for (const std::string& name : c.Changed) {
      EXPECT_EQ(files.count(name), 1u) << name;
      EXPECT_NE(files[name], expected[name]) << name;
      files.erase(name);
      expected.erase(name);
    }
    EXPECT_EQ(files, expected);
    for (int workers : {2, 4, 8}) {
      SCOPED_TRACE(workers);
      EXPECT_EQ(Unpack(book, workers), one);
    }
  }
}

} // namespace
