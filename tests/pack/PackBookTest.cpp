// PackBook over a source of the test's own that is no folder: which names
// the packer asks a source for, what its listener hears, and what a strict
// pack leaves behind.
#include "pack/PackBook.h"

#include "book/MProjects.h"
#include "container/ProSaver.h"
#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include <sys/stat.h>

using namespace ldk;
using namespace ldk::test;

namespace {

namespace fs = std::filesystem;

// The documents as text and the files by the names the packer asks for,
// each kept under a number of its own: nothing of it is laid out like a
// work folder.
class TMemorySource : public IPackSource {
public:
  // Writes the files out as blobs/1, blobs/2 and so on in the order of their names, and keeps
  // which name belongs to which path. The packer can thus reach a file only by asking for its
  // name. The temp folder has to outlive the source.
  TMemorySource(const TTempFolder& temp, std::string project, std::string book,
                const std::map<std::string, std::string>& files)
      : FProject(std::move(project)), FBook(std::move(book)) {
    int n = 0;
    for (const auto& [name, bytes] : files) {
      const std::string path = temp / ("blobs/" + std::to_string(++n));
      Put(path, bytes);
      FFiles[name] = path;
    }
  }
  // The flags keep comments, the declaration and text of blanks alone, which pugixml would
  // otherwise drop. ASSERT can be used because the method returns nothing; on failure it leaves
  // this method, not the caller.
  void ReadDocuments(pugi::xml_document& project, pugi::xml_document& book) override {
    ASSERT_TRUE(project.load_string(FProject.c_str(), pugi::parse_full | pugi::parse_ws_pcdata));
    ASSERT_TRUE(book.load_string(FBook.c_str(), pugi::parse_full | pugi::parse_ws_pcdata));
  }
  // The name is noted before it is looked up, so Asked also shows the names that were not found,
  // in the order they were asked for.
  std::optional<std::string> File(const std::string& relative) const override {
    Asked.push_back(relative);
    const auto it = FFiles.find(relative);
    return it == FFiles.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The source has no folders, but the question is recorded like one for a file.
  std::optional<std::string> Folder(const std::string& relative) const override {
    Asked.push_back(relative);
    return std::nullopt;
  }
  // Listing is not noted in Asked, which holds single requests for a name.
  std::vector<TFile> Files() const override {
    std::vector<TFile> files;
    for (const auto& [name, path] : FFiles) files.push_back({name, path});
    return files;
  }
  // Mutable because File and Folder are const in the interface and still have to record.
  mutable std::vector<std::string> Asked;

private:
  std::string FProject, FBook;
  std::map<std::string, std::string> FFiles;
};

class TRecordingListener : public IPackListener {
public:
  // Keeps the list of every call, an empty one too, so the size of Heard tells how often the
  // packer reported.
  void Checked(const std::vector<TBookProblem>& problems) override { Heard.push_back(problems); }
  std::vector<std::vector<TBookProblem>> Heard;
};

class PackBookTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  TPackRequest Request;
  TRecordingListener Listener;

  // The output, the player and the scratch space share one folder, so anything a failed pack
  // leaves behind shows in a listing of it. The player's mode 0751 is an unusual one, so a book
  // that has it must have taken it from there.
  void SetUp() override {
    Request.Out = Temp / "book.bin";
    Request.Player = Temp / "player";
    Request.Scratch = Temp.Path();
    Put(Request.Player, "#!/bin/sh\n");
    ::chmod(Request.Player.c_str(), 0751);
  }
};

const std::string Project = "<project><exetitle>Memory</exetitle></project>";

// Puts the given pages into a single chapter, so they are numbered from the start of the book.
std::string Book(const std::string& pages) {
  return "<book pagewidth=\"40\" pageheight=\"30\"><Chapters><chapter><Pages>" + pages +
         "</Pages></chapter></Chapters></book>";
}

TEST_F(PackBookTest, ASourceIsAskedForEachFileUnderItsLandingName) {
  const std::string picture = FlatPicture(40, 30, ".png", {10, 20, 30});
  // The page writes its names in forms that must not reach the source as they stand: with
  // backslashes, as a path on another machine's drive, and with a leading "./". The files are
  // offered under the cleaned names alone.
  TMemorySource source(Temp, Project,
                       Book("<page searchtxt=\"res\\pages\\s.txt\" download=\"C:/old/p.pdf\" "
                            "mobilefile2=\"res/pages/p.png\"><elem><img src=\"./res/pages/e.png\"/></elem></page>"),
                       {{"res/pages/s.txt", "words"},
                        {"res/downloads/page_0000.pdf", "%PDF"},
                        {"res/pages/e.png", picture},
                        {"res/pages/p.png", picture}});
  const TPackResult result = PackBook(source, Request, Listener);

  // The page's own names made safe; its download first where the player
  // unpacks it; resources of fixed names whether or not the book names them.
  const std::vector<std::string> pageNames(std::find(source.Asked.begin(), source.Asked.end(), "res/pages/s.txt"),
                                           source.Asked.end() - 6);
  // The part compared starts at the page's first request and ends before the last six.
  // "res\pages\s.txt" is asked for with forward slashes and "./res/pages/e.png" without its "./".
  // The download's own path is not used at all: it becomes page_0000.pdf, counted from zero.
  EXPECT_EQ(pageNames, (std::vector<std::string>{"res/pages/s.txt", "res/downloads/page_0000.pdf", "res/pages/e.png",
                                                 "res/pages/p.png"}));
  for (const std::string& name : source.Asked) EXPECT_EQ(name.find(".."), std::string::npos) << name;
  // The source has none of these six, and still the listener hears of no problem below, so their
  // absence is not reported.
  EXPECT_EQ(std::vector<std::string>(source.Asked.end() - 6, source.Asked.end()),
            (std::vector<std::string>{"framework.swf", "res/other/mag.swf", "res/other/toolbar.swf",
                                      "res/other/input.png", "res/other/videoskin.swf", "res/other/thumb.swf"}));

  // Stops the test if nothing was heard, since the first entry is read next.
  ASSERT_EQ(Listener.Heard.size(), 1u);
  EXPECT_TRUE(Listener.Heard[0].empty());
  EXPECT_EQ(result.Pages, 1);
  EXPECT_EQ(result.Problems, 0u);
  EXPECT_EQ(result.Bytes, fs::file_size(Request.Out));
  struct stat st {};
  ASSERT_EQ(::stat(Request.Out.c_str(), &st), 0);
  // The finished book has the player's permissions, so it can be run just as the player could.
  EXPECT_EQ(st.st_mode & 0777, 0751u);

  TProjectOpener opener;
  opener.Open(Request.Out);
  const TMPage& page = *opener.Book()->Chapters->Items(0)->Pages->Items(0);
  // Follows a position and size stored on the page back into the finished file. An offset that was
  // off by a byte would give other bytes than those the source supplied.
  auto blob = [&](uint32_t pos, uint32_t size) { return opener.File().Read(opener.SizeBlob(pos, size, "b"), "b"); };
  EXPECT_EQ(blob(page.pos_search_, page.size_search_), "words");
  EXPECT_EQ(blob(page.pos_download_, page.size_download_), "%PDF");
  EXPECT_EQ(blob(page.pos_mobilefile2, page.size_mobilefile2), picture);
}

TEST_F(PackBookTest, TheListenerHearsTheProblemsOnceBeforeAStrictPackRefuses) {
  Put(Request.Out, "an older book");
  // Each of the two pages names a file that the source lacks. The problems below give the
  // attribute and the page, counted from 1.
  TMemorySource source(Temp, Project, Book("<page mobilefile2=\"res/pages/p.png\"/><page searchtxt=\"t.txt\"/>"), {});
  Request.Strict = true;
  // The refusal comes as an exception, yet the listener must have heard the single problems by
  // then, since the message gives only their number.
  EXPECT_EQ(MessageOf([&] { PackBook(source, Request, Listener); }), "2 warnings with --strict: no book written");
  ASSERT_EQ(Listener.Heard.size(), 1u);
  EXPECT_EQ(Listener.Heard[0],
            (std::vector<TBookProblem>{
                {"mobilefile2", 1, "res/pages/p.png", "missing from the source folder, so the book goes without it"},
                {"searchtxt", 2, "t.txt", "missing from the source folder, so the book goes without it"}}));
  // The older book stays, and nothing of the new one is left beside it.
  EXPECT_EQ(ReadFile(Request.Out), "an older book");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Temp.Path())) left.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  // The source was given no files, hence no blobs folder is among them.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"book.bin", "player"}));

  // Without --strict the same problems are heard and the book is written.
  Request.Strict = false;
  // The same source can be packed again because it parses its documents anew from the kept text,
  // so nothing the first run edited carries over.
  const TPackResult result = PackBook(source, Request, Listener);
  ASSERT_EQ(Listener.Heard.size(), 2u);
  EXPECT_EQ(Listener.Heard[1], Listener.Heard[0]);
  EXPECT_EQ(result.Problems, 2u);
  EXPECT_EQ(result.Pages, 2);
  EXPECT_NE(ReadFile(Request.Out), "an older book");
}

// Warnings heard before the packing (a document's) count for --strict with
// the packer's own.
TEST_F(PackBookTest, AStrictPackCountsTheWarningsHeardBeforeIt) {
  const std::string picture = FlatPicture(40, 30, ".png", {10, 20, 30});
  TMemorySource source(Temp, Project, Book("<page mobilefile2=\"res/pages/p.png\"/>"), {{"res/pages/p.png", picture}});
  Request.Strict = true;
  // The packer finds nothing wrong itself here, so the 2 in the message are these alone.
  Request.EarlierWarnings = 2;
  EXPECT_EQ(MessageOf([&] { PackBook(source, Request, Listener); }), "2 warnings with --strict: no book written");
  ASSERT_EQ(Listener.Heard.size(), 1u);
  // The earlier warnings count towards the refusal but are not repeated to the listener, which
  // gets an empty list.
  EXPECT_TRUE(Listener.Heard[0].empty());
  EXPECT_FALSE(FileExists(Request.Out));
  Request.EarlierWarnings = 0;
  // Strict is still on. With no warnings from either side the same request is now written.
  EXPECT_EQ(PackBook(source, Request, Listener).Problems, 0u);
  EXPECT_TRUE(FileExists(Request.Out));
}

TEST_F(PackBookTest, APlayerThatIsNoFileIsRefusedBeforeTheSourceIsRead) {
  // Neither text can be parsed, so if the packer read the documents before it looked at the
  // player, the ASSERT in ReadDocuments would fail the test.
  TMemorySource source(Temp, "not xml", "not xml", {});
  // A folder exists as a path but is not a file, so a check for mere existence would not be
  // enough.
  Request.Player = Temp.Path();
  EXPECT_EQ(MessageOf([&] { PackBook(source, Request, Listener); }),
            "Player \"" + Temp.Path() + "\" is not a file");
  EXPECT_TRUE(Listener.Heard.empty());
  EXPECT_FALSE(FileExists(Request.Out));
}

} // namespace
