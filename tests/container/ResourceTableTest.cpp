// The resource table is the one list of a book's resources: a source folder
// with every resource packed by `leafdeck pack`, unpacked and checked, gives
// the same resources in the same order in all three — the order of the
// blobs in the packed container, of the files the unpacking writes, and of
// the problems pack warns of and `info --check` finds again. Resources are
// told apart by the files they land as, written out here by hand.
#include "container/ProSaver.h"
#include "unpack/BookCheck.h"
#include "unpack/Unpacking.h"

#include "support/TestPictures.h"
#include "support/TestSupport.h"
#include "support/ToolRunner.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <algorithm>
#include <climits>
#include <map>
#include <sstream>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ldk;
using namespace ldk::test;
using vips::VImage;

namespace {

std::string Png(int width, int height) { return FlatPicture(width, height, ".png", {30, 90, 160}); }

// Every file of the work folder that a resource lands as (relative to
// files/), and the resource.
const std::map<std::string, std::string> Landings = {
    {"res/other/background.jpg", "background"},
    {"res/navbtn/info.ini", "navbtn"},
    {"res/navbtn/n.png", "navbtn"},
    {"res/navbar/info.ini", "navbar"},
    {"res/navbar/top.png", "navbar"},
    {"res/navbar/bottom.png", "navbar"},
    {"book.swf", "preloader"},
    {"res/other/logo.png", "logo"},
    {"res/other/search.txt", "search index"},
    {"res/other/toc.xml", "toc"},
    {"res/sounds/bg.mp3", "bgsound"},
    {"res/downloads/book.pdf", "download"},
    {"res/languages/langs.zip", "languages"},
    {"res/languages/marker-of-the-pack.xml", "languages"},
    {"res/pages/page_0000.png", "pages"},
    {"res/pages/e.png", "pages"},
    {"res/mobile/page0001_i1.jpg", "pages"},
    {"res/pages/thumb_0001.jpg", "pages"},
    {"res/thumbnails/thumb_0.png", "pages"},
    {"framework.swf", "framework"},
    {"res/other/mag.swf", "mag"},
    {"res/other/toolbar.swf", "toolbar"},
    {"res/other/input.png", "input"},
    {"res/other/videoskin.swf", "videoskin"},
    {"res/other/thumb.swf", "thumb movie"},
};

std::string ResourceOf(const std::string& relative) {
  auto it = Landings.find(relative);
  EXPECT_NE(it, Landings.end()) << "no resource lands as " << relative;
  return it == Landings.end() ? relative : it->second;
}

// names with each run of one name kept once.
std::vector<std::string> Runs(const std::vector<std::string>& names) {
  std::vector<std::string> runs;
  for (const std::string& name : names)
    if (runs.empty() || runs.back() != name) runs.push_back(name);
  return runs;
}

// The quoted file of a problem line: `warning: setting "file": problem`.
std::string QuotedFile(const std::string& line) {
  const size_t open = line.find('"');
  const size_t close = line.find('"', open + 1);
  return open == std::string::npos || close == std::string::npos ? line : line.substr(open + 1, close - open - 1);
}

// The files closed after writing in the watched folders, in order, relative
// to files/.
class TWriteWatch {
public:
  explicit TWriteWatch(const std::string& files) : FHandle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(FHandle, 0);
    for (const std::string& folder : FilesFolderTree()) {
      const int watch = ::inotify_add_watch(FHandle, (files + folder).c_str(), IN_CLOSE_WRITE);
      EXPECT_GE(watch, 0) << folder;
      FFolders[watch] = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    }
  }
  ~TWriteWatch() { ::close(FHandle); }

  std::vector<std::string> Written() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(FHandle, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.push_back(FFolders[event->wd] + event->name);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

private:
  int FHandle;
  std::map<int, std::string> FFolders;
};

TEST(ResourceTable, PackUnpackAndCheckMeetTheResourcesInOneOrder) {
  TTempFolder temp;
  const std::string src = temp / "src/";
  Put(temp / "player", "#!/bin/sh\n");
  ::chmod((temp / "player").c_str(), 0750);
  Put(src + "project.xml",
      "<project><exetitle>Order</exetitle><background><filename>back.jpg</filename></background>"
      "<navbtn><download>true</download></navbtn>"
      "<navbar><topfile>top.png</topfile><bottomfile>bottom.png</bottomfile></navbar>"
      "<preloader><filename>intro.swf</filename></preloader><logo><filename>logo.png</filename></logo>"
      "<toc><filename>toc.xml</filename></toc></project>");
  Put(src + "book.xml",
      "<book pagewidth=\"40\" pageheight=\"30\" searchindex=\"search.txt\" download=\"book.pdf\"><Chapters>"
      "<chapter bgsound=\"sea.mp3\"><Pages><page mobilefile1=\"m.jpg\" photoviewthumb=\"p.jpg\" "
      "mobilefile2=\"res/pages/page_0000.png\"><elem><img src=\"res/pages/e.png\"/></elem></page></Pages>"
      "</chapter></Chapters></book>");
  // Each source file's bytes are its own, so that its blob can be found in
  // the container. The movies are no SWF movies and the page picture has
  // other proportions than the page: problems for pack and the check.
  std::map<std::string, std::string> sources;
  for (const auto& [relative, resource] : Landings) sources[relative] = "<<" + relative + " of " + resource + ">>";
  sources["res/navbtn/info.ini"] = "[info]\nnext=n.png\n";
  sources["res/navbar/info.ini"] = "[info]\n; the bar\n";
  sources["res/pages/page_0000.png"] = Png(40, 40);
  for (const char* derived : {"res/languages/langs.zip", "res/mobile/page0001_i1.jpg", "res/pages/thumb_0001.jpg",
                              "res/thumbnails/thumb_0.png"})
    sources.erase(derived);
  for (const auto& [relative, bytes] : sources) Put(src + "files/" + relative, bytes);

  // Pack: the resources in the order of their blobs.
  const std::string book = temp / "book.bin";
  const TRun pack = RunLeafdeck(temp, {"pack", src, book, "--player", temp / "player"});
  ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
  const std::string container = ReadFile(book);
  std::map<std::string, size_t> firstBlob;
  for (const auto& [relative, bytes] : sources) {
    // The language pack is packed as a zip: its entry's name is in the clear.
    const std::string sought = relative.rfind("res/languages/", 0) == 0 ? "marker-of-the-pack.xml" : bytes;
    const size_t at = container.find(sought);
    ASSERT_NE(at, std::string::npos) << relative << " is not in the container";
    const std::string resource = ResourceOf(relative);
    firstBlob[resource] = std::min(firstBlob.count(resource) ? firstBlob[resource] : SIZE_MAX, at);
  }
  std::vector<std::pair<size_t, std::string>> byOffset;
  for (const auto& [resource, at] : firstBlob) byOffset.emplace_back(at, resource);
  std::sort(byOffset.begin(), byOffset.end());
  std::vector<std::string> packed;
  for (const auto& [at, resource] : byOffset) packed.push_back(resource);
  ASSERT_EQ(packed.size(), 17u) << "every resource of a book has a blob";

  // Unpack: the resources in the order their files are written.
  std::vector<std::string> unpacked;
  {
    std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(temp / "work/");
    TWriteWatch watch(session->Folder().GetFilesRootPath(true));
    TUnpacking unpacking(session->Folder(), nullptr);
    unpacking.SetPageWorkers(1);
    unpacking.Open(book);
    unpacking.Split();
    for (const std::string& written : watch.Written())
      if (written != "Log/log1.txt") unpacked.push_back(ResourceOf(written));
  }
  EXPECT_EQ(Runs(unpacked), packed);

  // The check: the problems in the order of their resources, as pack warned
  // of them.
  std::vector<std::string> warned, checked;
  std::istringstream lines(pack.Err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("warning: ", 0) == 0) warned.push_back(ResourceOf(QuotedFile(line)));
  TProjectOpener opener;
  opener.Open(book);
  for (const TBookProblem& problem : CheckBook(opener)) checked.push_back(ResourceOf(problem.File));
  std::vector<std::string> packedWithProblems;
  for (const std::string& resource : packed)
    if (std::find(checked.begin(), checked.end(), resource) != checked.end()) packedWithProblems.push_back(resource);
  EXPECT_EQ(checked.size(), 7u) << "five engine movies, the start movie and the page picture";
  EXPECT_EQ(checked, packedWithProblems);
  EXPECT_EQ(warned, checked);
}

} // namespace
