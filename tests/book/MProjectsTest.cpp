// The book, chapter and page schema: round trip, page tags, box writer, page moves.
#include "book/MProjects.h"

#include "book/BookTestSupport.h"
#include "settings/XmlDocument.h"
#include "text/Errors.h"
#include "project/SettingsCompare.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ldk;
using namespace ldk::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A book that sets every class and every kind of setting away from its default.
const char* const RichBook = R"(<?xml version="1.0" encoding="UTF-8"?>
<book version="3" title="A &amp; B &lt;Bücher&gt; &quot;q&quot;" uid="{70A58CB5-2C6C-4644-AF28-A0E8FF080A7B}"
      bgcolor="4294967296" foldfx="0.41" ignoresyslang="true" pagewidth="800" pageheight="-600"
      startpage="3" spinecolor="4294967295" password="secret" gaaccount="UA-1" zoominit="0.75"
      zoomsnap="2,4" thumbpath="Ünïcode/{{num}}.png" searchindex="search.xml" pos_langs_="4000000000">
  <background><box anchors="" width="10" height="20" background="bg.png" backgroundrepeat="true"
                   scale9grid="1,2,3,4" alpha="0.5" pos="-3"/></background>
  <bookmarks><bookmark title="Kapitel – Eins" page="7" color="2147483646"/><bookmark page="2" color="0"/></bookmarks>
  <Chapters>
    <chapter bgsound="bg.mp3" fade="-1" bgcolor="-5" pos_="12" size_="4294967295">
      <Pages>
        <page isSimplePage="true" bgcolor="0" foldfx="1E-6" shadows="123456789012345" stiff="true"
              turningenabled="false" print="p.jpg" searchtxt="s.txt" download="d.pdf" pos_print_="1"
              size_print_="2" pos_search_="3" size_search_="4" pos_download_="5" size_download_="6"
              mobilefile1="m1.jpg" mobilefile2="m2.jpg" pos_mobilefile2="7" size_mobilefile2="8"
              pagethumb="t.png" photoviewthumb="pv.png">
          <elem>
            <img left="1" top="2" width="3" height="4" orgwd="5" orght="6" rotation="7" scaleX="0.5" scaleY="2"
                 mouseenabled="false" priority="9" url="u" target="_self" linktype="page" page="3" email="e@x.example"
                 src="res/pages/photo.jpg" pos_="11" size_="12" thumb="th.jpg" pos_thumb_="13" size_thumb_="14"
                 keepar="true" yt="true" aa="true" rasterize="true" onlywhenactive="true" sameappdomain="true"
                 samesecdomain="true"/>
            <img src="res/pages/anim.GIF" left="8" keepar="true"/>
            <gif src="g.gif" cache="false" top="9"/>
            <snd src="s.mp3" delay="1" fade="2" loop="false" onlywhenactive="false" restart="true"/>
            <vid src="v.flv" autoplay="false" delay="3" fade="4" gui="skins/dark.swf" guicolor="-1" loop="false" nopause="true"
                 onlywhenactive="false" preview="pre.jpg" restart="true" pos_pre_="15" size_pre_="16"/>
            <txt rotation="45" align="right" color="255" content="line one&#10;line two" rasterize="false" selectable="true"
                 bold="true" italic="true" underline="true" size="30" font="Courier" linktype="url"/>
            <area bgcolor="0" alpha="0.75" orgWidth="10.5" orgHeight="-2.25" priority="1"/>
            <button left="99" width="98"/>
          </elem>
          <links><link x="1" y="2" width="3" height="4" page="5"><urls><url src="https://a.example/?a=1&amp;b=2"/>
          </urls></link></links>
        </page>
        <page/>
      </Pages>
    </chapter>
    <chapter/>
  </Chapters>
</book>)";

// Puts one space between the parts and none at either end, the form in which the page orders below
// are written.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

} // namespace

TEST(BookSchema, WritingThenLoadingReproducesEverySetting) {
  // Three stages are compared: the hand-written XML, the book loaded from it, and the book loaded
  // from what that one writes. A setting lost in writing or in reading appears as a difference
  // between the two books.
  auto first = LoadBook(RichBook);
  const std::string written = SaveBookToXmlText(*first);
  auto second = LoadBook(written);

  // The one change: an image whose file is a GIF comes back as a GIF element.
  EXPECT_THAT(SettingDifferences(*second, *first),
              ElementsAre("Chapters[0].Pages[0].elem[1]: class TMGif != TMImg"));
  const TMPage& page = *second->Chapters->Items(0)->Pages->Items(0);
  // The comparison above reports only the class for this element, so its values are checked by
  // hand. A cast to a reference throws if the element is not of the class named.
  const auto& before = dynamic_cast<const TMImg&>(*first->Chapters->Items(0)->Pages->Items(0)->elem->Items(1));
  const auto& after = dynamic_cast<const TMGif&>(*page.elem->Items(1));
  EXPECT_EQ(after.src, before.src);
  EXPECT_EQ(after.left, 8);
  // The image in the source text gave no cache value, so the GIF element made from it has true.
  EXPECT_TRUE(after.cache);

  // Spot checks that the values are the document's, not defaults.
  EXPECT_EQ(second->title, "A & B <Bücher> \"q\"");
  // This is 2 to the power of 32, one more than 32 bits can hold, so a narrower step anywhere on
  // the way would turn it into 0.
  EXPECT_EQ(second->bgcolor, 4294967296);
  // The largest unsigned 32-bit value; read as a signed number it would come back as -1.
  EXPECT_EQ(second->spinecolor, 4294967295u);
  EXPECT_EQ(second->zoomsnap, "2,4");
  EXPECT_EQ(second->background->box->alpha, 0.5);
  EXPECT_EQ(second->bookmarks->Items(0)->title, "Kapitel – Eins");
  EXPECT_EQ(page.shadows, 123456789012345.0);
  EXPECT_EQ(page.foldfx, 1e-6);
  EXPECT_EQ(page.TagName, "spreadpage");
  EXPECT_EQ(dynamic_cast<const TMTxt&>(*page.elem->Items(5)).rotation, 45);
  // The line break survives only if it is written as a character reference, because an XML parser
  // turns a raw line break inside an attribute into a space.
  EXPECT_EQ(dynamic_cast<const TMTxt&>(*page.elem->Items(5)).content, "line one\nline two");
  EXPECT_EQ(dynamic_cast<const TMVid&>(*page.elem->Items(4)).guicolor, -1);
  EXPECT_EQ(page.links->Items(0)->urls->Items(0)->src, "https://a.example/?a=1&b=2");

  // Writing is stable from then on.
  EXPECT_EQ(SaveBookToXmlText(*second), SaveBookToXmlText(*LoadBook(SaveBookToXmlText(*second))));
}

TEST(BookSchema, IsSimplePageDecidesThePageElementName) {
  // The name of the element read has no say. A spreadpage without the attribute is written as
  // page, and an element of any name with the attribute set to true is written as spreadpage.
  const struct {
    const char* Page;
    const char* Written;
  } cases[] = {
      {"<page isSimplePage=\"true\"/>", "spreadpage"},
      {"<spreadpage/>", "page"},
      {"<spreadpage isSimplePage=\"false\"/>", "page"},
      {"<anything isSimplePage=\"TRUE\"/>", "spreadpage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    auto book = LoadBook(std::string("<book><Chapters><chapter><Pages>") + c.Page + "</Pages></chapter></Chapters></book>");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(SaveBookToXmlText(*book).c_str()));
    EXPECT_STREQ(document.child("book").child("Chapters").child("chapter").child("Pages").first_child().name(),
                 c.Written);
  }
  TMPage page(nullptr);
  EXPECT_EQ(page.TagName, "page");
  // The setter is used because it brings TagName along with the flag; the tag then has to survive
  // Assign as well.
  page.SetisSimplePage(true);
  EXPECT_EQ(page.TagName, "spreadpage");
  TMPage copy(nullptr);
  copy.Assign(page);
  EXPECT_EQ(copy.TagName, "spreadpage");
}

TEST(BookSchema, TheBoxWritesOnlyWhatDiffersFromItsDefaults) {
  // The anchors, background and pos attributes appear in every case, even when empty or zero. The
  // others, such as width, alpha and scale9grid, appear only once they differ from their defaults.
  const struct {
    std::function<void(TMBox&)> Change;
    std::vector<std::string> Written;
  } cases[] = {
      {[](TMBox&) {}, {"anchors=0, 0, pw, ph", "background=", "pos=0"}},
      {[](TMBox& b) { b.alpha = 0.5; }, {"anchors=0, 0, pw, ph", "background=", "alpha=0.5", "pos=0"}},
      {[](TMBox& b) {
         // Emptying anchors does not remove the attribute: it is written as an empty string, so
         // the default "0, 0, pw, ph" is not mistaken for the value on the next load.
         b.anchors = "";
         b.width = 10;
         b.height = -1;
         b.backgroundrepeat = true;
         b.scale9grid = "1,1,1,1";
       },
       {"anchors=", "width=10", "height=-1", "background=", "backgroundrepeat=true", "scale9grid=1,1,1,1",
        "pos=0"}},
  };
  // With a decimal comma in force, alpha must still come out as 0.5.
  TLocaleGuard locale("de_DE.UTF-8");
  for (const auto& c : cases) {
    // Each case starts from a new background, so no change carries over to the next.
    TMBackground background(nullptr);
    c.Change(*background.box);
    auto written = Written(background);
    EXPECT_EQ(Attributes(written->document_element().child("box")), c.Written);
  }
  const TMBook book(nullptr);
  EXPECT_EQ(book.background->box->anchors, "0, 0, pw, ph");
  EXPECT_EQ(book.background->box->alpha, 1);
}

TEST(BookSchema, MovePagesPutsTheListedPagesAtTheTarget) {
  // The target is a position in the order before the move, and the listed pages land there in
  // ascending order, however they were listed. Moving 6 and 1 to 3 keeps p0 and p2 in front, puts
  // p1 and p6 next, then p3, p4, p5 and p7. A target of 8, the page count, appends; 9 is refused.
  const struct {
    // Indices are text and are compared as numbers, so "2" and "02" are the same page given twice.
    // With both 10 and 9 out of range, the error names 9, the lower one, although 10 is listed
    // first.
    std::vector<std::string> Indices;
    int Target;
    const char* Order;  // markers of the pages afterwards, or the error
  } cases[] = {
      {{"5", "2"}, 0, "p2 p5 p0 p1 p3 p4 p6 p7"},
      {{"2"}, 2, "p0 p1 p2 p3 p4 p5 p6 p7"},
      {{"6", "1"}, 3, "p0 p2 p1 p6 p3 p4 p5 p7"},
      {{"0", "7"}, 8, "p1 p2 p3 p4 p5 p6 p0 p7"},
      {{"10", "9", "0"}, 0, "MovePages: invalid page index \"9\""},
      {{"2", "02"}, 0, "MovePages: page index 02 given twice"},
      {{"x"}, 0, "MovePages: invalid page index \"x\""},
      {{"1"}, 9, "MovePages: invalid target 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Order);
    TMChapter chapter(nullptr);
    TMPages& pages = *chapter.Pages;
    for (int i = 0; i < 8; ++i) {
      // The list takes ownership of the page and returns a plain pointer to it, used here to mark
      // the page with its original position.
      TMPage* page = pages.Add(std::make_unique<TMPage>(&pages));
      page->print = "p" + std::to_string(i);
      auto image = std::make_unique<TMImg>(page->elem.get());
      // Setting the source through its setter is what turns the tag name to gif, which is checked
      // after the move.
      image->Setsrc("e" + std::to_string(i) + ".gif");
      page->elem->Add(std::move(image));
    }
    std::string outcome;
    try {
      pages.MovePages(c.Indices, c.Target);
    } catch (const Exception& e) {
      // The error text takes the place of the order, so a single expected string covers both
      // success and failure. An empty outcome means that nothing was thrown.
      outcome = e.what();
    }
    if (outcome.empty()) {
      std::vector<std::string> order;
      for (int i = 0; i < pages.Count(); ++i) {
        order.push_back(pages.Items(i)->print);
        // Pages travel with their elements.
        EXPECT_EQ(pages.Items(i)->elem->Items(0)->TagName, "gif");
        // The marker without its first letter gives the number of the image: page p6 must still
        // hold e6.gif.
        EXPECT_EQ(dynamic_cast<TMImg&>(*pages.Items(i)->elem->Items(0)).src, "e" + pages.Items(i)->print.substr(1) + ".gif");
        // Moved pages must still name this list as their owner.
        EXPECT_EQ(pages.Items(i)->Owner, &pages);
      }
      outcome = Join(order);
    } else {
      // After a refused move no page may be lost; only the count is checked here, not the order.
      EXPECT_EQ(pages.Count(), 8);
    }
    EXPECT_EQ(outcome, c.Order);
  }
}

TEST(BookSchema, AFreshBookHasItsDefaultsAndANewIdentifier) {
  const TMBook first(nullptr), second(nullptr);
  EXPECT_NE(first.uid, second.uid);
  // Thirty-two hexadecimal digits, four hyphens and two braces make 38 characters.
  EXPECT_EQ(first.uid.size(), 38u);
  EXPECT_EQ(first.margintop, 70);
  EXPECT_EQ(first.marginbottom, 75);
  EXPECT_EQ(first.zoommaxscale, 5);
  EXPECT_EQ(first.spinecurvature, -0.5);
  EXPECT_EQ(first.slidedelay, 3);
  EXPECT_EQ(first.bgcolor, 13421772);
  EXPECT_EQ(first.Chapters->Count(), 0);
  // Parts made by the constructor already point back to what holds them: the list to the book, the
  // box to its background.
  EXPECT_EQ(first.Chapters->Owner, &first);
  EXPECT_EQ(first.background->box->Owner, first.background.get());
  const TMChapter chapter(nullptr);
  const TMPage page(nullptr);
  // In hexadecimal this is FFCCCCCC, while the book's own default above, 13421772, is CCCCCC: the
  // same colour digits without the top byte set.
  EXPECT_EQ(chapter.bgcolor, 4291611852);
  EXPECT_EQ(page.bgcolor, 4291611852);
  const TMBookmark bookmark(nullptr);
  EXPECT_EQ(bookmark.page, 1);
  // Only an upper limit is checked, so the test does not depend on one particular default colour.
  EXPECT_LT(bookmark.color, 2147483647u);
}

namespace {

// Counts the elements at every depth below the node, leaving out the node itself and any text. For
// a root holding one element with one child and some text, the result is 2. Called with a
// document, it counts the root element too.
size_t ElementsBelow(pugi::xml_node node) {
  size_t count = 0;
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) count += 1 + ElementsBelow(child);
  return count;
}

} // namespace

// A book XML read for the load alone has its tree freed item by item as the
// objects come, in its own memory: the book is the one a load from a kept
// tree makes, and a tree the caller keeps (the packer finds each object's
// element in it) stays whole.
TEST(BookSchema, ALoadThatFreesItsTreeMakesTheBookOfAKeptTree) {
  // Stray text and an unknown element between the items, and a list given twice.
  const std::string xml = std::string(RichBook).replace(
      std::string(RichBook).find("<bookmarks>"), 11,
      "<bookmarks><bookmark title=\"gone\" color=\"1\"/></bookmarks><bookmarks>stray<other color=\"5\"><x/></other>");
  pugi::xml_document document;
  ParseXmlBuffer(document, xml.data(), xml.size(), "book XML");
  // Counted before the load so that the same count afterwards shows that loading from a node
  // removed nothing from the caller's tree.
  const size_t elements = ElementsBelow(document);
  TMBook kept(nullptr);
  kept.LoadFromXmlNode(document.document_element());
  EXPECT_EQ(ElementsBelow(document), elements);

  // The stream load gets its own copy of the bytes, so the string remains whole for the load from
  // memory below.
  TXmlText text(xml.size());
  std::copy(xml.begin(), xml.end(), text.Data());
  TMBook freed(nullptr);
  freed.LoadFromStream(text);
  const std::unique_ptr<TMBook> fromMemory = LoadBook(xml);
  for (const TMBook* book : {&freed, fromMemory.get()}) {
    // No uid is excluded here, unlike in comparisons with a fresh book: the XML gives one, so all
    // three books must share it.
    EXPECT_THAT(SettingDifferences(*book, kept), IsEmpty());
    EXPECT_EQ(SaveBookToXmlText(*book), SaveBookToXmlText(kept));
  }
  // The second list, its unknown element an item too.
  ASSERT_EQ(kept.bookmarks->Count(), 3);
  // Three items come from the second list: the unknown element, whose colour is read and whose
  // child makes no item, and the two original bookmarks. The stray text makes none, and the
  // bookmark titled "gone" went when the second list replaced the first.
  EXPECT_EQ(kept.bookmarks->Items(0)->color, 5u);
  EXPECT_EQ(kept.bookmarks->Items(1)->title, "Kapitel – Eins");
}
