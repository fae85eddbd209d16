// The packer's in-place edits of the author's documents: which element or
// attribute a setting goes into, what a pair reset touches, and the text
// that goes into the container.
#include "pack/XmlEditing.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>

using namespace ldk;

namespace {

// Uses EXPECT because a function that returns a value cannot use ASSERT; a text that fails to
// parse is reported and the test goes on. The flags keep comments, the declaration and blank text,
// so the comparisons see them.
pugi::xml_document Parse(const std::string& text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text.c_str(), pugi::parse_full | pugi::parse_ws_pcdata)) << text;
  return doc;
}

// Prints without indentation or line breaks, so that the result can be compared with a literal.
// Printing starts at the node given, so an element comes without the document's declaration.
std::string Raw(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// A project setting goes into the element the models apply last; a book
// setting is an attribute, with same-named child elements kept in step.
struct TSettingCase {
  // Becomes part of the test's name through the function at the end of the suite, so it has to be
  // unique and fit for a gtest name.
  const char* Name;
  // A pointer to the setter, which lets project and book settings run through the same test.
  void (*Set)(pugi::xml_node object, const std::string& name, const std::string& value);
  const char* Before;
  const char* Setting;
  const char* After;
};

class SettingTest : public ::testing::TestWithParam<TSettingCase> {};

TEST_P(SettingTest, GoesWhereTheModelsReadIt) {
  pugi::xml_document doc = Parse(GetParam().Before);
  GetParam().Set(doc.document_element(), GetParam().Setting, "42");
  EXPECT_EQ(Raw(doc.document_element()), GetParam().After);
}

// With duplicates the project setter changes the last: of 1 and 2 only the 2 becomes 42. Names
// match whatever their case, and the spelling found is kept, so POS_ stays POS_; its old content
// goes, the comment included. The book setter writes an attribute and also sets both pos_ and Pos_
// children, but makes no child where there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingTest,
    ::testing::Values(
        TSettingCase{"ProjectMissing", SetProjectSetting, "<logo><filename>l.png</filename></logo>", "pos_",
                     "<logo><filename>l.png</filename><pos_>42</pos_></logo>"},
        TSettingCase{"ProjectLastOfDuplicates", SetProjectSetting, "<logo><pos_>1</pos_><x/><pos_>2</pos_></logo>",
                     "pos_", "<logo><pos_>1</pos_><x/><pos_>42</pos_></logo>"},
        TSettingCase{"ProjectOtherCase", SetProjectSetting, "<logo><POS_>7<!-- old --></POS_></logo>", "pos_",
                     "<logo><POS_>42</POS_></logo>"},
        TSettingCase{"BookMissing", SetBookSetting, "<page mobilefile2=\"p.jpg\"/>", "pos_mobilefile2",
                     "<page mobilefile2=\"p.jpg\" pos_mobilefile2=\"42\"/>"},
        TSettingCase{"BookOtherCase", SetBookSetting, "<page POS_search_=\"3\"/>", "pos_search_",
                     "<page POS_search_=\"42\"/>"},
        TSettingCase{"BookChildElements", SetBookSetting, "<page><pos_>1</pos_><elem/><Pos_>2</Pos_></page>", "pos_",
                     "<page pos_=\"42\"><pos_>42</pos_><elem/><Pos_>42</Pos_></page>"}),
    [](const auto& info) { return std::string(info.param.Name); });

// What counts is the name and not the value: "size_1.jpg" stays, because it is the text of
// filename. pos_holder begins like a position but holds an element, so it is kept and gone into,
// and the size_ inside it becomes 0.
TEST(ZeroPairsTest, ZeroesAttributesAndLeafElementsOnly) {
  pugi::xml_document doc = Parse("<project pos_x=\"9\" title=\"t\"><background><pos_>123</pos_>"
                                 "<Size_>5</Size_><filename>size_1.jpg</filename></background>"
                                 "<pos_holder><size_>8</size_></pos_holder></project>");
  ZeroPairs(doc.document_element());
  EXPECT_EQ(Raw(doc.document_element()),
            "<project pos_x=\"0\" title=\"t\"><background><pos_>0</pos_><Size_>0</Size_>"
            "<filename>size_1.jpg</filename></background><pos_holder><size_>0</size_></pos_holder></project>");
}

TEST(XmlTextTest, IsUtf8WithItsDeclaration) {
  struct TCase {
    const char* Before;
    const char* After;
  };
  const TCase cases[] = {
      {"<book/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><book/>"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><!-- c --><book/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><book/>"},
      // A declaration without an encoding is UTF-8 already.
      {"<?xml version=\"1.0\"?><book/>", "<?xml version=\"1.0\"?><book/>"},
  };
  for (const TCase& c : cases) {
    // Each text is parsed afresh, so a declaration added or changed for one case cannot affect the
    // next.
    pugi::xml_document doc = Parse(c.Before);
    EXPECT_EQ(XmlText(doc), c.After) << c.Before;
  }
}

} // namespace
