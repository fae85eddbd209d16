// The generated source folder of the sample book: everything its two XML
// documents name is there, with the sizes the book claims.
#include "book/MPageElements.h"
#include "book/MProjects.h"
#include "reference/GDIUtils.h"
#include "swf/SwfUtils.h"
#include "project/LdkProjects.h"
#include "text/Ini.h"
#include "text/Text.h"
#include "workfolder/uPathGetter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace ldk;
using namespace ldk::test;

namespace {

// Both paths end in a slash, so the tests append relative names to them directly.
const std::string Src = std::string(LEAFDECK_SAMPLE_SRC) + "/";
const std::string Files = Src + "files/";

// Each test gets its own fixture, so both documents are parsed afresh and then compared with the
// files on disk.
class SampleSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a folder that was not built
    // stops here, before the reads below.
    ASSERT_TRUE(FileExists(Src + "project.xml")) << "build the sample_src target first";
    const std::string projectText = ReadFile(Src + "project.xml");
    const std::string bookText = ReadFile(Src + "book.xml");
    Project.LoadFromStream(projectText.data(), projectText.size());
    Book.LoadFromStream(bookText.data(), bookText.size());
    // Pages() and the tests take chapter 0 without checking, so the count has to be settled here.
    ASSERT_EQ(Book.Chapters->Count(), 1);
  }

  TMPages& Pages() { return *Book.Chapters->Items(0)->Pages; }

  TLdkProject Project{nullptr};
  TMBook Book{nullptr};
};

} // namespace

TEST_F(SampleSourceTest, ProjectNamesItsCaptionAndFilesThatExist) {
  EXPECT_EQ(Project.exetitle, "Leafdeck Sample Book");
  // The files the project names, where leafdeck pack looks for them.
  EXPECT_TRUE(FileExists(Files + "res/other/background" + ExtractFileExt(Project.background->filename)));
  // The project's path supplies only the extension, lower-cased here: a logo named "Brand.PNG" is
  // looked for as "logo.png". The background's extension above is used as written.
  EXPECT_TRUE(FileExists(Files + "res/other/logo" + LowerAscii(ExtractFileExt(Project.logo->filename))));
  EXPECT_TRUE(FileExists(Files + "res/other/" + ExtractFileName(Project.toc->filename)));
  EXPECT_FALSE(IsBlank(Project.preloader->filename));
  EXPECT_TRUE(FileExists(Files + "book.swf"));
  // Fatal, because with a blank name the next path would be the navbar folder itself.
  ASSERT_FALSE(IsBlank(Project.navbar->topfile));
  EXPECT_TRUE(IsImageFile(Files + "res/navbar/" + Project.navbar->topfile, false));
  EXPECT_TRUE(IsImageFile(Files + "res/navbar/" + Project.navbar->bottomfile, false));
  EXPECT_TRUE(FileExists(Files + "res/navbar/info.ini"));
  // The background fills the start movie's stage.
  int32_t w = 0, h = 0;
  // The size comes back through w and h, and an empty optional means success. It must hold before
  // the two are compared below.
  ASSERT_EQ(GetSwfSize(Files + "book.swf", w, h), std::nullopt);
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(GetImageSize(Files + "res/other/background.jpg"), (TImageSize{w, h}));
}

TEST_F(SampleSourceTest, EveryNavigationButtonHasItsPicture) {
  const std::string ini = Files + "res/navbtn/info.ini";
  // No key may be listed twice: the repeat would add nothing to the set and fail the count at the
  // end.
  const char* keys[] = {"firstpage", "lastpage", "previous",  "next",   "play",  "stop",   "thumbnail",
                        "fullscreen", "exitfullscreen", "music", "mute", "download", "print", "toc",
                        "zoomin",    "zoomout",  "share",     "bookmarks", "search"};
  std::set<std::string> names;
  for (const char* key : keys) {
    const std::string name = ReadIniString(ini, "info", key, "");
    // A key missing from the ini reads as "", which ends the test here.
    ASSERT_FALSE(IsBlank(name)) << key;
    EXPECT_TRUE(IsImageFile(Files + "res/navbtn/" + name, false)) << key << " = " << name;
    names.insert(name);
  }
  // The set drops repeats, so 19 keys with one picture used twice leave 18 names.
  EXPECT_EQ(names.size(), std::size(keys)) << "two buttons share a picture";
}

TEST_F(SampleSourceTest, PagesHaveTheirPicturesTextsAndElements) {
  ASSERT_GE(Pages().Count(), 10);
  std::set<std::string> kinds;
  for (int i = 0; i < Pages().Count(); ++i) {
    const TMPage& page = *Pages().Items(i);
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(GetImageSize(Files + page.mobilefile2), (TImageSize{Book.pagewidth, Book.pageheight}));
    EXPECT_EQ(ExtractFileExt(page.mobilefile1), ".jpg");
    EXPECT_GT(ReadFile(Files + page.searchtxt).size(), 20u);
    for (int j = 0; j < page.elem->Count(); ++j) {
      const TBasicVisualPageElement& element = *page.elem->Items(j);
      // Kinds are gathered over the whole book, so the checks after the loop need each kind on
      // some page, not on every one.
      kinds.insert(element.ClassName());
      // The cast gives null for elements that carry no file. The two checks are separate ifs, so
      // an element matching both types has both its source and its preview checked.
      if (const auto* file = dynamic_cast<const TBasicVisualPageFileElement*>(&element)) {
        EXPECT_TRUE(FileExists(Files + file->src)) << file->src;
      }
      if (const auto* video = dynamic_cast<const TMVid*>(&element)) {
        EXPECT_TRUE(IsImageFile(Files + video->preview, false)) << video->preview;
      }
    }
  }
  for (const char* kind : {"TMImg", "TMTxt", "TMArea"}) EXPECT_TRUE(kinds.count(kind)) << kind;
  EXPECT_TRUE(kinds.count("TMVid") || kinds.count("TMSnd"));
  EXPECT_GT(Book.bookmarks->Count(), 0);
  EXPECT_FALSE(Book.Chapters->Items(0)->bgsound.empty());
  EXPECT_TRUE(FileExists(Files + "res/sounds/bg.mp3"));
  EXPECT_TRUE(FileExists(Files + "res/other/" + ExtractFileName(Book.searchindex)));
}

TEST_F(SampleSourceTest, LanguagePackAndIndexesAreWellFormedXml) {
  int languages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Files + "res/languages")) {
    if (entry.path().extension() != ".xml") continue;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(entry.path().c_str())) << entry.path();
    // The comparison adds 0 or 1: a file directly in res/languages adds nothing, one in a
    // subfolder adds 1. Two XML files in the same subfolder therefore count as two.
    languages += entry.path().parent_path().filename() != "languages";
  }
  EXPECT_GE(languages, 3);
  for (const std::string name : {"res/other/toc.xml", "res/other/search.xml"}) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((Files + name).c_str())) << name;
    EXPECT_TRUE(doc.document_element().first_child()) << name << " is empty";
  }
}

TEST_F(SampleSourceTest, EngineMoviesAreMoviesOfTheirOwn) {
  for (const std::string name : {"framework.swf", "res/other/mag.swf", "res/other/toolbar.swf",
                                 "res/other/videoskin.swf", "res/other/thumb.swf", "book.swf"}) {
    // Starting at -1 makes the checks below fail if the call reports success without setting a
    // size.
    int32_t w = -1, h = -1;
    ASSERT_EQ(GetSwfSize(Files + name, w, h), std::nullopt);
    EXPECT_GT(w, 0) << name;
    EXPECT_GT(h, 0) << name;
  }
  EXPECT_TRUE(IsImageFile(Files + "res/other/input.png", false));
}

TEST(SampleGenerator, MakesAStartMovieForAnyNumberOfPages) {
  TTempFolder temp;
  const std::string movie = temp / "book.swf";
  const std::string command = std::string("'") + LEAFDECK_MAKE_SAMPLE + "' --start-movie 5 1600 1200 '" + movie +
                              "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(GetSwfSize(movie, w, h), std::nullopt);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // The movie is compressed; its names are in the inflated body.
  const std::string bytes = ReadFile(movie);
  // "CWS" marks a zlib-compressed movie, in which only the first 8 bytes stay uncompressed.
  ASSERT_EQ(bytes.substr(0, 3), "CWS");
  // Bytes 4 to 7 hold the uncompressed length, low byte first, counting the 8-byte header too.
  // Bytes 10 27 00 00 (hex) give 10000, while the inflated body has 9992, so the buffer has 8
  // bytes to spare. Without the unsigned casts, bytes from 0x80 up could turn negative and spoil
  // the sum.
  std::string body(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                       static_cast<unsigned char>(bytes[6]) << 16 | static_cast<unsigned char>(bytes[7]) << 24,
                   '\0');
  // Passed in as the room available; uncompress overwrites it with the number of bytes written.
  uLongf size = body.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &size,
                       reinterpret_cast<const Bytef*>(bytes.data() + 8), bytes.size() - 8),
            Z_OK);
  // Finding page 5 but not page 6 shows that the movie follows the requested count of 5.
  EXPECT_NE(body.find("res/mobile/page0005_i1.jpg"), std::string::npos);
  EXPECT_EQ(body.find("res/mobile/page0006_i1.jpg"), std::string::npos);

  // One bad argument in each: a zero page count, a zero size, and a count that is no number.
  for (const char* bad : {"0 10 10", "3 0 10", "x 10 10"}) {
    const std::string refused = std::string("'") + LEAFDECK_MAKE_SAMPLE + "' --start-movie " + bad + " '" + movie +
                                "' 2>/dev/null";
    EXPECT_NE(std::system(refused.c_str()), 0) << bad;
  }
}
