// The contents file read as the outline takes it: levels as nested, items
// that open no page left out with a warning and their items moved up.
#include "document/BookContents.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ldk;

namespace {

// Runs ReadContents on XML given as text and compares the flat list it returns with the warnings
// it hands to a callback. The list keeps document order, and nesting survives as a level number in
// the entries. TRead holds both results of one call, filled by Read; text that is no contents file
// raises instead.
struct TRead {
  std::vector<TContentsEntry> Entries;
  std::vector<std::string> Warnings;
};

// The page count is the upper bound for an item's page: with the default, 12 is the last valid
// page and 13 the first refused.
TRead Read(const std::string& xml, int pages = 12) {
  TRead read;
  read.Entries = ReadContents(xml, pages, [&](const std::string& w) { read.Warnings.push_back(w); });
  return read;
}

} // namespace

TEST(ReadContents, NestedItemsGiveTheirLevels) {
  const TRead read = Read(R"(<?xml version="1.0" encoding="UTF-8"?>
<toc title="A Small Book of Leaves">
  <item title="Cover" page="1"/>
  <item title="Trees" page="3">
    <item title="Oak" page="3"/>
    <item title="Maples" page="4"><item title="Field maple" page="5"/></item>
  </item>
  <item title="Making your own book" page="12"/>
</toc>)");
  // Title, page, level: Field maple lies in Maples, which lies in Trees, hence 2. Two items may
  // open the same page, as Trees and Oak do.
  const std::vector<TContentsEntry> expected = {{"Cover", 1, 0},  {"Trees", 3, 0},       {"Oak", 3, 1},
                                                {"Maples", 4, 1}, {"Field maple", 5, 2}, {"Making your own book", 12, 0}};
  EXPECT_EQ(read.Entries, expected);
  EXPECT_TRUE(read.Warnings.empty());
}

TEST(ReadContents, AnItemThatOpensNoPageGoesAndItsItemsMoveUp) {
  const TRead read = Read(R"(<toc>
  <item title="Lost" page="13"><item title="Kept" page="2"/></item>
  <item page="4"/>
  <item title="Zero" page="0"/>
  <item title="Word" page="two"/>
  <item title="Half" page="3.5"/>
</toc>)");
  // Kept was nested in Lost and takes level 0 instead of 1, because its parent is gone.
  const std::vector<TContentsEntry> expected = {{"Kept", 2, 0}};
  EXPECT_EQ(read.Entries, expected);
  // The second item has a valid page and goes for its missing title. 3.5 is not cut down to 3.
  const std::vector<std::string> warnings = {
      "Contents: \"Lost\" opens page \"13\", which the book does not have, so it is left out",
      "Contents: an item without a title is left out",
      "Contents: \"Zero\" opens page \"0\", which the book does not have, so it is left out",
      "Contents: \"Word\" opens page \"two\", which the book does not have, so it is left out",
      "Contents: \"Half\" opens page \"3.5\", which the book does not have, so it is left out"};
  EXPECT_EQ(read.Warnings, warnings);
}

TEST(ReadContents, ItemsNestedTooDeepAreLeftOutWithOneWarning) {
  std::string xml = "<toc>";
  for (int i = 0; i < 40; ++i) xml += "<item title=\"L" + std::to_string(i) + "\" page=\"1\">";
  for (int i = 0; i < 40; ++i) xml += "</item>";
  xml += "</toc>";
  const TRead read = Read(xml);
  // L0 to L31 stay, at levels 0 to 31; the eight items from L32 on share one warning.
  ASSERT_EQ(read.Entries.size(), 32u);
  EXPECT_EQ(read.Entries.back(), (TContentsEntry{"L31", 1, 31}));
  EXPECT_EQ(read.Warnings, std::vector<std::string>{"Contents: the items nested deeper than 32 levels are left out"});
}

TEST(ReadContents, TextThatIsNoContentsFileRaises) {
  EXPECT_EQ(ldk::test::MessageOf([] { Read("<toc><item"); }),
            "Contents: not XML: Error parsing start element tag at byte 9");
  EXPECT_EQ(ldk::test::MessageOf([] { Read("<search pages=\"3\"/>"); }),
            "Contents: the root element is <search>, not <toc>");
}
