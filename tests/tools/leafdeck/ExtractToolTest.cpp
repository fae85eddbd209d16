// leafdeck extract: the built tool run on a book made by leafdeck pack from a
// source folder; the unpacked folder must give back every source file.
#include "support/ContainerBuilder.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace ldk::test;
using vips::VImage;

namespace {

namespace fs = std::filesystem;

// The fixed colour lies far from the placeholder grey 0xf4 (244), so a picture scaled from one of
// these can't pass for a placeholder.
std::string Picture(int width, int height, const char* suffix) { return FlatPicture(width, height, suffix, {30, 90, 150}); }

// Regular files below folder, relative, with their bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  // Keying by relative path lets two folders be compared with a plain ==, wherever they lie. Empty
  // folders leave no entry, so such a comparison doesn't notice them.
  std::map<std::string, std::string> files;
  // The iterator throws when the folder doesn't exist, which fails the test. is_regular_file
  // follows links, hence the separate symlink test.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && !e.is_symlink())
      files[e.path().lexically_relative(folder).string()] = ReadFile(e.path().string());
  return files;
}

// The messages of the log lines that follow the first line of what a failed
// command said, each checked for the log's form ("YYYY-MM-DD HH:NN:SS",
// four blanks, the message); a line of another form stands as it is.
std::vector<std::string> LogMessages(const std::vector<std::string>& said) {
  // The unescaped dots between the time's digits match whatever separator the locale puts there.
  // The date and time take 19 characters and the blanks four, so the message starts at index 23.
  static const std::regex logLine("\\d{4}-\\d\\d-\\d\\d \\d\\d.\\d\\d.\\d\\d    (.*)");
  std::vector<std::string> messages;
  for (size_t i = 1; i < said.size(); ++i) {
    std::smatch m;
    // The prefix keeps a malformed line from equalling an expected message, so the caller's
    // comparison fails and shows the line.
    messages.push_back(std::regex_match(said[i], m, logLine) ? m[1].str() : "not a log line: " + said[i]);
  }
  return messages;
}

// Gives each test a temporary folder of its own, with a player file ready for pack and the paths
// of the source folder and the book.
class ExtractToolTest : public ::testing::Test {
protected:
  // Must stay the first member: the initializers below build their paths from it, and members are
  // initialized in order of declaration.
  TTempFolder Temp;
  // Ends in a slash because the tests append file names with a plain +.
  std::string Src = Temp / "src/";
  std::string Player = Temp / "player";
  std::string Book = Temp / "book.bin";

  void SetUp() override {
    // This script is what pack gets as --player. The tests start only the leafdeck tool, and one
    // of them also hands the script itself to extract as the book.
    Put(Player, "#!/bin/sh\necho player stand-in\n");
    ::chmod(Player.c_str(), 0750);
  }
};

// The files table serves as both input and expectation. Each file accounted for is erased from
// what was unpacked, so whatever is left at the end must be exactly the derived pictures; an
// unexpected extra file fails the test.
TEST_F(ExtractToolTest, GivesBackWhatPackTookIn) {
  // Several names here aren't the paths the source uses: the background C:\art\Back.JPG is stored
  // as res/other/background.JPG, keeping the suffix's case, while Logo.PNG is stored as
  // res/other/logo.png.
  Put(Src + "project.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<project>
  <exetitle>Tide Tables</exetitle>
  <background><filename>C:\art\Back.JPG</filename></background>
  <navbtn><download>true</download></navbtn>
  <navbar><topfile>top.png</topfile><bottomfile>bottom.png</bottomfile></navbar>
  <preloader><filename>intro.swf</filename></preloader>
  <logo><filename>Logo.PNG</filename></logo>
  <toc><filename>res/other/toc.xml</filename></toc>
</project>
)");
  // Some attributes stand for files under fixed names: bgsound "sea.mp3" is res/sounds/bg.mp3, and
  // the first page's download "p.pdf" is res/downloads/page_0000.pdf. The second page writes its
  // path with backslashes, and the third names nothing at all, to cover a page without a picture.
  Put(Src + "book.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<book title="Tides" pagewidth="565" pageheight="800" thumbscale="0.2" searchindex="res/other/search.txt" download="tides.pdf">
  <Chapters>
    <chapter bgsound="sea.mp3">
      <Pages>
        <page searchtxt="res/pages/s0.txt" download="p.pdf" mobilefile1="m.jpg" photoviewthumb="t.jpg" mobilefile2="res/pages/page_0000.jpg">
          <elem><img src="res/pages/pic0.png" left="100" top="200" width="300" height="400"/><txt content="t"/><vid src="res/pages/v.flv" preview="res/pages/v.jpg"/></elem>
        </page>
        <page mobilefile1="m.png" photoviewthumb="t.png" mobilefile2="res\pages\page_0001.png"/>
        <page/>
      </Pages>
    </chapter>
  </Chapters>
</book>
)");
  // Some entries, such as framework.swf and the language files, are named in neither XML file and
  // must still come back. The first info.ini has blanks around one "=" and none around the other,
  // and the two files spell the section name differently.
  const std::map<std::string, std::string> files = {
      {"res/other/background.JPG", "background bytes"},
      {"res/navbtn/info.ini", "[Info]\nnext = n.png\nsearch=s.png\n"},
      {"res/navbtn/n.png", "next button"},
      {"res/navbtn/s.png", "search button"},
      {"res/navbar/info.ini", "[info]\n"},
      {"res/navbar/top.png", "top bar"},
      {"res/navbar/bottom.png", "bottom bar"},
      {"book.swf", "start movie"},
      {"res/other/logo.png", "logo"},
      {"res/other/toc.xml", "<toc/>"},
      {"res/other/search.txt", "index"},
      {"res/downloads/tides.pdf", "%PDF book"},
      {"res/sounds/bg.mp3", "sound"},
      {"res/pages/s0.txt", "page search"},
      {"res/downloads/page_0000.pdf", "%PDF page"},
      {"res/pages/page_0000.jpg", Picture(565, 800, ".jpg")},
      {"res/pages/page_0001.png", Picture(30, 40, ".png")},
      {"res/pages/pic0.png", Picture(10, 20, ".png")},
      {"res/pages/v.flv", "video"},
      {"res/pages/v.jpg", "preview"},
      {"res/languages/en.xml", "<lang>en</lang>"},
      {"res/languages/de/strings.xml", "<lang>de</lang>"},
      {"framework.swf", "framework"},
      {"res/other/mag.swf", "mag"},
      {"res/other/toolbar.swf", "toolbar"},
      {"res/other/input.png", "input"},
      {"res/other/videoskin.swf", "skin"},
      {"res/other/thumb.swf", "thumb movie"},
  };
  for (const auto& [name, bytes] : files) Put(Src + "files/" + name, bytes);
  const TRun pack = RunLeafdeck(Temp, {"pack", Src, Book, "--player", Player});
  ASSERT_EQ(pack.ExitCode, 0) << pack.Err;

  // A folder that does not exist yet, two levels deep.
  const std::string out = Temp / "out/book";
  const TRun run = RunLeafdeck(Temp, {"extract", "--messages", Book, out});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Standard error is no terminal here: no bar.
  EXPECT_EQ(run.Err, "");
  // The order matters as well as the content: the caption first, then rising positions out of 100,
  // and "done" last, after everything has succeeded.
  EXPECT_EQ(TextLines(run.Out), (std::vector<std::string>{"caption Tide Tables", "progress 5 100", "progress 10 100",
                                                       "progress 40 100", "progress 70 100", "progress 100 100",
                                                       "done"}));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // Comparing all nine permission bits proves that group and others have no access to the unpacked
  // folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::map<std::string, std::string> got = FilesBelow(out + "/files/");
  for (const auto& [name, bytes] : files) {
    // Has to stop the test here: got[name] on a missing key would insert an empty string and hide
    // that the file is absent.
    ASSERT_TRUE(got.count(name)) << name;
    EXPECT_EQ(got[name], bytes) << name;
    got.erase(name);
  }
  const std::vector<std::string> log = ReadLines(out + "/files/Log/log1.txt");
  ASSERT_FALSE(log.empty());
  // Cutting 19 characters drops the date and time, which differ from run to run, and leaves the
  // four blanks and the message.
  EXPECT_EQ(log.back().substr(19), "    Finish SplitPages");
  got.erase("Log/log1.txt");
  // The page view's description names the files where the unpacking put them.
  ASSERT_TRUE(got.count("pageview/book.json"));
  // The pages array counts from zero while the derived file names count from one, so pages[1] goes
  // with page0002. Its picture was written with backslashes in book.xml and must come out with
  // forward slashes.
  const nlohmann::json description = nlohmann::json::parse(got["pageview/book.json"]);
  EXPECT_EQ(description["movie"], "book.swf");
  EXPECT_EQ(description["pages"][1]["picture"], "res/pages/page_0001.png");
  EXPECT_EQ(description["pages"][1]["small"], "res/mobile/page0002_i1.png");
  EXPECT_EQ(description["pages"][2]["picture"], nullptr);
  got.erase("pageview/book.json");
  // What is left are the derived pictures, at their sizes.
  std::map<std::string, std::pair<int, int>> derived;
  // Every file still left has to load as a picture; anything else makes vips throw and fails the
  // test. The image refers to the bytes without copying them, so got must stay unchanged while it
  // is in use.
  for (const auto& [name, bytes] : got) {
    VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    derived[name] = {image.width(), image.height()};
  }
  // Page 1 is 565 by 800: its mobile picture keeps that size, its thumb is 200 high (565 * 200 /
  // 800 = 141), and its thumbnail is the page size times thumbscale 0.2, 113 by 160. Page 2's 30
  // by 40 picture is enlarged to 600 by 800 and reduced from there to 150 by 200, but its
  // thumbnail takes the page's 113 by 160, not the picture's own shape. Page 3 has no picture and
  // so yields none.
  EXPECT_EQ(derived, (std::map<std::string, std::pair<int, int>>{
                         {"res/mobile/page0001_i1.jpg", {565, 800}},
                         {"res/pages/thumb_0001.jpg", {141, 200}},
                         {"res/thumbnails/thumb_0.png", {113, 160}},
                         {"res/mobile/page0002_i1.png", {600, 800}},
                         {"res/pages/thumb_0002.png", {150, 200}},
                         {"res/thumbnails/thumb_1.png", {113, 160}},
                     }));

  // Once more into the same folder: refused, nothing changed.
  const std::map<std::string, std::string> before = FilesBelow(out);
  // The folder is given with a trailing slash, yet the message must name it without one.
  const TRun again = RunLeafdeck(Temp, {"extract", "--quiet", Book, out + "/"});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(again.Err, "leafdeck: Cannot unpack into \"" + out + "\": it is not empty\n");
  EXPECT_EQ(again.Out, "");
  // The comparison covers the whole folder, log included, so even one line added to the old log
  // would show.
  EXPECT_EQ(FilesBelow(out), before);

  // An export says in one line what it wrote; --quiet silences it.
  const TRun exported = RunLeafdeck(Temp, {"export", "--web", Book, Temp / "web"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  // regex_match has to cover the entire output, and "." doesn't match a newline, so this also
  // proves that there is just one line. The count of 3 includes the page without a picture.
  EXPECT_TRUE(std::regex_match(exported.Out, std::regex(".*/web: 3 pages, [0-9]+\\.[0-9] MiB, exported in [0-9]+\\.[0-9] s\n")))
      << exported.Out;
  const TRun quiet = RunLeafdeck(Temp, {"export", "--web", "--quiet", Book, Temp / "web2"});
  ASSERT_EQ(quiet.ExitCode, 0) << quiet.Err;
  EXPECT_EQ(quiet.Out, "");
}

// One damaged page picture among good ones: pack and the check warn of it,
// and the book still opens, that page shown as a placeholder.
TEST_F(ExtractToolTest, ABookWithADamagedPagePictureOpensWithAPlaceholder) {
  Put(Src + "project.xml", "<project><exetitle>Tide Tables</exetitle></project>");
  // Page 2 names a .jpg for its mobile picture and a .png for its thumb. Its placeholders must
  // take those suffixes, whatever the suffix of the damaged file.
  Put(Src + "book.xml", R"(<book pagewidth="60" pageheight="40" thumbscale="0.5"><Chapters><chapter><Pages>
    <page mobilefile1="m.jpg" photoviewthumb="t.jpg" mobilefile2="res/pages/page_0000.jpg"/>
    <page mobilefile1="m.jpg" photoviewthumb="t.png" mobilefile2="res/pages/page_0001.jpg"/>
    <page mobilefile1="m.png" photoviewthumb="t.png" mobilefile2="res/pages/page_0002.png"/>
  </Pages></chapter></Chapters></book>)");
  Put(Src + "files/res/pages/page_0000.jpg", Picture(60, 40, ".jpg"));
  Put(Src + "files/res/pages/page_0002.png", Picture(90, 60, ".png"));
  // Plain text under a .jpg name: the file is there and can be packed, but no decoder accepts it.
  const std::string damaged = "words, not a picture";
  Put(Src + "files/res/pages/page_0001.jpg", damaged);

  // Ends before the path and the decoder's reason, which aren't the same for pack and for the
  // check, so one text can be searched for in both outputs.
  const std::string warning = "warning: mobilefile2 of page 2 \"res/pages/page_0001.jpg\": the picture cannot be "
                              "decoded, so the page shows as a placeholder: Cannot load picture ";
  const TRun pack = RunLeafdeck(Temp, {"pack", "--quiet", Src, Book, "--player", Player});
  // For pack the damage is only a warning and the book is still made; the check below exits with 1
  // over the same finding.
  ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
  EXPECT_NE(pack.Err.find(warning), std::string::npos) << pack.Err;
  const TRun check = RunLeafdeck(Temp, {"info", "--check", Book});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_NE(check.Out.find(warning), std::string::npos) << check.Out;

  const std::string out = Temp / "damaged";
  const TRun run = RunLeafdeck(Temp, {"extract", "--messages", Book, out});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The same lines as for an undamaged book: the notice goes to standard error and must not
  // disturb the messages on standard output.
  EXPECT_EQ(TextLines(run.Out), (std::vector<std::string>{"caption Tide Tables", "progress 5 100", "progress 10 100",
                                                       "progress 40 100", "progress 70 100", "progress 100 100",
                                                       "done"}));
  // The notice, on a line of its own: the page, the file, the reason.
  const std::string notice = "Page 2: the picture \"res/pages/page_0001.jpg\" cannot be decoded, so the page shows "
                             "as a placeholder: Cannot load picture \"" + out + "/files/res/pages/page_0001.jpg\": ";
  // rfind with position 0 tests only the start of the text, so this means "begins with". What
  // follows is the decoder's own reason, which the test doesn't pin down.
  EXPECT_EQ(run.Err.rfind(notice, 0), 0u) << run.Err;
  EXPECT_EQ(TextLines(run.Err).size(), 1u) << run.Err;
  // The checks above don't stop the test when they fail, so the empty case needs its own guard
  // before taking element 0.
  const std::string said = TextLines(run.Err).empty() ? "" : TextLines(run.Err)[0];

  // The same book with the picture mended, for everything else.
  Put(Src + "files/res/pages/page_0001.jpg", Picture(60, 40, ".jpg"));
  // Packed from the same source with just this one picture replaced, so any further difference
  // between the two unpacked folders comes from handling the damage.
  const std::string mendedBook = Temp / "mended.bin";
  ASSERT_EQ(RunLeafdeck(Temp, {"pack", "--quiet", Src, mendedBook, "--player", Player}).ExitCode, 0);
  const std::string mended = Temp / "mended";
  const TRun good = RunLeafdeck(Temp, {"extract", mendedBook, mended});
  ASSERT_EQ(good.ExitCode, 0) << good.Err;
  EXPECT_EQ(good.Err, "");

  // The log: the mended book's, with the notice's one line in the page's place.
  auto messages = [](const std::string& folder) {
    std::vector<std::string> lines;
    // Drops the 19 characters of date and time and the four blanks, since the two runs happen at
    // different times and only the messages can be equal.
    for (const std::string& line : ReadLines(folder + "/files/Log/log1.txt")) lines.push_back(line.substr(23));
    return lines;
  };
  std::vector<std::string> expectedLog = messages(mended);
  // The notice belongs directly after the page count. Requiring the line to be found first matters
  // because pages + 1 past the end would be invalid.
  const auto pages = std::find(expectedLog.begin(), expectedLog.end(), "Page Count: 3");
  ASSERT_NE(pages, expectedLog.end());
  // Uses the very line from standard error, which proves that the log and the user get the same
  // wording, reason included.
  expectedLog.insert(pages + 1, said);
  EXPECT_EQ(messages(out), expectedLog);

  // The placeholders: the page's size scaled as its pictures would be, the
  // page view's missing-page grey all over.
  std::map<std::string, std::string> got = FilesBelow(out + "/files/");
  std::map<std::string, std::string> expected = FilesBelow(mended + "/files/");
  // The page is 60 by 40, wider than high, so the width sets the scale: 800 gives 40 * 800 / 60 =
  // 533, and 200 gives 133. The thumbnail is the page times thumbscale 0.5, 30 by 20. Note that
  // the thumbnail's number counts from zero and the other two from one.
  const std::pair<std::string, std::pair<int, int>> placeholders[] = {{"res/mobile/page0002_i1.jpg", {800, 533}},
                                                                       {"res/pages/thumb_0002.png", {200, 133}},
                                                                       {"res/thumbnails/thumb_1.png", {30, 20}}};
  for (const auto& [name, size] : placeholders) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(got.count(name));
    // copy_memory renders the pixels into memory of their own, so the checks below don't depend on
    // the encoded bytes, which are erased from got while image still exists.
    VImage image = VImage::new_from_buffer(got[name].data(), got[name].size(), "").copy_memory();
    EXPECT_EQ(std::make_pair(image.width(), image.height()), size);
    EXPECT_EQ(image.bands(), 3);
    // Lowest and highest sample over all bands being the same value means every pixel is that
    // grey. JPEG is lossy and may be off by one; PNG must be exact.
    EXPECT_NEAR(image.min(), 0xf4, name.ends_with(".jpg") ? 1 : 0);
    EXPECT_NEAR(image.max(), 0xf4, name.ends_with(".jpg") ? 1 : 0);
    got.erase(name);
    expected.erase(name);
  }
  // The damaged picture as the book holds it, and the page view shows the
  // placeholder in its place; all else byte for byte as the mended book
  // gives it.
  EXPECT_EQ(got["res/pages/page_0001.jpg"], damaged);
  // Unpacking hands back the damaged bytes untouched instead of replacing them with the
  // placeholder, so the expectation gets them too.
  expected["res/pages/page_0001.jpg"] = damaged;
  nlohmann::json description = nlohmann::json::parse(expected["pageview/book.json"]);
  // Makes sure that the mended book does name the picture, so that setting it to null below is a
  // real difference and the only one allowed.
  EXPECT_EQ(description["pages"][1]["picture"], "res/pages/page_0001.jpg");
  description["pages"][1]["picture"] = nullptr;
  EXPECT_EQ(nlohmann::json::parse(got["pageview/book.json"]), description);
  EXPECT_EQ(description["pages"][1]["small"], "res/mobile/page0002_i1.jpg");
  // Already compared as parsed JSON. Like the log, it rightly differs between the two books and
  // would break the byte comparison at the end.
  got.erase("pageview/book.json");
  expected.erase("pageview/book.json");
  got.erase("Log/log1.txt");
  expected.erase("Log/log1.txt");
  // What remains covers the undamaged pages and their derived pictures, which a bad neighbour must
  // not change.
  EXPECT_EQ(got, expected);
}

// A book made of two chapters keeps both: pack takes every chapter's files,
// and the page view shows the second chapter's pages from its own copies.
TEST_F(ExtractToolTest, EveryChapterIsPackedAndShownInThePageView) {
  Put(Src + "project.xml", "<project><exetitle>Two Chapters</exetitle><navbtn><download>true</download></navbtn></project>");
  // Chapter one holds page 1, chapter two pages 2 and 3. The last page keeps its files in later/,
  // outside res/, and neither page of the second chapter names a photoviewthumb.
  Put(Src + "book.xml", R"(<book pagewidth="60" pageheight="40"><Chapters>
    <chapter><Pages><page mobilefile1="m.jpg" photoviewthumb="t.jpg" mobilefile2="res/pages/page_0000.jpg"/></Pages></chapter>
    <chapter><Pages>
      <page mobilefile1="m.jpg" mobilefile2="res/pages/page_0001.jpg" searchtxt="res/pages/s1.txt"/>
      <page mobilefile1="m.png" mobilefile2="later/page_0002.png" download="later/notes.pdf">
        <elem><img src="later/e.png" left="1" top="2" width="3" height="4"/></elem>
      </page>
    </Pages></chapter>
  </Chapters></book>)");
  Put(Src + "files/res/pages/page_0000.jpg", Picture(60, 40, ".jpg"));
  Put(Src + "files/res/pages/page_0001.jpg", Picture(60, 40, ".jpg"));
  Put(Src + "files/res/pages/s1.txt", "words of the second chapter");
  // The page view copies a later chapter's files under names of its own, so
  // they may lie in any folder.
  Put(Src + "files/later/page_0002.png", Picture(90, 60, ".png"));
  Put(Src + "files/later/notes.pdf", "%PDF notes");
  Put(Src + "files/later/e.png", Picture(3, 4, ".png"));
  // Runs with --strict and still has to leave standard error empty, so files from a later chapter
  // or an unusual folder give no cause for a warning.
  const TRun pack = RunLeafdeck(Temp, {"pack", "--strict", Src, Book, "--player", Player});
  ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
  EXPECT_EQ(pack.Err, "");
  const TRun check = RunLeafdeck(Temp, {"info", "--check", Book});
  EXPECT_EQ(check.Out, "0 warnings\n");

  const std::string out = Temp / "two";
  const TRun run = RunLeafdeck(Temp, {"extract", Book, out});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::map<std::string, std::string> got = FilesBelow(out + "/files/");
  ASSERT_TRUE(got.count("pageview/book.json"));
  const nlohmann::json description = nlohmann::json::parse(got.at("pageview/book.json"));
  ASSERT_EQ(description["pages"].size(), 3u);
  // firstPage counts from one through the whole book: the second chapter starts at page 2 and
  // holds two pages.
  EXPECT_EQ(description["chapters"], nlohmann::json::parse(R"([{"firstPage": 1, "pageCount": 1},
                                                              {"firstPage": 2, "pageCount": 2}])"));
  const nlohmann::json& second = description["pages"][1];
  const nlohmann::json& third = description["pages"][2];
  // The copies are numbered by the page's place in the book, not in its chapter: this is the first
  // page of chapter two, yet it becomes page0002.
  EXPECT_EQ(second["small"], "pageview/pages/page0002.jpg");
  EXPECT_EQ(second["text"], "pageview/texts/page0002.txt");
  EXPECT_EQ(third["small"], "pageview/pages/page0003.png");
  EXPECT_EQ(third["download"], "pageview/downloads/page0003.pdf");
  ASSERT_EQ(third["elements"].size(), 1u);
  // The number after the dash is the element's place on its page, counted from one.
  EXPECT_EQ(third["elements"][0]["file"], "pageview/elements/page0003-1.png");
  // Each named file is there, made from the later chapter's own bytes.
  for (const char* file : {"pageview/pages/page0002.jpg", "pageview/thumbs/page0002.jpg",
                           "pageview/pages/page0003.png", "pageview/thumbs/page0003.png"})
    EXPECT_TRUE(got.count(file)) << file;
  // got is const, so operator[] isn't available; at() throws for a missing file, which fails the
  // test as well.
  EXPECT_EQ(got.at("pageview/texts/page0002.txt"), "words of the second chapter");
  EXPECT_EQ(got.at("pageview/downloads/page0003.pdf"), "%PDF notes");
  EXPECT_EQ(got.at("pageview/elements/page0003-1.png"), ReadFile(Src + "files/later/e.png"));

  // A file of a later chapter that the source lacks: pack warns of it by
  // its page through the book, and the check finds it again.
  std::filesystem::remove(Src + "files/later/page_0002.png");
  // Packs over the book made above, so from here on Book is the one that lacks the picture.
  const TRun missing = RunLeafdeck(Temp, {"pack", "--quiet", Src, Book, "--player", Player});
  ASSERT_EQ(missing.ExitCode, 0) << missing.Err;
  // The full text is compared: --quiet doesn't suppress warnings, and the one missing file must be
  // reported just once, with its page number through the book.
  EXPECT_EQ(missing.Err, "warning: mobilefile2 of page 3 \"later/page_0002.png\": missing from the source folder, so "
                         "the book goes without it\n1 warning\n");
  // The check sees only the book, not the source, so it words the same gap differently. It can
  // find it because pack left the name in the book's XML.
  EXPECT_EQ(RunLeafdeck(Temp, {"info", "--check", Book}).Out,
            "warning: mobilefile2 of page 3 \"later/page_0002.png\": named, but not in the book\n1 warning\n");
}

// A sound the source lacks: the book goes without it, and without its name,
// so that every player, an older one too, opens it.
TEST_F(ExtractToolTest, ASoundMissingFromTheSourceGoesWithItsName) {
  Put(Src + "project.xml", "<project><exetitle>Quiet</exetitle></project>");
  // The chapter brings a size_ of its own although there is no sound to go with it; the check
  // further down must still count no warnings.
  Put(Src + "book.xml", "<book><Chapters><chapter bgsound=\"sea.mp3\" size_=\"9\"><Pages><page/></Pages>"
                        "</chapter></Chapters></book>");
  const TRun pack = RunLeafdeck(Temp, {"pack", "--quiet", Src, Book, "--player", Player});
  ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
  EXPECT_EQ(pack.Err, "warning: bgsound \"res/sounds/bg.mp3\": missing from the source folder, so the book goes "
                      "without it\n1 warning\n");
  const TRun xml = RunLeafdeck(Temp, {"info", "--book-xml", Book});
  ASSERT_EQ(xml.ExitCode, 0) << xml.Err;
  // The closing bracket is left out of the search because the chapter may carry further
  // attributes.
  EXPECT_NE(xml.Out.find("<chapter bgsound=\"\""), std::string::npos) << xml.Out;
  // Unlike a missing page picture, whose name stays and is reported by the check, the sound's name
  // is emptied, so nothing is left to complain about.
  EXPECT_EQ(RunLeafdeck(Temp, {"info", "--check", Book}).Out, "0 warnings\n");
  const TRun run = RunLeafdeck(Temp, {"extract", Book, Temp / "out"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_FALSE(FileExists(Temp / "out/files/res/sounds/bg.mp3"));
}

TEST_F(ExtractToolTest, FailuresExitWithTheirMessage) {
  Put(Temp / "not-a-book", "just some bytes, no container at the end");
  Put(Temp / "file", "x");
  // ErrStart is compared as a prefix and Out as a substring, so a case can leave out the parts of
  // a message that depend on the system.
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrStart;
    std::string Out;
  };
  // Exit code 1 stands for a command that failed and 2 for a wrong command line, here a missing
  // folder argument. In the case that unpacks Player into a plain file, Player isn't a book
  // either; that the error speaks of the target shows that the target is checked before the book.
  const TCase cases[] = {
      {{"extract", "--messages", Temp / "not-a-book", Temp / "d1"},
       1,
       "leafdeck: \"" + (Temp / "not-a-book") + "\" is not a book: no book container is appended to it\n",
       ""},
      {{"extract", Temp / "missing", Temp / "d2/deeper"}, 1, "leafdeck: Cannot open file \"", ""},
      {{"export", "--web", Temp / "not-a-book", Temp / "d4"},
       1,
       "leafdeck: \"" + (Temp / "not-a-book") + "\" is not a book: no book container is appended to it\n",
       ""},
      {{"export", "--pdf", Temp / "not-a-book", Temp / "d5.pdf"},
       1,
       "leafdeck: \"" + (Temp / "not-a-book") + "\" is not a book: no book container is appended to it\n",
       ""},
      {{"extract", Player, Temp / "file"}, 1, "leafdeck: Cannot unpack into \"" + (Temp / "file") + "\": not a folder",
       ""},
      {{"extract", Player}, 2, "leafdeck: ", ""},
      {{"extract", "--help"}, 0, "", "--messages"},
  };
  for (const TCase& c : cases) {
    // The last argument tells the cases apart in a failure message; for most of them it is the
    // target.
    SCOPED_TRACE(c.Args.back());
    const TRun run = RunLeafdeck(Temp, c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Err.rfind(c.ErrStart, 0), 0u) << run.Err;
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << run.Out;
  }
  // Nothing of a failed extract stays: not the folder it made, not what it
  // put into one that was there (empty) before.
  EXPECT_FALSE(fs::exists(Temp / "d1"));
  // The target was d2/deeper, so this asks that the outer folder be gone too, not just the inner
  // one.
  EXPECT_FALSE(fs::exists(Temp / "d2"));
  EXPECT_FALSE(fs::exists(Temp / "d4"));
  EXPECT_FALSE(fs::exists(Temp / "d5.pdf"));
  EXPECT_FALSE(fs::exists(Temp / "d5.pdf.partial"));
  // The opener's own reason is the detail, with --verbose.
  const TRun verbose = RunLeafdeck(Temp, {"extract", "--verbose", Temp / "not-a-book", Temp / "d1"});
  // Both numbers come from the text written to not-a-book. It is 40 bytes long; its last four, "
  // end", read as a little-endian length give 1684956448, and 36 bytes lie before them. Changing
  // that text changes this message.
  EXPECT_EQ(verbose.Err, "leafdeck: \"" + (Temp / "not-a-book") +
                             "\" is not a book: no book container is appended to it\n"
                             "Invalid container: project XML length 1684956448 exceeds the 36 bytes before the trailer\n");

  // A book whose unpacking fails: the error, the log's error line as the
  // detail, no done message, and an empty folder again.
  Put(Src + "project.xml", "<project><exetitle>Broken</exetitle></project>");
  // pack accepts a book without chapters. Unpacking then asks for chapter 0 of an empty list,
  // which causes the error expected below.
  Put(Src + "book.xml", "<book/>");
  ASSERT_EQ(RunLeafdeck(Temp, {"pack", "--quiet", Src, Book, "--player", Player}).ExitCode, 0);
  // Made beforehand to cover the other half of the cleanup: a folder the tool found must stay,
  // emptied, whereas one it created is removed.
  fs::create_directory(Temp / "d3");
  const TRun run = RunLeafdeck(Temp, {"extract", "--messages", Book, Temp / "d3"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "leafdeck: TMChapters: list index out of bounds (0)\n");
  // The caption is sent before the unpacking fails, and neither a progress line nor "done" may
  // follow it.
  EXPECT_EQ(run.Out, "caption Broken\n");
  ASSERT_TRUE(fs::is_directory(Temp / "d3"));
  EXPECT_TRUE(fs::is_empty(Temp / "d3"));
  // Can use the same folder because the failed run left it empty; otherwise the tool would refuse
  // it and the error would be a different one.
  const TRun again = RunLeafdeck(Temp, {"extract", "--messages", "--verbose", Book, Temp / "d3"});
  const std::vector<std::string> said = TextLines(again.Err);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0], "leafdeck: TMChapters: list index out of bounds (0)");
  // These are the steps finished before the first chapter is needed, in their order, followed by
  // the error line that names the failing step.
  EXPECT_EQ(LogMessages(said),
            (std::vector<std::string>{"Finish SplitProjBg", "Finish SplitProjNavBtn", "Finish SplitProjNavBarBg",
                                      "Finish SplitPreloader", "Finish SplitLogo", "Finish SplitSearchFile",
                                      "Finish SplitToc",
                                      "[ProSaver.Split]: Error:TMChapters: list index out of bounds (0)"}));
  EXPECT_TRUE(fs::is_empty(Temp / "d3"));
}

TEST_F(ExtractToolTest, AFailedRunPrintsItsWholeLogWithVerboseBeforeItsFolderGoes) {
  // The second page's element lies beyond the blobs: the steps before the
  // pages and the first page have logged their lines when it fails.
  TContainerBuilder b;
  // The container is built by hand to get an offset outside the blob data. The first page's
  // element points at this real blob, so that page succeeds and logs its line.
  const TBlobPair element = b.AddBlob("element");
  // On the second page the txt comes first, which makes the bad picture element 2.
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages><page><elem><img src=\"res/pages/e0.png\"" +
      PairAttributes("pos_", "size_", element) +
      "/></elem></page><page><elem><txt/><img src=\"res/pages/e1.png\" pos_=\"99999\" size_=\"10\"/></elem></page>"
      "</Pages></chapter></Chapters></book>");
  b.WriteTo(Book, book, XmlDocument("<project><exetitle>Half a Book</exetitle></project>"));
  // Pages count from zero in this message and elements from one: "page 1 element 2" is the second
  // element of the second page.
  const std::string error =
      "Invalid container: page 1 element 2 pos_ 99999 lies beyond the end of the blob data at offset 31";
  // The error appears twice at the end because SplitPages logs it and passes it on to Split, which
  // logs it again.
  const std::vector<std::string> log = {
      "Finish SplitProjBg", "Finish SplitProjNavBtn", "Finish SplitProjNavBarBg", "Finish SplitPreloader",
      "Finish SplitLogo", "Finish SplitSearchFile", "Finish SplitToc", "Finish SplitDownloadFiles",
      "Finish SplitLanguageXMLs", "Page Count: 2", "Finish Split Page[0].Elem1/1",
      "[ProSaver.SplitPages]: Error:" + error, "[ProSaver.Split]: Error:" + error};
  // Extracting and exporting for the web must print the same log, which is why one expected list
  // serves both.
  const std::vector<std::string> commands[] = {{"extract", "--quiet"}, {"export", "--web", "--quiet"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const std::string out = Temp / ("out-" + command[0]);
    // The second round reuses the folder name of the first, which relies on the failed run having
    // removed the folder.
    for (const bool verbose : {false, true}) {
      std::vector<std::string> args = command;
      if (verbose) args.push_back("--verbose");
      // The book and the target go in after all options, so the optional --verbose stays in front
      // of them.
      args.insert(args.end(), {Book, out});
      const TRun run = RunLeafdeck(Temp, args);
      EXPECT_EQ(run.ExitCode, 1);
      const std::vector<std::string> said = TextLines(run.Err);
      ASSERT_FALSE(said.empty());
      EXPECT_EQ(said[0], "leafdeck: " + error);
      // --verbose brings out the whole log even together with --quiet; without it the error must
      // be the only line.
      if (verbose) EXPECT_EQ(LogMessages(said), log) << run.Err;
      else EXPECT_EQ(said.size(), 1u) << run.Err;
      // Gone with the folder, log and all.
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

} // namespace

namespace {

// The locale of the tool's environment for the life of the guard.
class TEnvLocale {
public:
  // LC_ALL takes precedence over LANG and the other LC_ variables, so setting this one is enough.
  // It changes the test process's environment, which the tool it starts then inherits.
  explicit TEnvLocale(const char* name) {
    const char* saved = std::getenv("LC_ALL");
    // Remembers whether the variable existed at all: a std::string can't be made from a null
    // pointer, and an unset variable must later be unset again, not set to something empty.
    FHad = saved != nullptr;
    // Copied before setenv runs, since the pointer from getenv may no longer be valid once the
    // variable changes.
    if (FHad) FSaved = saved;
    setenv("LC_ALL", name, 1);
  }
  ~TEnvLocale() {
    // Runs also when a failed ASSERT leaves the test early, so the locale doesn't leak into later
    // tests.
    if (FHad) setenv("LC_ALL", FSaved.c_str(), 1); else unsetenv("LC_ALL");
  }

private:
  bool FHad = false;
  std::string FSaved;
};

} // namespace

TEST_F(ExtractToolTest, TheLogFollowsTheUsersLocaleAsThePlayersDoes) {
  Put(Src + "project.xml", "<project><exetitle>Tide Tables</exetitle></project>");
  Put(Src + "book.xml", "<book><Chapters><chapter><Pages><page/></Pages></chapter></Chapters></book>");
  // Packed before the guard is set up, so that only the extract run sees the Finnish locale.
  ASSERT_EQ(RunLeafdeck(Temp, {"pack", Src, Book, "--player", Player}).ExitCode, 0);
  // Has to be a named variable: a temporary would restore the old locale before the tool starts.
  TEnvLocale finnish("fi_FI.UTF-8"); // its time separator is "."
  const TRun run = RunLeafdeck(Temp, {"extract", "--quiet", Book, Temp / "out"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string log = ReadFile(Temp / "out/files/Log/log1.txt");
  // The checks below read up to index 22 (19 characters of date and time, four blanks), and substr
  // throws if it starts beyond the end of the text.
  ASSERT_GE(log.size(), 23u);
  // With ten characters of date, a blank and two digits of the hour, the separators fall on
  // indexes 13 and 16, as in "YYYY-MM-DD HH.NN.SS".
  EXPECT_EQ(log.substr(13, 1), ".") << log;
  EXPECT_EQ(log.substr(16, 1), ".") << log;
  EXPECT_EQ(log.substr(19, 4), "    ") << log;
}
