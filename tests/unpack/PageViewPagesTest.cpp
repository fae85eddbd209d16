// The page view's pages after the first chapter: numbered through the book
// in its description, with pictures and texts of their own under
// files/pageview/, and nothing of the book's own files, log lines or
// progress changed by them.
#include "unpack/BookDescription.h"

#include "support/ChapterBook.h"
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "unpack/Unpacking.h"
#include "workfolder/WorkSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <filesystem>
#include <map>
#include <regex>

using namespace ldk;
using namespace ldk::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class TRecorder : public IUnpackListener {
public:
  std::vector<std::string> Lines;
  void Caption(const std::string& text) override { Lines.push_back("caption " + text); }
  void Progress(int32_t done, int32_t total) override {
    Lines.push_back("progress " + std::to_string(done) + " " + std::to_string(total));
  }
  void Done() override { Lines.push_back("done"); }
  void Notice(const std::string& text) override { Lines.push_back("notice " + text); }
  void PageViewProgress(int32_t done, int32_t total) override {
    Lines.push_back("page view " + std::to_string(done) + " " + std::to_string(total));
  }
};

struct TRun {
  std::map<std::string, std::string> Files; // below files/, the log left out
  std::vector<std::string> Log;             // messages, without their times
  std::vector<std::string> Reports;
  json Description;
};

TRun Unpack(const std::string& book, const std::string& root, int workers = 0) {
  TRun run;
  {
    const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(root);
    TRecorder recorder;
    TUnpacking unpacking(&recorder);
    unpacking.SetPageWorkers(workers);
    unpacking.Open(book);
    unpacking.Split();
    run.Reports = recorder.Lines;
  }
  const std::string files = root + "files/";
  for (const auto& entry : fs::recursive_directory_iterator(files)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().lexically_relative(files).generic_string();
    if (name == "Log/log1.txt") {
      for (const std::string& line : ReadLines(entry.path())) run.Log.push_back(line.substr(23));
    } else {
      run.Files[name] = ReadFile(entry.path());
    }
  }
  run.Description = json::parse(run.Files.at(BookDescriptionFile));
  return run;
}

struct TPicture {
  int Width = 0, Height = 0;
  double Red = 0, Green = 0, Blue = 0;
};

TPicture Look(const std::string& path) {
  vips::VImage image = vips::VImage::new_from_file(path.c_str());
  TPicture p{image.width(), image.height(), 0, 0, 0};
  p.Red = image.extract_band(0).avg();
  p.Green = image.extract_band(1).avg();
  p.Blue = image.extract_band(2).avg();
  return p;
}

class PageViewPagesTest : public ::testing::Test {
protected:
  TTempFolder Temp;
  void SetUp() override { ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0); }
};

TEST_F(PageViewPagesTest, EveryChaptersPagesAreNumberedThroughTheBook) {
  const TRun run = Unpack(WriteChapterBook(Temp / "book.bin"), Temp / "work/");
  const json& d = run.Description;
  EXPECT_EQ(d["title"], ChapterBookTitle);
  EXPECT_EQ(d["chapters"], json::parse(R"([{"firstPage": 1, "pageCount": 4}, {"firstPage": 5, "pageCount": 3}])"));
  ASSERT_EQ(d["pages"].size(), ChapterBookPages().size());
  // Bookmarks and links count through the book; one beyond it is left out.
  EXPECT_EQ(d["bookmarks"], json::parse(R"([{"title": "Spring", "page": 1, "color": "#333333"},
                                            {"title": "Autumn", "page": 5, "color": "#333333"},
                                            {"title": "Chestnuts", "page": 6, "color": "#333333"}])"));
  EXPECT_EQ(d["pages"][1]["links"][0]["page"], 6);

  const json& first = d["pages"][0];
  EXPECT_EQ(first["small"], "res/mobile/page0001_i1.jpg");
  const json later = json::parse(R"([
    {"picture": null, "small": "pageview/pages/page0005.jpg", "thumbnail": null,
     "photoThumbnail": "pageview/thumbs/page0005.jpg", "text": "pageview/texts/page0005.txt", "links": []},
    {"picture": null, "small": "pageview/pages/page0006.jpg", "thumbnail": null,
     "photoThumbnail": "pageview/thumbs/page0006.jpg", "text": "pageview/texts/page0006.txt", "links": []},
    {"picture": null, "small": "pageview/pages/page0007.png", "thumbnail": null,
     "photoThumbnail": "pageview/thumbs/page0007.png", "text": "pageview/texts/page0007.txt", "links": []}])");
  EXPECT_EQ(json(std::vector<json>(d["pages"].begin() + 4, d["pages"].end())), later);

  // Every later page's pictures show that page, at the sizes of the first
  // chapter's pictures of a page of the same size; its text is the book's.
  const TPicture small1 = Look(Temp / "work/files/res/mobile/page0001_i1.jpg");
  const TPicture thumb1 = Look(Temp / "work/files/res/pages/thumb_0001.jpg");
  for (int n = 5; n <= 7; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const json& page = d["pages"][size_t(n - 1)];
    for (const char* key : {"small", "photoThumbnail"}) {
      const TPicture p = Look(Temp / "work/files/" + page[key].get<std::string>());
      const TPicture& like = std::string(key) == "small" ? small1 : thumb1;
      EXPECT_EQ(p.Width, like.Width) << key;
      EXPECT_EQ(p.Height, like.Height) << key;
      EXPECT_NEAR(p.Red, 255 - 8 * n, 4) << key;
      EXPECT_NEAR(p.Blue, 200 + 6 * n, 4) << key;
    }
    EXPECT_EQ(run.Files.at(page["text"].get<std::string>()), ChapterBookPages()[size_t(n - 1)].Text);
  }
  EXPECT_EQ(std::vector<std::string>(run.Reports.end() - 4, run.Reports.end()),
            (std::vector<std::string>{"page view 1 3", "page view 2 3", "page view 3 3", "done"}));
}

// The book's own files, log and progress are those of the same book
// without its later chapters, byte for byte; only the description differs.
TEST_F(PageViewPagesTest, LaterChaptersChangeNothingOfTheBooksOwnFiles) {
  const TRun both = Unpack(WriteChapterBook(Temp / "both.bin"), Temp / "both/");
  const TRun alone = Unpack(WriteChapterBook(Temp / "alone.bin", {.LaterChapters = false}), Temp / "alone/");
  auto own = [](const TRun& run) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : run.Files)
      if (!name.starts_with("pageview/")) files[name] = bytes;
    return files;
  };
  EXPECT_EQ(own(both), own(alone));
  EXPECT_FALSE(own(both).empty());
  EXPECT_EQ(both.Log, alone.Log);
  std::vector<std::string> reports;
  for (const std::string& line : both.Reports)
    if (!line.starts_with("page view ")) reports.push_back(line);
  EXPECT_EQ(reports, alone.Reports);
  // The book alone writes nothing of the page view's but its description.
  for (const auto& [name, bytes] : alone.Files) {
    if (name.starts_with("pageview/")) {
      EXPECT_EQ(name, BookDescriptionFile);
    }
  }
  EXPECT_EQ(alone.Description["pages"].size(), 4u);
}

TEST_F(PageViewPagesTest, TheIdentityIsTheSameBookOnEveryRunAndDiffersBetweenBooks) {
  const std::string book = WriteChapterBook(Temp / "book.bin");
  const json once = Unpack(book, Temp / "one/").Description["identity"];
  const json again = Unpack(book, Temp / "two/", 1).Description["identity"];
  const json other = Unpack(WriteChapterBook(Temp / "alone.bin", {.LaterChapters = false}), Temp / "three/").Description["identity"];
  ASSERT_TRUE(once.is_string());
  EXPECT_TRUE(std::regex_match(once.get<std::string>(), std::regex("[0-9a-f]{16}"))) << once;
  EXPECT_EQ(once, again);
  EXPECT_NE(once, other);
}

// A later page whose picture cannot be decoded, or whose blob lies beyond
// the container, costs its own page view pictures only, with one log line.
TEST_F(PageViewPagesTest, ALaterPictureThatCannotBeMadeCostsItsPicturesOnly) {
  TContainerBuilder b;
  const TBlobPair text = b.AddBlob("late text");
  const TBlobPair damaged = b.AddBlob("no picture at all");
  const std::string pair = " pos_search_=\"" + std::to_string(text.Pos) + "\" size_search_=\"" +
                           std::to_string(text.Size) + "\"";
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages><page/></Pages></chapter><chapter><Pages>"
      "<page mobilefile1=\"m.jpg\" mobilefile2=\"x.jpg\" pos_mobilefile2=\"" + std::to_string(damaged.Pos) +
      "\" size_mobilefile2=\"" + std::to_string(damaged.Size) + "\"" + pair + "/>"
      "<page mobilefile1=\"m.jpg\" mobilefile2=\"y.jpg\" pos_mobilefile2=\"99999999\" size_mobilefile2=\"8\"/>"
      "</Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    const TRun run = Unpack(Temp / "book.bin", Temp / ("work" + std::to_string(workers) + "/"), workers);
    const json& pages = run.Description["pages"];
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1]["small"], nullptr);
    EXPECT_EQ(pages[1]["photoThumbnail"], nullptr);
    EXPECT_EQ(pages[1]["text"], "pageview/texts/page0002.txt");
    EXPECT_EQ(pages[2]["small"], nullptr);
    EXPECT_EQ(run.Files.at("pageview/texts/page0002.txt"), "late text");
    std::vector<std::string> pageView;
    for (const std::string& line : run.Log)
      if (line.starts_with("Page view: ")) pageView.push_back(line);
    ASSERT_EQ(pageView.size(), 2u);
    EXPECT_EQ(pageView[0].rfind("Page view: page 2: no pictures: ", 0), 0u) << pageView[0];
    EXPECT_EQ(pageView[1].rfind("Page view: page 3: no pictures: ", 0), 0u) << pageView[1];
    for (const auto& [name, bytes] : run.Files) {
      EXPECT_FALSE(name.starts_with("pageview/pages/") || name.starts_with("pageview/thumbs/")) << name;
    }
  }
}

} // namespace
