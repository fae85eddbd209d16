// Element-style loading of project settings: conversions, pass order, errors.
#include "project/LdkProjects.h"

#include "text/Errors.h"
#include "project/SettingsCompare.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ldk;
using ldk::test::SettingDifferences;
using ldk::test::TLocaleGuard;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The project is made without an owner and handed to the caller. An exception from the load passes
// straight through and fails the test, so this helper suits documents that must load; the ones
// expected to fail go through LoadError.
std::unique_ptr<TLdkProject> Load(const std::string& xml) {
  auto project = std::make_unique<TLdkProject>(nullptr);
  project->LoadFromStream(xml.data(), xml.size());
  return project;
}

// The message of the error that loading xml into project raises.
std::string LoadError(TLdkProject& project, const std::string& xml) {
  // The project belongs to the caller, so a test can look afterwards at which settings had been
  // stored before the error. An exception of another type is not caught and fails the test.
  try {
    project.LoadFromStream(xml.data(), xml.size());
  } catch (const Exception& e) {
    return e.what();
  }
  // No error message reads like this, so callers compare against it to tell a clean load from a
  // failed one.
  return "(no error)";
}

} // namespace

TEST(ElementStyleLoad, RootWithoutSettingsKeepsEveryDefault) {
  const TLdkProject fresh(nullptr);
  // The first three hold no setting at all, and the third shows that the root's name is not
  // checked. In the last, title is an object setting, so text directly inside it has nowhere to go
  // and is dropped without an error.
  for (const char* xml : {
           "<project/>",
           "<project></project>",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book>\n  <!-- any root name -->\n</book>",
           "<project><title>only text, which names no setting</title></project>",
       }) {
    SCOPED_TRACE(xml);
    EXPECT_THAT(SettingDifferences(*Load(xml), fresh), IsEmpty());
  }
}

TEST(ElementStyleLoad, BooleansAreTrueOrFalseInAnyLetterCase) {
  // A fresh project has canclose true, so for that setting it is the false rows that prove the
  // text was read.
  const struct {
    const char* Text;
    bool Value;
  } cases[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"false", false}, {"fALSE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    auto project = Load(std::string("<project><canclose>") + c.Text + "</canclose><hardcover>" + c.Text +
                        "</hardcover></project>");
    EXPECT_EQ(project->canclose, c.Value);
    EXPECT_EQ(project->hardcover, c.Value);
  }
}

TEST(ElementStyleLoad, BadBooleanStopsTheLoadAfterTheSettingsBeforeIt) {
  // The match is strict apart from letter case: a leading blank spoils " true", although integers
  // accept one. An empty element is an error too, not false.
  for (const char* text : {"", "1", "yes", " true"}) {
    SCOPED_TRACE(text);
    TLdkProject project(nullptr);
    // The bad value sits between good ones at two levels. Settings are stored in document order,
    // so swfwd 700 and the font Arial are kept, while size 20 and swfht 500 come too late and the
    // defaults 12 and 600 remain.
    const std::string xml = std::string("<project><swfwd>700</swfwd><title><font>Arial</font><bold>") + text +
                            "</bold><size>20</size></title><swfht>500</swfht></project>";
    EXPECT_EQ(LoadError(project, xml), std::string("Invalid property element: ") + text);
    EXPECT_EQ(project.swfwd, 700);
    EXPECT_EQ(project.title->font, "Arial");
    EXPECT_FALSE(project.title->bold);
    EXPECT_EQ(project.title->size, 12);
    EXPECT_EQ(project.swfht, 600);
  }
}

TEST(ElementStyleLoad, IntegerCardinalAndInt64Texts) {
  // Unlike a bad boolean, a bad number raises nothing and stores 0; a fresh swfwd is 900, so 0
  // there shows the default was overwritten. Spinecolor follows the signed 32-bit rules: -1 wraps
  // to 4294967295, yet decimal 4294967295 gives 0, while $FFFFFFFF is taken as a bit pattern. The
  // last row is one above the largest Int64 and gives 0 even there.
  const struct {
    const char* Text;
    int32_t Swfwd;
    uint32_t Spinecolor;
    int64_t Videoskincolor;
  } cases[] = {
      {"900", 900, 900, 900},
      {" 900", 900, 900, 900},            // leading blanks are allowed
      {"900 ", 0, 0, 0},                  // trailing ones are not
      {"9x", 0, 0, 0},
      {"", 0, 0, 0},
      {"$384", 900, 900, 900},            // hexadecimal
      {"0x384", 900, 900, 900},
      {"-1", -1, 4294967295u, -1},        // the 32-bit pattern
      {"2147483647", 2147483647, 2147483647u, 2147483647},
      {"4294967295", 0, 0, 4294967295},   // decimal beyond the signed 32-bit range
      {"$FFFFFFFF", -1, 4294967295u, 4294967295},
      {"9223372036854775808", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    auto project = Load(std::string("<project><swfwd>") + c.Text + "</swfwd><spinecolor>" + c.Text +
                        "</spinecolor><videoskincolor>" + c.Text + "</videoskincolor></project>");
    EXPECT_EQ(project->swfwd, c.Swfwd);
    EXPECT_EQ(project->spinecolor, c.Spinecolor);
    EXPECT_EQ(project->videoskincolor, c.Videoskincolor);
  }
}

TEST(ElementStyleLoad, DoublesUseTheUsersDecimalSeparator) {
  // Blanks are allowed on both sides here, whereas integers refuse trailing ones. The wrong
  // separator stores 0 instead of raising: "0,5" under en_US and "0.5" under de_DE both give 0,
  // which differs from the default dragspeed of 0.5.
  const struct {
    const char* Locale;
    const char* Text;
    double Value;
  } cases[] = {
      {"en_US.UTF-8", "0.5", 0.5},  {"en_US.UTF-8", " -1.5E2 ", -150}, {"en_US.UTF-8", "0,5", 0},
      {"en_US.UTF-8", "abc", 0},    {"en_US.UTF-8", "", 0},             {"de_DE.UTF-8", "0.5", 0},
      {"de_DE.UTF-8", "0,5", 0.5},  {"de_DE.UTF-8", "2e-1", 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Text);
    // The conversion reads the locale during the load, so the guard has to exist before Load is
    // called and live until it returns.
    TLocaleGuard locale(c.Locale);
    EXPECT_EQ(Load(std::string("<project><dragspeed>") + c.Text + "</dragspeed></project>")->dragspeed, c.Value);
  }
}

TEST(ElementStyleLoad, ElementNamesMatchInAnyLetterCase) {
  // Object elements match this way as well as scalar ones. Download is false by default, so true
  // can only come from the nested element.
  auto project = Load("<project><SwfWd>800</SwfWd><NAVBTN><Download>True</Download></NAVBTN></project>");
  EXPECT_EQ(project->swfwd, 800);
  EXPECT_TRUE(project->navbtn->download);
}

TEST(ElementStyleLoad, AttributesComeFirstAndElementsOverrideThem) {
  // Every object gets the same two passes: swfwd goes 700 then 800, and alpha 60 then 70, while
  // swfht and height keep their attribute values because no element follows. Title is an object
  // setting, so an attribute of that name is skipped without an error.
  auto project = Load("<project swfwd=\"700\" swfht=\"500\" title=\"ignored\">"
                      "<swfwd>800</swfwd><navbar height=\"50\" alpha=\"60\"><alpha>70</alpha></navbar></project>");
  EXPECT_EQ(project->swfwd, 800);
  EXPECT_EQ(project->swfht, 500);
  EXPECT_EQ(project->navbar->height, 50);
  EXPECT_EQ(project->navbar->alpha, 70);
}

TEST(ElementStyleLoad, AttributeNumbersUseTheGeneralNumericConversion) {
  // Attributes are stricter than elements: "abc", an empty text or a value out of range raises,
  // where an element would store 0, and "-1" for a Cardinal is refused instead of wrapping.
  // Fractions are accepted for integers and rounded. Booleans follow the same rule in both places.
  const struct {
    const char* Attribute;
    const char* Outcome;  // the value read back, or the error message
  } cases[] = {
      {"swfwd=\"1.5\"", "swfwd 2"},  // halves to even
      {"swfwd=\"2.5\"", "swfwd 2"},
      {"swfwd=\"-7\"", "swfwd -7"},
      {"spinecolor=\"4294967295\"", "spinecolor 4294967295"},
      {"videoskincolor=\"-9223372036854775808\"", "videoskincolor -9223372036854775808"},
      {"dragspeed=\"1E-6\"", "dragspeed 1e-06"},
      {"canclose=\"FALSE\"", "canclose 0"},
      {"swfwd=\"abc\"", "\"abc\" is not a valid number"},
      {"swfwd=\"\"", "\"\" is not a valid number"},
      {"swfwd=\"2147483648\"", "\"2147483648\" is out of range for Integer (-2147483648..2147483647)"},
      {"spinecolor=\"-1\"", "\"-1\" is out of range for Cardinal (0..4294967295)"},
      {"canclose=\"1\"", "Invalid property element: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Attribute);
    TLdkProject project(nullptr);
    std::string outcome = LoadError(project, std::string("<project ") + c.Attribute + "/>");
    // Only settings that differ from their defaults are written, so one comparison checks the new
    // value and also that the other four did not move. A row that set a default value would read
    // back as an empty string.
    if (outcome == "(no error)") {
      std::ostringstream read;
      if (project.swfwd != 900) read << "swfwd " << project.swfwd;
      if (project.spinecolor != 13421772) read << "spinecolor " << project.spinecolor;
      if (project.videoskincolor != 3425907507) read << "videoskincolor " << project.videoskincolor;
      if (project.dragspeed != 0.5) read << "dragspeed " << project.dragspeed;
      if (!project.canclose) read << "canclose " << project.canclose;
      outcome = read.str();
    }
    EXPECT_EQ(outcome, c.Outcome);
  }
}

TEST(ElementStyleLoad, UnknownElementsAreIgnoredAtAnyDepth) {
  // An unknown element is skipped with everything inside it: its swfwd of 1 does not reach the
  // project and its height of 2 does not reach navbar. Loading then goes on with the next sibling.
  auto project = Load("<project><nosuch><swfwd>1</swfwd></nosuch>"
                      "<navbar><nosuch><height>2</height></nosuch><height>50</height></navbar>"
                      "<swfwd>800</swfwd></project>");
  const TLdkProject fresh(nullptr);
  // Exactly these two differences may appear. They come in schema order, swfwd before navbar,
  // although the document has them the other way round.
  EXPECT_THAT(SettingDifferences(*project, fresh), ElementsAre("swfwd: 800 != 900", "navbar.height: 50 != 45"));
}

TEST(ElementStyleLoad, ASecondObjectElementLoadsOnTopOfTheFirst) {
  // The second navbar fills the same object without resetting it, so height goes from 50 to 70 and
  // alpha keeps the 60 from the first.
  auto project = Load("<project><navbar><height>50</height><alpha>60</alpha></navbar>"
                      "<navbar><height>70</height></navbar></project>");
  EXPECT_EQ(project->navbar->height, 70);
  EXPECT_EQ(project->navbar->alpha, 60);
}

TEST(ElementStyleLoad, ScalarElementsHoldASingleTextNode) {
  // CDATA counts as text when it is the only node. Text followed by CDATA makes two nodes and is
  // refused, even though the pieces would join to 800.
  const struct {
    const char* Swfwd;  // content of the swfwd element
    const char* Outcome;
  } cases[] = {
      {"<![CDATA[800]]>", "800"},
      {"<x/>", "Element does not contain a single text node"},
      {"<x>800</x>", "Element does not contain a single text node"},
      {"8<x/>00", "Element does not contain a single text node"},
      {"8<![CDATA[00]]>", "Element does not contain a single text node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Swfwd);
    TLdkProject project(nullptr);
    std::string outcome =
        LoadError(project, std::string("<project><swfht>500</swfht><swfwd>") + c.Swfwd + "</swfwd></project>");
    // A fresh swfwd is 900, so reading 800 shows the CDATA was really stored.
    if (outcome == "(no error)") outcome = std::to_string(project.swfwd);
    EXPECT_EQ(outcome, c.Outcome);
    // The setting before the faulty one stays: a load that fails here is not rolled back.
    EXPECT_EQ(project.swfht, 500);
  }
}

TEST(ElementStyleLoad, ADocumentThatIsNotWellFormedChangesNothing) {
  TLdkProject project(nullptr);
  const TLdkProject fresh(nullptr);
  // The swfwd element is complete and comes before the mismatch, yet 800 is not stored: the whole
  // text is parsed before any setting is applied. This differs from a bad value, which leaves the
  // earlier settings changed.
  const std::string error = LoadError(project, "<project><swfwd>800</swfwd><title></project>");
  EXPECT_THAT(error, HasSubstr("Invalid project XML: Start-end tags mismatch at offset "));
  EXPECT_THAT(SettingDifferences(project, fresh), IsEmpty());
  // An empty text has no root element, so it is a parse error and not a document without settings.
  EXPECT_THAT(LoadError(project, ""), HasSubstr("Invalid project XML: "));
}
