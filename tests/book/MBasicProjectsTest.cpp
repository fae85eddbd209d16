// Attribute-style loading, writing and copying of the book description.
#include "book/MProjects.h"

#include "book/BookTestSupport.h"
#include "text/Errors.h"
#include "project/SettingsCompare.h"
#include "support/TestSupport.h"
#include "log/VexaLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ldk;
using namespace ldk::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Attribute names are matched without regard to case, so AUTOMOVE and PageWidth reach autoMove and
// pagewidth. Boolean text is just as loose, with TRUE, True and FALSE all accepted.
TEST(AttributeStyleLoad, AttributeNamesMatchInAnyLetterCaseAndBooleansInAnyCase) {
  auto book = LoadBook("<book AUTOMOVE=\"TRUE\" PageWidth=\"800\"><Chapters><chapter><Pages>"
                       "<page ISSIMPLEPAGE=\"True\" TurningEnabled=\"FALSE\"/></Pages></chapter></Chapters></book>");
  EXPECT_TRUE(book->autoMove);
  EXPECT_EQ(book->pagewidth, 800);
  TMPage* page = book->Chapters->Items(0)->Pages->Items(0);
  EXPECT_TRUE(page->isSimplePage);
  // The tag name comes from the isSimplePage attribute, not from the element read, which was
  // called page.
  EXPECT_EQ(page->TagName, "spreadpage");
  EXPECT_FALSE(page->turningenabled);
}

TEST(AttributeStyleLoad, AttributesNamingObjectsOrListsAreIgnored) {
  auto book = LoadBook("<book Chapters=\"3\" background=\"red\" bookmarks=\"\" title=\"T\"/>");
  // A second, untouched book is the yardstick: whatever the load changed shows up as a difference
  // from it. The uid is left out of the comparison because each new book gets its own.
  const TMBook fresh(nullptr);
  EXPECT_THAT(SettingDifferences(*book, fresh, {"uid"}), ElementsAre("title: T != "));
}

TEST(AttributeStyleLoad, ABadAttributeIsLoggedAndStopsTheLoad) {
  TTempFolder folder;
  // The session log has to exist before the loads below, since their failures are what it is meant
  // to record.
  auto log = std::make_unique<TSessionLog>(folder.Path());
  // The path is kept as a copy because the log object is gone by the time the file is read.
  const std::string logPath = log->Path();
  const struct {
    const char* Value;
    const char* Message;
  } cases[] = {
      {"abc", "\"abc\" is not a valid number"},
      {"", "\"\" is not a valid number"},
      {"2147483648", "\"2147483648\" is out of range for Integer (-2147483648..2147483647)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    TMBook book(nullptr);
    // The bad value sits between two good attributes and in front of a child list, so the checks
    // below show how far the load got. Attributes are applied in document order: title is set,
    // pagewidth fails, and neither pageheight nor Chapters is reached.
    const std::string xml = std::string("<book title=\"T\" pagewidth=\"") + c.Value +
                            "\" pageheight=\"600\"><Chapters><chapter/></Chapters></book>";
    EXPECT_EQ(BookLoadError(book, xml), c.Message);
    EXPECT_EQ(book.title, "T");       // before the bad attribute
    EXPECT_EQ(book.pageheight, 0);    // after it
    EXPECT_EQ(book.Chapters->Count(), 0);
  }
  // A bad Boolean in a child element fails without a log line.
  TMBook book(nullptr);
  EXPECT_EQ(BookLoadError(book, "<book><ltr>yes</ltr></book>"), "\"yes\" is not a valid Boolean value");
  // Destroying the log ends the session before its file is read back.
  log.reset();

  std::vector<std::string> messages;
  // Keeps only the message, which follows the first run of four spaces in a log line. On a line
  // without such a run, npos + 4 wraps round to 3, so the text would lose three characters and
  // fail the comparison.
  for (const std::string& line : ReadLines(logPath)) messages.push_back(line.substr(line.find("    ") + 4));
  // Exactly three lines are expected, one for each bad attribute, which also proves that the
  // Boolean failure above logged nothing. For the empty value the line ends right after
  // "PropValue:".
  EXPECT_THAT(messages, ElementsAre("Error on LoadXMLAttr:\"abc\" is not a valid number  PropName:pagewidth  PropValue:abc",
                                    "Error on LoadXMLAttr:\"\" is not a valid number  PropName:pagewidth  PropValue:",
                                    "Error on LoadXMLAttr:\"2147483648\" is out of range for Integer "
                                    "(-2147483648..2147483647)  PropName:pagewidth  PropValue:2147483648"));
}

TEST(AttributeStyleLoad, DoubleAttributesWrittenWithAPointLoadOnACommaLocale) {
  // German number format uses a decimal comma, so a conversion that followed the locale would
  // misread 0.41.
  TLocaleGuard locale("de_DE.UTF-8");
  auto book = LoadBook("<book reflectionalpha=\"0.41\" zoommaxscale=\"1E-6\" thumbscale=\"0,3\"/>");
  EXPECT_EQ(book->reflectionalpha, 0.41);
  EXPECT_EQ(book->zoommaxscale, 1e-6);
  // The comma form is accepted beside the point form within the same element.
  EXPECT_EQ(book->thumbscale, 0.3);
  TMBook book2(nullptr);
  EXPECT_EQ(BookLoadError(book2, "<book reflectionalpha=\"x\"/>"), "\"x\" is not a valid number");
}

TEST(AttributeStyleLoad, ScalarsGivenAsChildElements) {
  // Unlike a bad attribute, a bad number in a child element does not stop the load: the setting
  // becomes 0, not its default. So foldfx shows 0 against 0.5, while pagewidth shows no difference
  // because its default is 0 already. "$10" is read as hexadecimal, 16. For spinecolor, -1 wraps
  // to 4294967295, but the text 4294967295 is too large for an Integer and gives 0.
  const struct {
    const char* Children;
    const char* Outcome;  // the settings that differ from a fresh book
  } cases[] = {
      {"<pagewidth>800</pagewidth>", "pagewidth: 800 != 0"},
      {"<pagewidth>abc</pagewidth>", ""},
      {"<pagewidth>$10</pagewidth><spinecolor>-1</spinecolor>", "pagewidth: 16 != 0|spinecolor: 4294967295 != 13421772"},
      {"<spinecolor>4294967295</spinecolor>", "spinecolor: 0 != 13421772"},
      {"<dragspeed>0.75</dragspeed><foldfx>x</foldfx>", "foldfx: 0 != 0.5|dragspeed: 0.75 != 0.5"},
      {"<LTR>false</LTR><title>T<b>ex</b>t</title>", "title: Text != |ltr: 0 != 1"},
      {"<bgcolor>5</bgcolor>", ""},  // 64-bit settings are not read from elements
      {"<nosuch>5</nosuch>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Children);
    auto book = LoadBook(std::string("<book>") + c.Children + "</book>");
    const TMBook fresh(nullptr);
    std::string outcome;
    // Differences come in setting order, not in the order of the XML, which is why title precedes
    // ltr and foldfx precedes dragspeed in the expected outcomes.
    for (const std::string& d : SettingDifferences(*book, fresh, {"uid"})) outcome += (outcome.empty() ? "" : "|") + d;
    EXPECT_EQ(outcome, c.Outcome);
  }
}

TEST(AttributeStyleLoad, ListElementsMakeOneItemPerChildElementWhateverItsName) {
  // The text between the items must not count as one, and the fade values 1 to 3 show that
  // document order is kept.
  auto book = LoadBook("<book><Chapters><chapter fade=\"1\"/>text between<x fade=\"2\"/><page fade=\"3\"/></Chapters>"
                       "<bookmarks></bookmarks></book>");
  ASSERT_EQ(book->Chapters->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(book->Chapters->Items(i)->fade, i + 1);
    EXPECT_EQ(book->Chapters->Items(i)->Owner, book->Chapters.get());
  }
  EXPECT_EQ(book->bookmarks->Count(), 0);
  // A list element always starts from an empty list.
  book->LoadFromXmlNode(pugi::xml_document().append_child("book"));
  // The element just loaded had no Chapters child, so the list was left as it was. Only a Chapters
  // element that is present clears it, hence 1 and not 4 below.
  EXPECT_EQ(book->Chapters->Count(), 3);
  pugi::xml_document doc;
  doc.load_string("<book><Chapters><chapter/></Chapters></book>");
  book->LoadFromXmlNode(doc.document_element());
  EXPECT_EQ(book->Chapters->Count(), 1);
}

TEST(AttributeStyleWrite, AFreshBookOmitsItsDefaultsOfNoInterest) {
  const TMBook book(nullptr);
  pugi::xml_document document;
  const std::string text = SaveBookToXmlText(book);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  ASSERT_TRUE(document.load_string(text.c_str()));
  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "book");

  // Every scalar setting in setting order, but these five.
  const std::set<std::string> omitted = {"password", "zoominit", "gaaccount", "startpage", "spinecolor"};
  std::vector<std::string> expected;
  // The expected names are taken from the book's own setting table, so a new scalar setting is
  // expected here too unless it is added to the omitted set.
  for (const TSettingInfo& s : book.Settings())
    if (IsScalarKind(s.Kind) && !omitted.count(s.Name)) expected.push_back(s.Name);
  EXPECT_EQ(AttributeNames(root), expected);
  EXPECT_STREQ(root.attribute("zoomsnap").value(), "1,2,3,5");
  EXPECT_STREQ(root.attribute("uid").value(), book.uid.c_str());
  EXPECT_STREQ(root.attribute("handcursor").value(), "true");
  EXPECT_STREQ(root.attribute("reflection").value(), "false");
  // pugixml also returns "" for an attribute that is missing, so the next check is needed to show
  // that version is written, though empty.
  EXPECT_STREQ(root.attribute("version").value(), "");
  EXPECT_TRUE(root.attribute("version"));

  std::vector<std::string> children;
  for (pugi::xml_node child : root.children()) children.push_back(child.name());
  EXPECT_THAT(children, ElementsAre("background", "bookmarks", "Chapters"));
  EXPECT_TRUE(root.child("background").child("box"));
  // An empty list is still written as an element without children.
  EXPECT_FALSE(root.child("Chapters").first_child());

  // Settings of interest are written as soon as they differ.
  TMBook changed(nullptr);
  changed.password = "pw";
  changed.startpage = 2;
  // Zero is written because it differs from the default 13421772; what counts is the default, not
  // whether the value is zero.
  changed.spinecolor = 0;
  changed.zoominit = 0.25;
  // This setting works the other way round: its default "1,2,3,5" is written, and the empty string
  // is what gets left out.
  changed.zoomsnap = "";
  // The returned document must stay in a variable, as the element taken from it below only points
  // into it.
  auto written = Written(changed, "book");
  const pugi::xml_node element = written->document_element();
  EXPECT_STREQ(element.attribute("password").value(), "pw");
  EXPECT_STREQ(element.attribute("startpage").value(), "2");
  EXPECT_STREQ(element.attribute("spinecolor").value(), "0");
  EXPECT_STREQ(element.attribute("zoominit").value(), "0.25");
  EXPECT_FALSE(element.attribute("zoomsnap"));
}

TEST(AttributeStyleWrite, TurningEnabledIsWrittenOnlyWhenFalse) {
  TMPage page(nullptr);
  EXPECT_FALSE(Written(page)->document_element().attribute("turningenabled"));
  page.turningenabled = false;
  EXPECT_STREQ(Written(page)->document_element().attribute("turningenabled").value(), "false");
}

TEST(AttributeStyleWrite, DoublesAreWrittenWithAPointAndFifteenDigits) {
  // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 becomes 0.3. Plain notation
  // reaches from 0.00001 up to fifteen whole digits; 0.000001 and 1e15 are the first values beyond
  // it and take an exponent, written with a capital E and no plus sign.
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {2.5, "2.5"},         {3, "3"},
      {-0.5, "-0.5"},       {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"}, {0.00001, "0.00001"},
      {0.000001, "1E-6"},   {-0.0000015, "-1.5E-6"},
      {123456789012345, "123456789012345"}, {1e15, "1E15"},
      {1.5e20, "1.5E20"},   {0, "0"},
  };
  TLocaleGuard locale("de_DE.UTF-8");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatXmlDouble(c.Value), c.Text);
    TMPage page(nullptr);
    page.foldfx = c.Value;
    EXPECT_STREQ(Written(page)->document_element().attribute("foldfx").value(), c.Text);
  }
  // A value that cannot be written is left out, the rest still is.
  TMPage page(nullptr);
  page.foldfx = std::numeric_limits<double>::infinity();
  auto written = Written(page);
  EXPECT_FALSE(written->document_element().attribute("foldfx"));
  EXPECT_TRUE(written->document_element().attribute("shadows"));
}

TEST(DeepCopy, CopyingAPageCopiesItsElementsAndLinks) {
  auto book = LoadBook(R"(<book><Chapters><chapter><Pages>
      <page isSimplePage="true" bgcolor="123" foldfx="0.25" print="p.jpg">
        <elem><img src="a/photo.gif" left="5" keepar="true"/><txt rotation="45" content="hi"/><button left="7"/></elem>
        <links><link x="1" page="2"><urls><url src="https://a.example/"/><url src="mailto:b@c.example"/></urls></link></links>
      </page></Pages></chapter></Chapters></book>)");
  // This refers into the loaded book, which therefore has to outlive every use of source.
  const TMPage& source = *book->Chapters->Items(0)->Pages->Items(0);
  TMPage copy(nullptr);
  copy.Assign(source);

  EXPECT_THAT(SettingDifferences(copy, source), IsEmpty());
  EXPECT_EQ(copy.bgcolor, 123);
  EXPECT_EQ(copy.TagName, "spreadpage");
  ASSERT_EQ(copy.elem->Count(), 3);
  EXPECT_STREQ(copy.elem->Items(0)->ClassName(), "TMImg");
  // An image whose file is a GIF keeps the class TMImg and changes only its tag name, and the copy
  // has to carry both.
  EXPECT_EQ(copy.elem->Items(0)->TagName, "gif");
  EXPECT_EQ(dynamic_cast<TMTxt&>(*copy.elem->Items(1)).rotation, 45);
  // The button element has no class of its own here and is held as the general visual element.
  EXPECT_STREQ(copy.elem->Items(2)->ClassName(), "TBasicVisualPageElement");
  // Copied elements must belong to the copy's list, not to the list they were copied from.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy.elem->Items(i)->Owner, copy.elem.get());
  ASSERT_EQ(copy.links->Count(), 1);
  EXPECT_EQ(copy.links->Items(0)->urls->Items(1)->src, "mailto:b@c.example");

  // The copy is deep: changing it leaves the source alone.
  copy.links->Items(0)->urls->Items(0)->src = "changed";
  copy.elem->Delete(0);
  EXPECT_EQ(source.links->Items(0)->urls->Items(0)->src, "https://a.example/");
  EXPECT_EQ(source.elem->Count(), 3);

  // A source without one of the destination's settings cannot be copied.
  TMSnd sound(nullptr);
  TMImg image(nullptr);
  try {
    sound.Assign(image);
    // Reached only when Assign did not throw, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot copy TMImg to TMSnd: the source has no Integer setting \"delay\"");
  }
}
