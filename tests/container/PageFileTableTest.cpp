// The page file table: which files of a page there are, in which order, and
// how the page step, the packer and the page view name and land each.
#include "container/PageFileTable.h"

#include "book/BookTestSupport.h"
#include "book/MPageElements.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ldk;
using namespace ldk::test;

namespace {

// A page with a file of every kind, an element without files and one that
// names nothing, inside a book of one chapter.
const std::string Book = R"(<book><Chapters><chapter><Pages>
  <page searchtxt="res\pages\s.txt" pos_search_="10" size_search_="5" download="C:\dl\p.PDF"
        pos_download_="20" size_download_="6" mobilefile1="m.png" mobilefile2="res/pages/big.jpg"
        pos_mobilefile2="30" size_mobilefile2="7" photoviewthumb="t.jpg" words="res/pages/w.json"
        pos_words="60" size_words="3">
    <elem>
      <img src="./res/pages/e.png" pos_="40" size_="8"/>
      <txt content="words"/>
      <vid src="res/pages/v.flv" preview="res/pages/v.JPEG" pos_pre_="50" size_pre_="9"/>
      <snd src=""/>
    </elem>
  </page>
</Pages></chapter></Chapters></book>)";

struct TExpected {
  std::string Setting, Name;
  uint32_t Pos;
  std::string What, PackWhat, ViewWhat, ViewLost, Landing, ViewLanding;
};

// The page at index 3 of the first chapter (page number 4 in the packer),
// and number 5 through the book as a later chapter's page.
const std::vector<TExpected> Expected = {
    {"searchtxt", "res\\pages\\s.txt", 10, "page 3 search text", "page 4", "page view text 6", "text",
     "res/pages/s.txt", "pageview/texts/page0006.txt"},
    // Leafdeck's own file, which the page view alone reads: its own name in
    // every chapter.
    {"words", "res/pages/w.json", 60, "page 3 words", "page 4 words", "page view words 6", "words",
     "pageview/words/page0004.json", "pageview/words/page0006.json"},
    {"download", "C:\\dl\\p.PDF", 20, "page 3 download", "page 4 download", "page view download 6", "download",
     "res/downloads/page_0003.PDF", "pageview/downloads/page0006.pdf"},
    {"element 1 src", "./res/pages/e.png", 40, "page 3 element 1", "page 4 element 1", "page view element 6-1",
     "element 1", "res/pages/e.png", "pageview/elements/page0006-1.png"},
    {"element 3 src", "res/pages/v.flv", 0, "page 3 element 3", "page 4 element 3", "page view element 6-3",
     "element 3", "res/pages/v.flv", "pageview/elements/page0006-3.flv"},
    {"element 3 preview", "res/pages/v.JPEG", 50, "page 3 element 3 preview", "page 4 element 3",
     "page view preview 6-3", "preview of element 3", "res/pages/v.JPEG", "pageview/elements/page0006-3-preview.jpeg"},
    {"mobilefile2", "res/pages/big.jpg", 30, "page 3 large picture", "page 4", "page view picture 6", "pictures",
     "res/pages/big.jpg", ""},
};

const TMPage& FirstPage(const TMBook& book) { return *book.Chapters->Items(0)->Pages->Items(0); }

TEST(PageFileTableTest, EveryFileOfAPageInTheOrderOfThePageStepWithItsNames) {
  const auto book = LoadBook(Book);
  const std::vector<TPageFile> files = PageFiles(FirstPage(*book), true);
  ASSERT_EQ(files.size(), Expected.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const TPageFile& file = files[i];
    const TExpected& e = Expected[i];
    SCOPED_TRACE(e.Setting);
    EXPECT_EQ(file.Setting(), e.Setting);
    EXPECT_EQ(file.Name, e.Name);
    EXPECT_EQ(file.Pos, e.Pos);
    EXPECT_EQ(file.What(3), e.What);
    EXPECT_EQ(file.PackWhat(4), e.PackWhat);
    EXPECT_EQ(file.ViewWhat(5), e.ViewWhat);
    EXPECT_EQ(file.ViewLost(), e.ViewLost);
    EXPECT_EQ(file.Landing(3), e.Landing);
    EXPECT_EQ(file.Kind->ViewLanding ? file.Kind->ViewLanding(file, 5) : "", e.ViewLanding);
  }
}

TEST(PageFileTableTest, TheDownloadOnlyWhereTheBookOffersThemAndThePageViewsOrder) {
  const auto book = LoadBook(Book);
  const TMPage& page = FirstPage(*book);
  auto settings = [](const std::vector<TPageFile>& files) {
    std::vector<std::string> out;
    for (const TPageFile& file : files) out.push_back(file.Setting());
    return out;
  };
  using TNames = std::vector<std::string>;
  EXPECT_EQ(settings(PageFiles(page, false)),
            (TNames{"searchtxt", "words", "element 1 src", "element 3 src", "element 3 preview", "mobilefile2"}));
  EXPECT_EQ(settings(PageOwnFiles(page, true, true)), (TNames{"searchtxt", "words", "download"}));
  EXPECT_EQ(settings(PageOwnFiles(page, true, false)), (TNames{"mobilefile2"}));
  // The page view makes the download after the elements' files.
  EXPECT_EQ(settings(PageViewOwnFiles(page, true, true)), (TNames{"searchtxt", "words", "mobilefile2"}));
  EXPECT_EQ(settings(PageViewOwnFiles(page, true, false)), (TNames{"download"}));
  EXPECT_EQ(settings(PageViewOwnFiles(page, false, false)), TNames{});
  // Only the elements with files of their own hold rows; the sound that
  // names nothing holds them but has no file.
  EXPECT_EQ(settings(ElementFiles(*page.elem->Items(1), 1)), TNames{});
  EXPECT_EQ(settings(ElementFiles(*page.elem->Items(3), 3)), TNames{});
  EXPECT_TRUE(HoldsPageFile(PageFileRow(TPageFileRole::ElementFile), *page.elem->Items(3)));
  EXPECT_FALSE(HoldsPageFile(PageFileRow(TPageFileRole::Preview), *page.elem->Items(0)));

  const std::vector<TPageFile> files = PageFiles(page, true);
  ASSERT_TRUE(CarriedFile(files, TPageFileRole::Preview, 2));
  EXPECT_EQ(CarriedFile(files, TPageFileRole::Preview, 2)->Name, "res/pages/v.JPEG");
  // The video's own file names one, but the container carries none.
  EXPECT_FALSE(CarriedFile(files, TPageFileRole::ElementFile, 2));
  EXPECT_FALSE(CarriedFile(files, TPageFileRole::Preview));
}

TEST(PageFileTableTest, TheDerivedPicturesLandByTheNamesTheyAreGiven) {
  const auto book = LoadBook(Book);
  const TMPage& page = FirstPage(*book);
  struct TCase {
    TPageFileRole Role;
    std::string Landing, ViewLanding;
  };
  const TCase cases[] = {
      {TPageFileRole::SmallPicture, "res/mobile/page0004_i1.png", "pageview/pages/page0006.png"},
      // The page view's thumbnail takes its form from the small picture's name.
      {TPageFileRole::PhotoThumb, "res/pages/thumb_0004.jpg", "pageview/thumbs/page0006.png"},
      {TPageFileRole::PageThumb, "res/thumbnails/thumb_3.png", ""},
  };
  for (const TCase& c : cases) {
    const TPageFile file = PageFileOf(page, c.Role);
    SCOPED_TRACE(file.Kind->Key);
    EXPECT_EQ(file.Pos, 0u);
    EXPECT_EQ(file.Landing(3), c.Landing);
    EXPECT_EQ(file.Kind->ViewLanding ? file.Kind->ViewLanding(file, 5) : "", c.ViewLanding);
  }
}

TEST(PageFileTableTest, ANameThatWouldLeaveTheWorkFolderIsRefusedWithItsSetting) {
  const auto book = LoadBook(R"(<book><Chapters><chapter><Pages><page searchtxt="../up.txt">
    <elem><img src="/etc/passwd"/></elem></page></Pages></chapter></Chapters></book>)");
  const std::vector<TPageFile> files = PageFiles(FirstPage(*book), true);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(MessageOf([&] { files[0].Landing(7); }),
            "Invalid file name \"../up.txt\" (page 7 searchtxt): \"..\" would leave the folder");
  EXPECT_EQ(MessageOf([&] { files[1].Landing(7); }),
            "Invalid file name \"/etc/passwd\" (page 7 element 1 src): absolute paths are not allowed");
}

TEST(PageFileTableTest, EveryRowNamesSettingsItsHolderHas) {
  TMPage page(nullptr);
  TMVid video(nullptr);
  TMImg picture(nullptr);
  for (const TPageFileKind& kind : PageFileTable) {
    SCOPED_TRACE(kind.Key);
    EXPECT_EQ(&PageFileRow(kind.Role), &kind);
    switch (kind.Holder) {
    case TPageFileHolder::Page:
      EXPECT_NO_THROW(FileOf(kind, page));
      break;
    case TPageFileHolder::FileElement:
      EXPECT_NO_THROW(FileOf(kind, picture, 0));
      EXPECT_TRUE(HoldsPageFile(kind, picture));
      [[fallthrough]];
    case TPageFileHolder::Video:
      EXPECT_NO_THROW(FileOf(kind, video, 0));
      EXPECT_TRUE(HoldsPageFile(kind, video));
      break;
    }
  }
}

} // namespace
