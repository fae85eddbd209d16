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

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

using namespace ldk;
using namespace ldk::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Unpacks small books built on the spot and compares what comes out with the values they were
// built from. Unpack runs a whole unpacking in a root folder of its own and returns a TRun: files
// as bytes, log messages, the listener's calls as text lines in order of arrival, and the parsed
// description. For the shared chapter book, Described turns its published element values into the
// JSON to expect. Tests of a special case build their own container, where AddBlob gives the
// position and size that the XML then names. Pictures are measured with vips, which the fixture
// starts before the test body.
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

// Holds copies, so a run can be compared with another after its session has ended. Description is
// parsed from one of the entries in Files.
struct TRun {
  std::map<std::string, std::string> Files; // below files/, the log left out
  std::vector<std::string> Log;             // messages, without their times
  std::vector<std::string> Reports;
  json Description;
};

// root must end in a slash, because "files/" is appended to it directly. Runs that are compared
// need different roots, or the files of one would be listed with the other's.
TRun Unpack(const std::string& book, const std::string& root, int workers = 0) {
  TRun run;
  {
    // The block ends the unpacking and its session before the folder is read. The recorder is
    // declared before the unpacking that holds its address, so it outlives it.
    const std::unique_ptr<TWorkSession> session = TWorkSession::StartIn(root);
    TRecorder recorder;
    TUnpacking unpacking(session->Folder(), &recorder);
    unpacking.SetPageWorkers(workers);
    unpacking.Open(book);
    unpacking.Split();
    run.Reports = recorder.Lines;
  }
  const std::string files = root + "files/";
  for (const auto& entry : fs::recursive_directory_iterator(files)) {
    if (!entry.is_regular_file()) continue;
    // Relative names with forward slashes on any platform, so they can be looked up by the names
    // the description gives.
    const std::string name = entry.path().lexically_relative(files).generic_string();
    if (name == "Log/log1.txt") {
      // The time at the start of a line differs from run to run and would spoil comparing logs.
      // substr throws on a line shorter than 23 characters, so a malformed line fails the test.
      for (const std::string& line : ReadLines(entry.path())) run.Log.push_back(line.substr(23));
    } else {
      run.Files[name] = ReadFile(entry.path());
    }
  }
  // at() throws when no description was written, so a test stops here rather than comparing an
  // empty one.
  run.Description = json::parse(run.Files.at(BookDescriptionFile));
  return run;
}

struct TPicture {
  int Width = 0, Height = 0;
  double Red = 0, Green = 0, Blue = 0;
};

// Reduces a picture to its size and the mean of its first three bands, enough to tell which page's
// flat colour it shows. vips throws on a file it cannot read or one with fewer than three bands.
TPicture Look(const std::string& path) {
  vips::VImage image = vips::VImage::new_from_file(path.c_str());
  TPicture p{image.width(), image.height(), 0, 0, 0};
  p.Red = image.extract_band(0).avg();
  p.Green = image.extract_band(1).avg();
  p.Blue = image.extract_band(2).avg();
  return p;
}

// The description of an element of the test book, from the values it
// publishes.
json Described(const TChapterBookElement& e) {
  // The later assignment wins: an email replaces a URL, and a URL replaces a page. An element with
  // none of them keeps null, as page 0 stands for no link.
  json link = nullptr;
  if (e.LinkPage != 0) link = {{"page", e.LinkPage}};
  if (!e.Url.empty()) link = {{"url", e.Url}};
  if (!e.Email.empty()) link = {{"email", e.Email}};
  // The order of keys does not matter, since json compares objects by key. The set of keys does:
  // an extra key with null makes two objects unequal, so the keys below are added only for the
  // kinds that have them.
  json d = {{"kind", e.Kind},         {"left", e.Left},     {"top", e.Top},       {"width", e.Width},
            {"height", e.Height},     {"rotation", e.Rotation}, {"scaleX", e.ScaleX}, {"scaleY", e.ScaleY},
            {"link", link}};
  // Turns an empty name into null, because the description says null, not "", where there is no
  // file.
  auto name = [](const std::string& file) { return file.empty() ? json(nullptr) : json(file); };
  if (e.Kind == "image" || e.Kind == "gif" || e.Kind == "video" || e.Kind == "sound")
    d["file"] = name(ChapterBookElementFile(e));
  if (e.Kind == "video") d["preview"] = name(ChapterBookPreviewFile(e));
  if (e.Kind == "video" || e.Kind == "sound") d["loop"] = e.Loop;
  if (e.Kind == "text") {
    d["content"] = e.Content;
    d["font"] = e.Font;
    d["size"] = e.Size;
    d["color"] = HexColour(e.Color);
    d["align"] = e.Align;
    d["bold"] = e.Bold;
    d["italic"] = e.Italic;
    d["underline"] = e.Underline;
  }
  if (e.Kind == "area") {
    d["color"] = HexColour(e.Color);
    d["alpha"] = e.Alpha;
  }
  return d;
}

// Builds the list in the order the test book publishes its elements, and comparing arrays makes
// that order count. An element with an empty Kind is one the description must not contain.
json DescribedElements(int page) {
  json elements = json::array();
  for (const TChapterBookElement& e : ChapterBookElements())
    if (e.Page == page && !e.Kind.empty()) elements.push_back(Described(e));
  return elements;
}

// Keeps the order of the log, so tests can check which page and element was reported first.
std::vector<std::string> PageViewLines(const TRun& run) {
  std::vector<std::string> lines;
  for (const std::string& line : run.Log)
    if (line.starts_with("Page view: ")) lines.push_back(line);
  return lines;
}

class PageViewPagesTest : public ::testing::Test {
protected:
  // gtest makes a new fixture for each test, so no test sees another's books or work folders.
  TTempFolder Temp;
  // VIPS_INIT gives 0 on success. A failed ASSERT in SetUp keeps the test body from running, where
  // the picture calls would need vips.
  void SetUp() override { ASSERT_EQ(VIPS_INIT("leafdeck-test"), 0); }
};

TEST_F(PageViewPagesTest, EveryChaptersPagesAreNumberedThroughTheBook) {
  const TRun run = Unpack(WriteChapterBook(Temp / "book.bin"), Temp / "work/");
  const json& d = run.Description;
  EXPECT_EQ(d["title"], ChapterBookTitle);
  // The second chapter starts at 1 + 4 = 5, and 4 + 3 pages make the seven that the pages array
  // must hold.
  EXPECT_EQ(d["chapters"], json::parse(R"([{"firstPage": 1, "pageCount": 4}, {"firstPage": 5, "pageCount": 3}])"));
  ASSERT_EQ(d["pages"].size(), ChapterBookPages().size());
  // Bookmarks and links count through the book; one beyond it is left out.
  EXPECT_EQ(d["bookmarks"], json::parse(R"([{"title": "Spring", "page": 1, "color": "#333333"},
                                            {"title": "Autumn", "page": 5, "color": "#333333"},
                                            {"title": "Chestnuts", "page": 6, "color": "#333333"}])"));
  // Index 1 is page 2 of the first chapter; its link leads to page 6, beyond that chapter's four
  // pages.
  EXPECT_EQ(d["pages"][1]["links"][0]["page"], 6);

  const json& first = d["pages"][0];
  // A page of the first chapter keeps the picture unpacked under res/, while the later ones below
  // have theirs under pageview/.
  EXPECT_EQ(first["small"], "res/mobile/page0001_i1.jpg");
  json later = json::parse(R"([
    {"picture": null, "small": "pageview/pages/page0005.jpg", "thumbnail": null,
     "photoThumbnail": "pageview/thumbs/page0005.jpg", "text": "pageview/texts/page0005.txt", "words": null,
     "label": null, "links": [],
     "stiff": false, "download": null},
    {"picture": null, "small": "pageview/pages/page0006.jpg", "thumbnail": null,
     "photoThumbnail": "pageview/thumbs/page0006.jpg", "text": "pageview/texts/page0006.txt", "words": null,
     "label": null, "links": [],
     "stiff": false, "download": "pageview/downloads/page0006.pdf"},
    {"picture": null, "small": "pageview/pages/page0007.png", "thumbnail": null,
     "photoThumbnail": "pageview/thumbs/page0007.png", "text": "pageview/texts/page0007.txt", "words": null,
     "label": null, "links": [],
     "stiff": true, "download": null}])");
  // Fills in the elements left out of the text above: page 5 goes to index 0, page 7 to index 2.
  for (int n = 5; n <= 7; ++n) later[size_t(n - 5)]["elements"] = DescribedElements(n);
  // Skips the first chapter's four pages and compares the rest as whole objects, so a key too many
  // or too few fails as well.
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
      // Converted to a string because comparing two char pointers would compare addresses, not
      // text.
      const TPicture& like = std::string(key) == "small" ? small1 : thumb1;
      EXPECT_EQ(p.Width, like.Width) << key;
      EXPECT_EQ(p.Height, like.Height) << key;
      // Each page has a colour of its own: page 5 is 255 - 40 = 215 in red and 200 + 30 = 230 in
      // blue. The tolerance of 4 leaves room for JPEG loss, yet page 6 with 207 in red would fail
      // as page 5.
      EXPECT_NEAR(p.Red, 255 - 8 * n, 4) << key;
      EXPECT_NEAR(p.Blue, 200 + 6 * n, 4) << key;
    }
    EXPECT_EQ(run.Files.at(page["text"].get<std::string>()), ChapterBookPages()[size_t(n - 1)].Text);
  }
  // The last four reports: one for each page of the later chapter, in rising order, and "done"
  // after them.
  EXPECT_EQ(std::vector<std::string>(run.Reports.end() - 4, run.Reports.end()),
            (std::vector<std::string>{"page view 1 3", "page view 2 3", "page view 3 3", "done"}));
}

// The book's own files, log and progress are those of the same book
// without its later chapters, byte for byte; only the description differs.
TEST_F(PageViewPagesTest, LaterChaptersChangeNothingOfTheBooksOwnFiles) {
  const TRun both = Unpack(WriteChapterBook(Temp / "both.bin"), Temp / "both/");
  const TRun alone = Unpack(WriteChapterBook(Temp / "alone.bin", {.LaterChapters = false}), Temp / "alone/");
  // Drops whatever lies under pageview/, the description included, which does differ between the
  // two books.
  auto own = [](const TRun& run) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : run.Files)
      if (!name.starts_with("pageview/")) files[name] = bytes;
    return files;
  };
  EXPECT_EQ(own(both), own(alone));
  // Two empty maps would be equal too, so the comparison above counts only with files in it.
  EXPECT_FALSE(own(both).empty());
  // Compares the page view's log lines as well: the one about the element without a file belongs
  // to page 4, which both books have.
  EXPECT_EQ(both.Log, alone.Log);
  std::vector<std::string> reports;
  // The prefix is the recorder's own, written for PageViewProgress; the book's progress lines
  // begin with "progress" and stay.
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
  // Another folder and a set number of workers, so neither may enter into the identity.
  const json again = Unpack(book, Temp / "two/", 1).Description["identity"];
  const json other =
      Unpack(WriteChapterBook(Temp / "alone.bin", {.LaterChapters = false}), Temp / "three/").Description["identity"];
  // An ASSERT, because get<std::string>() below throws on a value that is not a string.
  ASSERT_TRUE(once.is_string());
  // regex_match takes the whole string, so it must be exactly 16 lowercase hex digits.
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
  // Both later pages name pictures, but the position and size of a text go to the first of them
  // alone, so page 2 can show that its text survives the loss of its pictures.
  const std::string pair = " pos_search_=\"" + std::to_string(text.Pos) + "\" size_search_=\"" +
                           std::to_string(text.Size) + "\"";
  // Page 2 points at a blob that is there but is no image, page 3 at a position far past the end
  // of this small container. The first chapter's one page makes the later ones 2 and 3.
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages><page/></Pages></chapter><chapter><Pages>"
      "<page mobilefile1=\"m.jpg\" mobilefile2=\"x.jpg\" pos_mobilefile2=\"" + std::to_string(damaged.Pos) +
      "\" size_mobilefile2=\"" + std::to_string(damaged.Size) + "\"" + pair + "/>"
      "<page mobilefile1=\"m.jpg\" mobilefile2=\"y.jpg\" pos_mobilefile2=\"99999999\" size_mobilefile2=\"8\"/>"
      "</Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  // One worker and several must log the same lines in the same order. The folder name carries the
  // number, so the second round does not find the first one's files.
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
    // An ASSERT, since the two lines are then read by index.
    ASSERT_EQ(pageView.size(), 2u);
    // rfind with position 0 tests the start of the line only; the reason that follows the colon is
    // left open.
    EXPECT_EQ(pageView[0].rfind("Page view: page 2: no pictures: ", 0), 0u) << pageView[0];
    EXPECT_EQ(pageView[1].rfind("Page view: page 3: no pictures: ", 0), 0u) << pageView[1];
    for (const auto& [name, bytes] : run.Files) {
      // A failed page must not leave a half-made picture behind in either folder.
      EXPECT_FALSE(name.starts_with("pageview/pages/") || name.starts_with("pageview/thumbs/")) << name;
    }
  }
}

// Every element of both chapters at the book's values, its file beside the
// description with the container's bytes; the one without a file is null,
// with one log line.
TEST_F(PageViewPagesTest, TheElementsOfEveryChapterAreDescribedWithTheirFiles) {
  const TRun run = Unpack(WriteChapterBook(Temp / "book.bin"), Temp / "work/", 3);
  const json& d = run.Description;
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const json& page = d["pages"][size_t(n - 1)];
    // The elements of page n, in order, for both chapters alike: no page may borrow or lose one
    // through the numbering.
    EXPECT_EQ(page["elements"], DescribedElements(n));
    EXPECT_EQ(page["stiff"], ChapterBookPages()[size_t(n - 1)].Stiff);
  }
  std::set<int> chapters; // of the elements with files
  for (const TChapterBookElement& e : ChapterBookElements()) {
    SCOPED_TRACE(e.Src);
    const std::string name = ChapterBookElementFile(e);
    // An empty name marks an element that has no file, such as a text or an area, so there are no
    // bytes to compare.
    if (!name.empty()) {
      chapters.insert(ChapterBookPages()[size_t(e.Page - 1)].Chapter);
      ASSERT_TRUE(run.Files.contains(name));
      EXPECT_EQ(run.Files.at(name), ChapterBookElementBytes(e));
    }
    if (e.Kind == "video") {
      ASSERT_TRUE(run.Files.contains(ChapterBookPreviewFile(e)));
      EXPECT_EQ(run.Files.at(ChapterBookPreviewFile(e)), ChapterBookPreviewBytes(e));
    }
  }
  // Proves that the loop did compare files from both chapters; without it, a list of elements with
  // no files would pass.
  EXPECT_EQ(chapters, (std::set<int>{1, 2}));
  // The later copies are the page view's own: nothing else lands beside them.
  std::set<std::string> copies;
  for (const auto& [name, bytes] : run.Files)
    if (name.starts_with("pageview/elements/") || name.starts_with("pageview/downloads/")) copies.insert(name);
  // Starts with the page's download, which belongs to a page and is not found by the walk over the
  // elements.
  std::set<std::string> expected = {ChapterBookPageDownloadFile};
  for (const TChapterBookElement& e : ChapterBookElements()) {
    // The first chapter's elements are unpacked among the book's own files, so no copy of them may
    // appear under pageview/.
    if (ChapterBookPages()[size_t(e.Page - 1)].Chapter == 1) continue;
    if (!ChapterBookElementFile(e).empty()) expected.insert(ChapterBookElementFile(e));
    if (!ChapterBookPreviewFile(e).empty()) expected.insert(ChapterBookPreviewFile(e));
  }
  EXPECT_EQ(copies, expected);

  // The missing one: null, and said once.
  EXPECT_EQ(d["pages"][3]["elements"][1]["file"], nullptr);
  EXPECT_EQ(PageViewLines(run),
            (std::vector<std::string>{"Page view: page 4: element 2 has no file, so it is left out"}));

  // The book level: downloads, the background.
  EXPECT_EQ(d["downloads"], true);
  EXPECT_EQ(d["download"], std::string("res/downloads/") + ChapterBookDownload);
  // The path in the description must lead to the bytes, so the file is looked up by the value just
  // checked.
  EXPECT_EQ(run.Files.at(d["download"].get<std::string>()), ChapterBookDownloadBytes);
  EXPECT_EQ(run.Files.at(ChapterBookPageDownloadFile), ChapterBookPageDownloadBytes);
  EXPECT_EQ(d["background"], json({{"color", HexColour(ChapterBookBackgroundColor)},
                                   {"color2", HexColour(ChapterBookBackgroundColor2)},
                                   {"picture", ChapterBookBackgroundPicture},
                                   {"repeat", true}}));
  EXPECT_EQ(run.Files.at(ChapterBookBackgroundPicture), ChapterBookBackgroundBytes());
  EXPECT_EQ(d["rightToLeft"], false);
}

// The book's own files are what a browser plays and shows: the hand-made
// GIF decodes, the sound is PCM WAVE.
TEST_F(PageViewPagesTest, TheTestBooksGifAndSoundAreRealFiles) {
  for (const TChapterBookElement& e : ChapterBookElements()) {
    SCOPED_TRACE(e.Src);
    const std::string bytes = ChapterBookElementBytes(e);
    if (e.Kind == "gif") {
      // vips finds the format from the bytes themselves, so damaged GIF data throws here.
      vips::VImage gif = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
      EXPECT_EQ(gif.width(), 2);
      EXPECT_EQ(gif.height(), 2);
      // Two pixels of each colour: white and the element's own.
      EXPECT_NEAR(gif.extract_band(1).avg(), (160 + 255) / 2.0, 1);
    }
    if (e.Kind == "sound") {
      // Guards the reads below, as substr throws when its start lies past the end of the string.
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(bytes.substr(0, 4), "RIFF");
      // Spans two fields of the header: the form type WAVE at 8 and the name of the first chunk,
      // "fmt " with its space, at 12.
      EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
      // The format chunk has 8 bytes of head and 16 of PCM fields, so the next chunk begins at 12
      // + 8 + 16 = 36. With its own head of 8 the header ends at 44, and 8000 bytes of sound
      // follow.
      EXPECT_EQ(bytes.substr(36, 4), "data");
      EXPECT_EQ(bytes.size(), 44u + 8000u);
    }
  }
}

TEST_F(PageViewPagesTest, TheRightToLeftBookSaysSo) {
  const TRun run = Unpack(WriteChapterBook(Temp / "book.bin", {.RightToLeft = true}), Temp / "work/");
  EXPECT_EQ(run.Description["rightToLeft"], true);
  // Reading direction is a flag beside the pages; it must not cost or add one.
  EXPECT_EQ(run.Description["pages"].size(), ChapterBookPages().size());
}

// A later element's copy is named by its page and place; the book's name
// gives at most a short extension of letters and digits, never a path.
TEST_F(PageViewPagesTest, ALaterElementsNameGivesItsCopyNoMoreThanAnExtension) {
  struct TCase {
    std::string Src;
    std::string File;
  };
  // The extension is lowercased and kept up to eight characters: ".abcdefgh" stays and
  // ".abcdefghi" is dropped whole, not shortened. A character other than a letter or digit drops
  // it too, and in "a/b.c/d" the dot belongs to a folder. The number in the name is the element's
  // place, counted from 1.
  const std::vector<TCase> cases = {
      {"res/pages/apple.PNG", "pageview/elements/page0002-1.png"},
      {"../../outside/evil.gif", "pageview/elements/page0002-2.gif"},
      {"C:\\art\\..\\clip.Mp4", "pageview/elements/page0002-3.mp4"},
      {"/etc/passwd", "pageview/elements/page0002-4"},
      {"x.sh;rm -rf", "pageview/elements/page0002-5"},
      {"a.abcdefghi", "pageview/elements/page0002-6"},
      {"a.abcdefgh", "pageview/elements/page0002-7.abcdefgh"},
      {"..", "pageview/elements/page0002-8"},
      {"a/b.c/d", "pageview/elements/page0002-9"},
  };
  TContainerBuilder b;
  std::string elements;
  // Each element carries a blob with its own index in it, so a copy written under another
  // element's name would show in its bytes.
  for (size_t i = 0; i < cases.size(); ++i)
    elements += "<img src=\"" + cases[i].Src + "\"" +
                PairAttributes("pos_", "size_", b.AddBlob("file " + std::to_string(i))) + "/>";
  // The elements stand on the first page of the second chapter, because those of the first chapter
  // keep the book's names. The empty page before it makes it page 2.
  const std::string book = XmlDocument("<book><Chapters><chapter><Pages><page/></Pages></chapter><chapter><Pages>"
                                       "<page><elem>" + elements +
                                       "</elem></page></Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  const TRun run = Unpack(Temp / "book.bin", Temp / "work/");
  const json& described = run.Description["pages"][1]["elements"];
  ASSERT_EQ(described.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Src);
    EXPECT_EQ(described[i]["file"], cases[i].File);
    ASSERT_TRUE(run.Files.contains(cases[i].File));
    EXPECT_EQ(run.Files.at(cases[i].File), "file " + std::to_string(i));
  }
  // Nothing beside the work folder, where "../../outside" would have led.
  std::set<std::string> beside;
  // Lists the names directly in the temporary folder; a copy that climbed out of the work folder
  // to this level would add one.
  for (const auto& entry : fs::directory_iterator(std::string(Temp / ""))) beside.insert(entry.path().filename());
  EXPECT_EQ(beside, (std::set<std::string>{"book.bin", "work"}));
  EXPECT_TRUE(PageViewLines(run).empty());
}

// A later element, preview or download that cannot be copied (its blob beyond
// the container) or that the container does not carry is null in the
// description, with one log line each, in the page's turn, whatever the
// number of workers.
TEST_F(PageViewPagesTest, ALaterFileThatCannotBeCopiedIsNullWithOneLogLine) {
  TContainerBuilder b;
  // Shared by the sound and the video, so each has a neighbour that fails while its own copy must
  // succeed.
  const TBlobPair good = b.AddBlob("a sound");
  const std::string beyond = " pos_=\"99999999\" size_=\"8\"";
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages><page/></Pages></chapter><chapter><Pages>"
      "<page download=\"p.pdf\" pos_download_=\"99999999\" size_download_=\"8\"><elem>"
      "<img src=\"a.png\"" + beyond + "/>"
      "<snd src=\"b.wav\"" + PairAttributes("pos_", "size_", good) + "/>"
      "<img src=\"c.png\"/>"
      "<vid src=\"d.mp4\" preview=\"d.jpg\" pos_pre_=\"99999999\" size_pre_=\"8\"" +
      PairAttributes("pos_", "size_", good) + "/>"
      "</elem></page>"
      "<page><elem><area/><gif src=\"e.gif\"" + beyond + "/></elem></page>"
      "</Pages></chapter></Chapters></book>");
  // Unlike the other hand-built books here, the project has its download button set to true, as
  // page 2 names a download.
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project><navbtn><download>true</download></navbtn></project>"));
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    const TRun run = Unpack(Temp / "book.bin", Temp / ("work" + std::to_string(workers) + "/"), workers);
    const json& second = run.Description["pages"][1];
    EXPECT_EQ(second["download"], nullptr);
    EXPECT_EQ(second["elements"][0]["file"], nullptr);
    // The number is the element's place on the page, not a count of copies: the failures of
    // elements 1 and 3 leave gaps, and the copies are named 2 and 4.
    EXPECT_EQ(second["elements"][1]["file"], "pageview/elements/page0002-2.wav");
    EXPECT_EQ(second["elements"][2]["file"], nullptr);
    EXPECT_EQ(second["elements"][3]["file"], "pageview/elements/page0002-4.mp4");
    // A video can lose its preview and still keep its file, as the two are copied separately.
    EXPECT_EQ(second["elements"][3]["preview"], nullptr);
    EXPECT_EQ(run.Description["pages"][2]["elements"][1]["file"], nullptr);
    EXPECT_EQ(run.Files.at("pageview/elements/page0002-2.wav"), "a sound");
    const std::vector<std::string> lines = PageViewLines(run);
    // Within a page the lines follow the elements, with the download last although its attribute
    // comes first. An element that names no position gets the "has no file" wording, one whose
    // copy failed gets a reason. The area on page 3 counts as element 1, so the GIF is 2.
    const std::vector<std::string> starts = {
        "Page view: page 2: no element 1: ",
        "Page view: page 2: element 3 has no file, so it is left out",
        "Page view: page 2: no preview of element 4: ",
        "Page view: page 2: no download: ",
        "Page view: page 3: no element 2: ",
    };
    ASSERT_EQ(lines.size(), starts.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
  }
}

// An element's link: its linktype, compared without case, picks the target;
// one the page view cannot follow is none.
TEST_F(PageViewPagesTest, AnElementsLinkIsOneThePageViewCanFollow) {
  struct TCase {
    std::string Attributes;
    json Link;
  };
  // Page links must lie within the book's two pages, so 3 and 0 give null. Spaces around a
  // linktype or URL are trimmed, and the scheme may be in capitals, but the URL keeps its letters
  // as written. An address without a linktype, or with one of another kind, gives no link.
  const std::vector<TCase> cases = {
      {"linktype=\"page\" page=\"2\"", {{"page", 2}}},
      {"linktype=\"PAGE\" page=\"3\"", nullptr},
      {"linktype=\"page\" page=\"0\"", nullptr},
      {"linktype=\" Url \" url=\" HTTPS://example.org/x \"", {{"url", "HTTPS://example.org/x"}}},
      {"linktype=\"url\" url=\"http://example.org\"", {{"url", "http://example.org"}}},
      {"linktype=\"url\" url=\"javascript:alert(1)\"", nullptr},
      {"linktype=\"url\" url=\"file:///etc/passwd\"", nullptr},
      {"linktype=\"email\" email=\"a@example.org\"", {{"email", "a@example.org"}}},
      {"linktype=\"email\" email=\"  \"", nullptr},
      {"linktype=\"none\" url=\"https://example.org\"", nullptr},
      {"url=\"https://example.org\"", nullptr},
  };
  std::string elements;
  // One area for each case, so element i of the description answers case i.
  for (const TCase& c : cases) elements += "<area " + c.Attributes + "/>";
  TContainerBuilder b;
  // The second, empty page is there to be a valid target for the link to page 2.
  const std::string book = XmlDocument("<book><Chapters><chapter><Pages><page><elem>" + elements +
                                       "</elem></page><page/></Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  const json described = Unpack(Temp / "book.bin", Temp / "work/").Description["pages"][0]["elements"];
  ASSERT_EQ(described.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(described[i]["link"], cases[i].Link) << cases[i].Attributes;
}

// An element without a file of its own that names a file another element
// carries shows that one, wherever it was unpacked or copied; only one that
// names nothing the book carries is left out.
TEST_F(PageViewPagesTest, AnElementWithoutItsOwnFileSharesTheOneItNames) {
  TContainerBuilder b;
  const TBlobPair rose = b.AddBlob("rose");
  const TBlobPair leaf = b.AddBlob("leaf");
  // Page 1 carries the rose and page 3 the leaf, while the other elements only name them. Page 2
  // writes the rose with backslashes and names the leaf a chapter before the page that carries it.
  // The lost GIF on page 3 has a position beyond the container, and nothing carries none.png.
  const std::string book = XmlDocument(
      "<book><Chapters><chapter><Pages>"
      "<page><elem><img src=\"res/pages/rose.png\"" + PairAttributes("pos_", "size_", rose) + "/></elem></page>"
      "<page><elem><area/><img src=\"res\\pages\\rose.png\"/><img src=\"res/pages/leaf.png\"/></elem></page>"
      "</Pages></chapter><chapter><Pages>"
      "<page><elem><img src=\"res/pages/rose.png\"/><gif src=\"res/pages/leaf.png\"" +
      PairAttributes("pos_", "size_", leaf) + "/>"
      "<img src=\"res/pages/lost.gif\" pos_=\"99999999\" size_=\"8\"/></elem></page>"
      "<page><elem><img src=\"res/pages/leaf.png\"/><img src=\"res/pages/lost.gif\"/><img src=\"none.png\"/>"
      "</elem></page>"
      "</Pages></chapter></Chapters></book>");
  b.WriteTo(Temp / "book.bin", book, XmlDocument("<project/>"));
  const TRun run = Unpack(Temp / "book.bin", Temp / "work/");
  // Leaves out elements without a "file" key, so the area on page 2 gives no entry and the three
  // elements there yield two names. One whose file is null has the key and stays in the list.
  auto files = [&](int page) {
    std::vector<json> names;
    for (const json& element : run.Description["pages"][size_t(page - 1)]["elements"])
      if (element.contains("file")) names.push_back(element["file"]);
    return names;
  };
  EXPECT_EQ(files(1), (std::vector<json>{"res/pages/rose.png"}));
  // The first chapter's files are the book's, whichever page carries them.
  EXPECT_EQ(files(2), (std::vector<json>{"res/pages/rose.png", "pageview/elements/page0003-2.png"}));
  // The rose is shared, not copied again under pageview/, and the GIF takes its number from its
  // place after it.
  EXPECT_EQ(files(3), (std::vector<json>{"res/pages/rose.png", "pageview/elements/page0003-2.png", nullptr}));
  // One whose copy failed is null wherever it is named.
  EXPECT_EQ(files(4), (std::vector<json>{"pageview/elements/page0003-2.png", nullptr, nullptr}));
  EXPECT_EQ(run.Files.at("pageview/elements/page0003-2.png"), "leaf");
  const std::vector<std::string> lines = PageViewLines(run);
  // Four names end in null or failure across the pages above only through two causes that are
  // logged: the copy that failed on page 3, and none.png. The second mention of the lost GIF, on
  // page 4, adds no line of its own.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("Page view: page 3: no element 3: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Page view: page 4: element 3 has no file, so it is left out");
}

} // namespace
