// leafdeck pack: the built tool run on source folders made in the test, its
// output read back with the container reader.
#include "container/ProSaver.h"

#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace ldk;
using namespace ldk::test;

namespace {

// The trailer of a packed book: both documents parsed, the blob limit known.
struct TPacked {
  // Reads the trailer from the end of the file backwards, since only the last field has a known
  // place. In file order it is: book XML, its length Lb, project XML, its length Lp, each length
  // in 4 bytes. With a file of 1000 bytes, Lp = 200 and Lb = 300, the project starts at 1000 - 4 -
  // 200 = 796, Lb is read at 792, and the book starts at 796 - 4 - 300 = 492.
  explicit TPacked(const std::string& path) : File(path) {
    const uint64_t lp = File.ReadU32(File.Size() - 4, "Lp");
    const uint64_t projectStart = File.Size() - 4 - lp;
    const uint64_t lb = File.ReadU32(projectStart - 4, "Lb");
    Limit = projectStart - 4 - lb;
    ProjectText = File.Read(TBlobRange{projectStart, lp}, "project");
    BookText = File.Read(TBlobRange{Limit, lb}, "book");
    // A constructor returns no value, so gtest's ASSERT macros cannot be used here. A document
    // that does not parse is recorded as a failure and the test runs on.
    EXPECT_TRUE(Project.load_string(ProjectText.c_str(), pugi::parse_full));
    EXPECT_TRUE(Book.load_string(BookText.c_str(), pugi::parse_full));
  }
  TFileReader File;
  // Where the book XML starts, and so the end of the player and the blobs. The lookups take it as
  // their bound.
  uint64_t Limit = 0;
  // The raw text is kept beside the parsed documents so that a test can check what parsing would
  // hide, such as whether the declaration and unknown settings came through as written.
  std::string ProjectText, BookText;
  pugi::xml_document Project, Book;

  // For pairs looked up by their stored size, which in these tests is the usual kind: logo, toc,
  // movies, pages, search texts, downloads.
  std::string BySize(int64_t pos, int64_t size) {
    return File.Read(SizeLookup(File, Limit, pos, size, "blob"), "blob");
  }
  // For pairs looked up through a length field: the background, a chapter's sound and the language
  // pack. A new check has to pick the same lookup as the kind of blob it reads.
  std::string ByLength(int64_t pos, int64_t size) {
    return File.Read(LengthFieldLookup(File, Limit, pos, size, "blob"), "blob");
  }
};

// Empty text gives 0, so a missing element or attribute looks the same as a pair written as 0.
// Where the difference matters, the tests check the node or compare the text itself.
int64_t Num(const char* text) { return std::strtoll(text, nullptr, 10); }

class PackToolTest : public ::testing::Test {
protected:
  // Must stay the first member: the initialisers of the paths below use it, and members are
  // initialised in the order they are declared.
  TTempFolder Temp;
  // Ends with a slash because the tests append file names to it directly.
  std::string Src = Temp / "src/";
  std::string Player = Temp / "player";
  std::string Out = Temp / "book.bin";

  void SetUp() override {
    // A short script is enough of a player for pack. It has no book appended, which the info cases
    // rely on, and its unusual mode lets a test see that the book takes over the player's
    // permissions.
    Put(Player, "#!/bin/sh\necho player stand-in\n");
    ::chmod(Player.c_str(), 0750);
  }
};

// Gives the source files different contents, packs them, then follows each position and size pair
// back to its bytes. A pair that points at the wrong file therefore shows up as the wrong text.
TEST_F(PackToolTest, EveryPairPointsAtItsFile) {
  // Several names here are not where the file lies in the source folder: C:\art\Back.JPG is found
  // as res/other/background.JPG, with the extension as written, Logo.PNG as res/other/logo.png,
  // and intro.swf as book.swf.
  Put(Src + "project.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- kept as written -->
<project>
  <exetitle>Tide Tables</exetitle>
  <unknownsetting keep="1">x</unknownsetting>
  <background><filename>C:\art\Back.JPG</filename></background>
  <navbar><topfile>top.png</topfile><bottomfile>bottom.png</bottomfile></navbar>
  <preloader><filename>intro.swf</filename></preloader>
  <logo><filename>Logo.PNG</filename></logo>
  <toc><filename>res/other/toc.xml</filename></toc>
</project>
)");
  // The chapter's sea.mp3 is found as res/sounds/bg.mp3 and the first page's p.pdf as
  // res/downloads/page_0000.pdf, numbered from zero. The second page writes its picture with
  // backslashes, which must lead to the same folder as slashes do.
  Put(Src + "book.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<book title="Tides" searchindex="res/other/search.txt" download="tides.pdf">
  <Chapters>
    <chapter bgsound="sea.mp3">
      <Pages>
        <page searchtxt="res/pages/s0.txt" download="p.pdf" mobilefile2="res/pages/page_0000.jpg">
          <elem><img src="res/pages/page_0000.jpg"/><txt content="t"/><vid src="res/pages/v.flv" preview="res/pages/v.jpg"/></elem>
        </page>
        <page mobilefile2="res\pages\page_0001.jpg"/>
      </Pages>
    </chapter>
  </Chapters>
</book>
)");
  // framework.swf and thumb.swf are named in neither document: pack finds them by their fixed
  // places and gives them pairs of their own in the project.
  const std::map<std::string, std::string> files = {
      {"res/other/background.JPG", "background bytes"},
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
      {"res/pages/page_0000.jpg", "page zero"},
      {"res/pages/page_0001.jpg", "page one"},
      {"res/pages/v.flv", "video"},
      {"res/pages/v.jpg", "preview"},
      {"framework.swf", "framework"},
      {"res/other/thumb.swf", "thumb movie"},
  };
  for (const auto& [name, bytes] : files) Put(Src + "files/" + name, bytes);
  // Names are relative to res/navbtn. The section's capital letter and the spaces around the first
  // "=" must not matter, and print names a file that is not there.
  Put(Src + "files/res/navbtn/info.ini", "[Info]\nnext = n.png\nsearch=s.png\nprint=missing.png\n");
  Put(Src + "files/res/navbtn/n.png", "next button");
  Put(Src + "files/res/navbtn/s.png", "search button");
  // One language file lies directly in the folder and one in a subfolder, so the archive has to
  // keep relative paths.
  Put(Src + "files/res/languages/en.xml", "<lang>en</lang>");
  Put(Src + "files/res/languages/de/de.xml", "<lang>de</lang>");

  const TRun run = RunLeafdeck(Temp, {"pack", Src, Out, "--player", Player});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The stand-in files are no real pictures and movies, and one button's
  // file is missing: the author hears of each, and the book is packed.
  for (const char* warning :
       {"warning: navbtn info.ini key print \"res/navbtn/missing.png\": missing from the source folder",
        "warning: preloader filename \"book.swf\": not a SWF movie",
        "warning: mobilefile2 of page 1 \"res/pages/page_0000.jpg\": the picture cannot be decoded, so the page "
        "shows as a placeholder: ",
        "warning: mobilefile2 of page 2 \"res\\pages\\page_0001.jpg\": the picture cannot be decoded, so the page "
        "shows as a placeholder: ",
        "warning: engine movie \"framework.swf\": not a SWF movie",
        "warning: engine movie \"res/other/thumb.swf\": not a SWF movie"})
    EXPECT_NE(run.Err.find(warning), std::string::npos) << warning << "\n" << run.Err;
  // Picks out the last line. The search starts at size - 2 to step over the final line break: in
  // "a\n6 warnings\n", 13 characters, it starts at 11, finds the break at 1 and takes the text
  // from 2. Six is the length of the list above, so nothing else was warned about or reported
  // twice.
  EXPECT_EQ(run.Err.substr(run.Err.rfind('\n', run.Err.size() - 2) + 1), "6 warnings\n");

  struct stat st {};
  ASSERT_EQ(::stat(Out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  TPacked book(Out);
  const std::string player = ReadFile(Player);
  // The book begins with the player's bytes unchanged, so offset 0 and the player's size must give
  // the player back.
  EXPECT_EQ(book.File.Read(TBlobRange{0, player.size()}, "player"), player);
  // Pack has to change the author's document in place, not write a new one from the settings it
  // knows: the comment, the unknown element and the declaration all have to survive.
  EXPECT_NE(book.ProjectText.find("<!-- kept as written -->"), std::string::npos);
  EXPECT_NE(book.ProjectText.find("<unknownsetting keep=\"1\">x</unknownsetting>"), std::string::npos);
  EXPECT_EQ(book.ProjectText.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

  pugi::xml_node p = book.Project.child("project");
  // In the project a pair is two child elements. An empty object name means the project element
  // itself, which holds the engine movies' pairs.
  auto projectPair = [&](const char* object, const char* pos = "pos_", const char* size = "size_") {
    pugi::xml_node o = *object ? p.child(object) : p;
    return std::make_pair(Num(o.child_value(pos)), Num(o.child_value(size)));
  };
  auto [bgPos, bgSize] = projectPair("background");
  EXPECT_EQ(book.ByLength(bgPos, bgSize), "background bytes");
  auto [prePos, preSize] = projectPair("preloader");
  EXPECT_EQ(book.BySize(prePos, preSize), "start movie");
  auto [logoPos, logoSize] = projectPair("logo");
  EXPECT_EQ(book.BySize(logoPos, logoSize), "logo");
  auto [tocPos, tocSize] = projectPair("toc");
  EXPECT_EQ(book.BySize(tocPos, tocSize), "<toc/>");
  auto [fwPos, fwSize] = projectPair("", "pos_bookinfo_", "size_bookinfo_");
  EXPECT_EQ(book.BySize(fwPos, fwSize), "framework");
  auto [thumbPos, thumbSize] = projectPair("", "pos_thumbswf_", "size_thumbswf_");
  EXPECT_EQ(book.BySize(thumbPos, thumbSize), "thumb movie");
  EXPECT_FALSE(p.child("pos_mag_")) << "no mag.swf in the source, so no pair";

  // The pair of navbtn or navbar addresses a group: the text of its info.ini, then records that
  // each carry a type number and a file's bytes. The map sorts them by type, so their order in the
  // file is not checked.
  auto groupOf = [&](const char* object) {
    auto [pos, size] = projectPair(object);
    TGroupWalk walk(book.File, book.Limit, pos, size, object);
    std::map<uint32_t, std::string> records;
    TGroupRecord r;
    while (walk.Next(r)) records[r.Type] = book.File.Read(r.Data, "record");
    return std::make_pair(book.File.Read(walk.Settings(), "settings"), records);
  };
  const auto navbtn = groupOf("navbtn");
  // The settings come back whole, with the print line too, although its file is missing. Only the
  // records leave it out: next's file is type 3 and search's is type 18.
  EXPECT_EQ(navbtn.first, "[Info]\nnext = n.png\nsearch=s.png\nprint=missing.png\n");
  EXPECT_EQ(navbtn.second, (std::map<uint32_t, std::string>{{3, "next button"}, {18, "search button"}}));
  const auto navbar = groupOf("navbar");
  EXPECT_EQ(navbar.first, "[info]\n");
  EXPECT_EQ(navbar.second, (std::map<uint32_t, std::string>{{0, "top bar"}, {1, "bottom bar"}}));

  pugi::xml_node b = book.Book.child("book");
  // In the book a pair is two attributes, whose names differ with what they point at, so the
  // caller passes both.
  auto bookPair = [&](pugi::xml_node o, const char* pos, const char* size) {
    return std::make_pair(Num(o.attribute(pos).value()), Num(o.attribute(size).value()));
  };
  auto bySize = [&](std::pair<int64_t, int64_t> pair) { return book.BySize(pair.first, pair.second); };
  EXPECT_EQ(bySize(bookPair(b, "pos_search_", "size_search_")), "index");
  EXPECT_EQ(bySize(bookPair(b, "pos_download_", "size_download_")), "%PDF book");
  pugi::xml_node chapter = b.child("Chapters").child("chapter");
  auto [soundPos, soundSize] = bookPair(chapter, "pos_", "size_");
  EXPECT_EQ(book.ByLength(soundPos, soundSize), "sound");
  // Even parse_full drops text nodes of white space alone, so first_child and next_sibling step
  // from page to page despite the line breaks in the source.
  pugi::xml_node page0 = chapter.child("Pages").first_child();
  pugi::xml_node page1 = page0.next_sibling();
  EXPECT_EQ(bySize(bookPair(page0, "pos_search_", "size_search_")), "page search");
  EXPECT_EQ(bySize(bookPair(page0, "pos_download_", "size_download_")), "%PDF page");
  EXPECT_EQ(bySize(bookPair(page0, "pos_mobilefile2", "size_mobilefile2")), "page zero");
  EXPECT_EQ(bySize(bookPair(page1, "pos_mobilefile2", "size_mobilefile2")), "page one");
  pugi::xml_node img = page0.child("elem").child("img");
  pugi::xml_node vid = page0.child("elem").child("vid");
  // The element and the page's mobilefile2 name the same picture, so both pairs must lead to the
  // same bytes.
  EXPECT_EQ(bySize(bookPair(img, "pos_", "size_")), "page zero");
  EXPECT_EQ(bySize(bookPair(vid, "pos_", "size_")), "video");
  EXPECT_EQ(bySize(bookPair(vid, "pos_pre_", "size_pre_")), "preview");
  // A text element names no file, so it must get no pair at all, not even one of zeros.
  EXPECT_FALSE(page0.child("elem").child("txt").attribute("pos_"));

  // The language pack is one zip archive of the folder, by the length field.
  auto [langsPos, langsSize] = bookPair(b, "pos_langs_", "size_langs_");
  // A zip archive with entries starts with these four bytes, the signature of its first local file
  // header.
  const std::string zip = book.ByLength(langsPos, langsSize);
  ASSERT_GE(zip.size(), 4u);
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
  // Zip stores entry names uncompressed, so they can be searched for in the raw bytes even if the
  // contents are compressed.
  EXPECT_NE(zip.find("de/de.xml"), std::string::npos);
  EXPECT_NE(zip.find("en.xml"), std::string::npos);
}

// The source already holds positions, as one taken from a packed book would. Left as they are,
// they would point at unrelated bytes of the new book, so pack must reset them, including pairs
// whose element names no file, such as pos_print_ and the second chapter's pos_search_.
TEST_F(PackToolTest, MissingFilesLeaveTheirPairsAtZero) {
  Put(Src + "project.xml",
      "<project><logo><filename>logo.png</filename><pos_>5000</pos_><size_>10</size_></logo></project>");
  Put(Src + "book.xml",
      "<book pos_search_=\"123\" searchindex=\"s.txt\"><Chapters><chapter><Pages>"
      "<page mobilefile2=\"res/pages/gone.jpg\" pos_mobilefile2=\"99\" pos_print_=\"7\"/></Pages></chapter>"
      "<chapter><Pages><page pos_search_=\"55\"/></Pages></chapter></Chapters></book>");
  const TRun run = RunLeafdeck(Temp, {"pack", Src, Out, "--player", Player});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  TPacked book(Out);
  // Compared as text because a removed element would read as "", which Num would also turn into 0.
  EXPECT_STREQ(book.Project.child("project").child("logo").child_value("pos_"), "0");
  pugi::xml_node b = book.Book.child("book");
  EXPECT_STREQ(b.attribute("pos_search_").value(), "0");
  pugi::xml_node chapter = b.child("Chapters").first_child();
  EXPECT_STREQ(chapter.child("Pages").first_child().attribute("pos_mobilefile2").value(), "0");
  EXPECT_STREQ(chapter.child("Pages").first_child().attribute("pos_print_").value(), "0");
  EXPECT_STREQ(chapter.next_sibling().child("Pages").first_child().attribute("pos_search_").value(), "0");
  // Nothing but the player and the trailer.
  EXPECT_EQ(book.Limit, ReadFile(Player).size());
}

// Unlike a missing file, which leaves the book packed with a zero pair, a name that leads outside
// the source folder must stop the pack with exit code 1 and no book.
TEST_F(PackToolTest, NamesThatLeaveTheSourceFolderAreRefused) {
  struct TCase {
    const char* Name;
    const char* BookXml;
    // Null means the case has no info.ini.
    const char* NavBtnIni;
    const char* Expected;
  };
  // Each case sends its name in through a different field, so each way of reading names is
  // covered. For the search index the message shows only "..", the last part of "res/..".
  const TCase cases[] = {
      {"parent folder", "<book><Chapters><chapter><Pages><page searchtxt=\"../secret.txt\"/></Pages></chapter>"
                        "</Chapters></book>", nullptr, "Invalid file name \"../secret.txt\""},
      {"absolute path", "<book><Chapters><chapter><Pages><page><elem><img src=\"/etc/passwd\"/></elem></page>"
                        "</Pages></chapter></Chapters></book>", nullptr, "Invalid file name \"/etc/passwd\""},
      {"backslashes", "<book/>", "[info]\nnext=..\\..\\secret.png\n", "Invalid file name \"..\\..\\secret.png\" (navbtn info.ini key next)"},
      {"search index", "<book searchindex=\"res/..\"/>", nullptr, "Invalid file name \"..\" (searchindex)"},
  };
  Put(Temp / "secret.txt", "secret");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears the case before. Otherwise the info.ini of the backslashes case would still be there
    // for the search index case and fail it with the wrong message.
    std::filesystem::remove_all(Src);
    Put(Src + "project.xml", "<project/>");
    Put(Src + "book.xml", c.BookXml);
    if (c.NavBtnIni) Put(Src + "files/res/navbtn/info.ini", c.NavBtnIni);
    const TRun run = RunLeafdeck(Temp, {"pack", Src, Out, "--player", Player});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err.rfind("leafdeck: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.Expected), std::string::npos) << run.Err;
    EXPECT_FALSE(FileExists(Out));
  }
}

// Exit code 2 is for a command line that makes no sense, 1 for a sensible one that fails while
// running, 0 for success and help.
TEST_F(PackToolTest, ExitCodesAndHelp) {
  Put(Src + "project.xml", "<project/>");
  // Malformed on purpose, for the last case: its player and source folder exist, so the run gets
  // as far as parsing the book.
  Put(Src + "book.xml", "<book><unclosed></book>");
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    // An empty ErrStart or OutHas matches any output, so such a case leaves that stream unchecked.
    std::string ErrStart;
    const char* OutHas;
  };
  const TCase cases[] = {
      {{"--help"}, 0, "", "pack"},
      {{"pack", "--help"}, 0, "", "--player"},
      {{"info", "--help"}, 0, "", "--book-xml"},
      {{"info", "--json", "--book-xml", Player}, 2, "leafdeck: ", ""},
      {{"info", Temp / "missing.bin"}, 1, "leafdeck: Cannot open file \"", ""},
      {{"info", Player}, 1, "leafdeck: \"" + Player + "\" is not a book: no book container is appended to it\n", ""},
      {{"--version"}, 0, "", "leafdeck " LEAFDECK_TEST_VERSION "\n"},
      {{}, 2, "leafdeck: ", ""},
      {{"pack", Src}, 2, "leafdeck: ", ""},
      {{"frobnicate"}, 2, "leafdeck: ", ""},
      {{"pack", Src, Out, "--player", Temp / "no-player"}, 1, "leafdeck: Player \"", ""},
      {{"pack", Temp / "no-src", Out, "--player", Player}, 1, "leafdeck: Source folder \"", ""},
      {{"pack", Src, Out, "--player", Player}, 1, "leafdeck: Book XML \"", ""},
  };
  for (const auto& c : cases) {
    // back() on an empty vector is undefined, and one case has no arguments, so that case gets a
    // label of its own.
    SCOPED_TRACE(c.Args.empty() ? std::string("no arguments") : c.Args.back());
    const TRun run = RunLeafdeck(Temp, c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Err.rfind(c.ErrStart, 0), 0u) << run.Err;
    EXPECT_NE(run.Out.find(c.OutHas), std::string::npos) << run.Out;
  }
}

// Packs a small book, then checks that info reports its settings with their types and that the
// positions it prints really lead to the packed bytes.
TEST_F(PackToolTest, PackThenInfoJsonRoundTrip) {
  Put(Src + "project.xml", XmlDocument(R"(<project>
  <exetitle>Round Trip</exetitle>
  <swfwd>1024</swfwd>
  <background><filename>back.png</filename><usefile>True</usefile></background>
</project>)"));
  Put(Src + "book.xml", XmlDocument(R"(<book title="Loop" pagewidth="565" thumbscale="0.25">
  <Chapters>
    <chapter bgsound="s.mp3"><Pages>
      <page searchtxt="res/pages/a.txt"><elem><img src="res/pages/a.jpg" left="3"/><txt content="hello"/><vid src="res/pages/v.flv" preview="res/pages/v.png"/></elem></page>
      <spreadpage isSimplePage="true"/>
    </Pages></chapter>
    <chapter/>
  </Chapters>
</book>)"));
  // Seven files, each used once: background, sound, search text, picture, video, preview and
  // mag.swf. The blob count in the plain output below depends on this, so a file added here
  // changes it.
  Put(Src + "files/res/other/background.png", "bg");
  Put(Src + "files/res/sounds/bg.mp3", "mp3");
  Put(Src + "files/res/pages/a.txt", "search a");
  Put(Src + "files/res/pages/a.jpg", "jpeg a");
  Put(Src + "files/res/pages/v.flv", "flv");
  Put(Src + "files/res/pages/v.png", "png");
  Put(Src + "files/res/other/mag.swf", "mag");
  ASSERT_EQ(RunLeafdeck(Temp, {"pack", Src, Out, "--player", Player}).ExitCode, 0);

  const TRun info = RunLeafdeck(Temp, {"info", "--json", Out});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  // ordered_json keeps the keys in the order info printed them. The plain json type would sort
  // them, and the check of the first three keys would fail.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(info.Out);
  const auto& project = json.at("project");
  const auto& book = json.at("book");
  // Settings in declaration order, as parsed.
  std::vector<std::string> firstKeys;
  for (auto it = project.begin(); it != project.end() && firstKeys.size() < 3; ++it) firstKeys.push_back(it.key());
  EXPECT_EQ(firstKeys, (std::vector<std::string>{"booksizetype", "swfwd", "swfht"}));
  EXPECT_EQ(project.at("exetitle"), "Round Trip");
  EXPECT_EQ(project.at("swfwd"), 1024);
  // The source writes "True" as text, and info must print a JSON boolean. In the same way swfwd
  // and thumbscale come out as numbers.
  EXPECT_EQ(project.at("background").at("usefile"), true);
  // The source has no navbtn element: info prints settings the author left out too, with their
  // default values.
  EXPECT_EQ(project.at("navbtn").at("keynextpage"), 39);
  EXPECT_EQ(book.at("title"), "Loop");
  EXPECT_EQ(book.at("thumbscale"), 0.25);
  ASSERT_EQ(book.at("Chapters").size(), 2u);
  const auto& chapter = book.at("Chapters").at(0);
  EXPECT_EQ(chapter.at("$class"), "TMChapter");
  const auto& pages = chapter.at("Pages");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages.at(0).at("$class"), "TMPage");
  EXPECT_EQ(pages.at(1).at("isSimplePage"), true);
  const auto& elem = pages.at(0).at("elem");
  ASSERT_EQ(elem.size(), 3u);
  EXPECT_EQ(elem.at(0).at("$class"), "TMImg");
  EXPECT_EQ(elem.at(0).at("left"), 3);
  EXPECT_EQ(elem.at(1).at("$class"), "TMTxt");
  EXPECT_EQ(elem.at(2).at("$class"), "TMVid");
  // The class name is given for the items of lists, whose kinds can differ, and not for the
  // project.
  EXPECT_FALSE(project.contains("$class"));

  // The pairs that info reports address the packed bytes.
  TProjectOpener opener;
  // Reads the book through the container reader's own opener instead of TPacked, with positions
  // taken from info's output, so the two have to agree.
  opener.Open(Out);
  auto bytes = [&](const TBlobRange& r) { return opener.File().Read(r, "blob"); };
  EXPECT_EQ(bytes(opener.LengthFieldBlob(project.at("background").at("pos_").get<int64_t>(),
                                         project.at("background").at("size_").get<int64_t>(), "bg")),
            "bg");
  EXPECT_EQ(bytes(opener.LengthFieldBlob(chapter.at("pos_").get<int64_t>(), chapter.at("size_").get<int64_t>(),
                                         "sound")),
            "mp3");
  EXPECT_EQ(bytes(opener.SizeBlob(pages.at(0).at("pos_search_").get<int64_t>(),
                                  pages.at(0).at("size_search_").get<int64_t>(), "search")),
            "search a");
  EXPECT_EQ(bytes(opener.SizeBlob(elem.at(0).at("pos_").get<int64_t>(), elem.at(0).at("size_").get<int64_t>(), "img")),
            "jpeg a");
  EXPECT_EQ(bytes(opener.SizeBlob(elem.at(2).at("pos_pre_").get<int64_t>(),
                                  elem.at(2).at("size_pre_").get<int64_t>(), "preview")),
            "png");
  EXPECT_EQ(bytes(opener.SizeBlob(project.at("pos_mag_").get<int64_t>(), project.at("size_mag_").get<int64_t>(),
                                  "mag")),
            "mag");
  // This source has no framework.swf, so there is nothing to point at.
  EXPECT_EQ(project.at("pos_bookinfo_"), 0);

  const TRun plain = RunLeafdeck(Temp, {"info", Out});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
  // Anchored at the start of the output, so the order of these lines counts too. "2 (2, 0)" is the
  // total, then the pages of each chapter: the second chapter is empty and must still be listed.
  EXPECT_EQ(plain.Out.rfind("Title: Round Trip\nBook: Loop\nChapters: 2\nPages: 2 (2, 0)\nBlobs: 7\n", 0), 0u)
      << plain.Out;
  // Indices count from zero: the video comes after the picture and the text, so it is elem[2].
  EXPECT_NE(plain.Out.find("book.Chapters[0].Pages[0].elem[2]  pos_pre_/size_pre_"), std::string::npos)
      << plain.Out;

  // The whole output must parse as one XML document, so nothing else may be printed to standard
  // output with it.
  const TRun xml = RunLeafdeck(Temp, {"info", "--book-xml", Out});
  ASSERT_EQ(xml.ExitCode, 0) << xml.Err;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.Out.c_str()));
  EXPECT_STREQ(doc.document_element().name(), "book");
  EXPECT_STREQ(doc.document_element().attribute("title").value(), "Loop");
  EXPECT_STREQ(doc.document_element().child("Chapters").first_child().child("Pages").last_child().name(),
               "spreadpage");
}

} // namespace
