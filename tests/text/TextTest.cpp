// The text helpers every module shares: INI reading, names, numbers.
#include "text/Ini.h"
#include "text/Numbers.h"
#include "text/Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace ldk;
using ldk::test::TTempFolder;
using ldk::test::WriteFile;

TEST(ReadIniString, FollowsTheIniRules) {
  TTempFolder tmp;
  const std::string text = "; comment\r\n[Other]\r\nnext=wrong\r\n[INFO]\r\n  Next  =   next.png  \r\nfirstpage=\r\n"
                           "lastpage = a = b\r\n";
  WriteFile(tmp / "info.ini", text);
  struct Case { const char* section; const char* key; const char* expected; };
  const Case cases[] = {
      {"info", "next", "next.png"},     // names without regard to case, blanks dropped
      {"Info", "NEXT", "next.png"},
      {"info", "firstpage", ""},        // present but empty
      {"info", "lastpage", "a = b"},    // value runs to the end of the line
      {"info", "music", "dflt"},        // missing key
      {"none", "next", "dflt"},         // missing section
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadIniString(tmp / "info.ini", c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
    // The text read where no file was written, as the book check reads it.
    EXPECT_EQ(ReadIniStringFromText(text, c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ReadIniString(tmp / "missing.ini", "info", "next", "dflt"), "dflt");
  EXPECT_EQ(ReadIniStringFromText("", "info", "next", "dflt"), "dflt");
}

TEST(SmallHelpers, NamesAndBlanks) {
  // Both kinds of slash occur, and the name starts after the last one.
  EXPECT_EQ(ExtractFileName("res\\other/search.txt"), "search.txt");
  // The dot belongs to the folder a.gif, so the name photo has no extension.
  EXPECT_EQ(ExtractFileExt("res/a.gif/photo"), "");
  EXPECT_EQ(ExtractFileExt("Back.JPG"), ".JPG");
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" a "));
}

TEST(DecimalHelpers, FollowTheLocaleSeparator) {
  {
    // The inner scope ends the German locale before the last check. Two dots in the input show
    // that each is replaced, not just the first.
    ldk::test::TLocaleGuard de("de_DE.UTF-8");
    EXPECT_EQ(DotToLocalDecimal("1.5.2"), "1,5,2");
  }
  EXPECT_EQ(DotToLocalDecimal("1.5"), "1.5");
}

TEST(NumberStrings, ParseAndCompare) {
  int32_t v = 0;
  EXPECT_TRUE(TryParseInt("42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(TryParseInt("-7", v));
  EXPECT_EQ(v, -7);
  // A dollar sign marks hexadecimal: 1 * 16 + 15 = 31.
  EXPECT_TRUE(TryParseInt("$1F", v));
  EXPECT_EQ(v, 31);
  EXPECT_FALSE(TryParseInt("12a", v));
  EXPECT_FALSE(TryParseInt("", v));
  // One above INT32_MAX fails, yet the same digits with a minus sign are INT32_MIN and pass, so
  // the range check has to take the sign into account.
  EXPECT_FALSE(TryParseInt("2147483648", v));
  EXPECT_TRUE(TryParseInt("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(TryParseInt("0xFFFFFFFF", v)); // hexadecimal is a 32-bit pattern
  EXPECT_EQ(v, -1);
  // Nine hexadecimal digits here need 33 bits, one too many for the pattern.
  EXPECT_FALSE(TryParseInt("0x100000000", v));
  int64_t w = 0;
  // The leading blank is accepted.
  EXPECT_TRUE(TryParseInt64(" -9223372036854775808", w));
  EXPECT_EQ(w, INT64_MIN);
  EXPECT_FALSE(TryParseInt64("9223372036854775808", w));
  EXPECT_TRUE(TryParseInt64("$FFFFFFFFFFFFFFFF", w));
  EXPECT_EQ(w, -1);

  // The comparison takes indexes into this list, not the strings themselves.
  const std::vector<std::string> list = {"10", "9", "b", "a", "x"};
  EXPECT_EQ(CompareNumberStrings(list, 0, 1), 1);   // numerically, not as text
  EXPECT_EQ(CompareNumberStrings(list, 1, 0), -1);
  EXPECT_EQ(CompareNumberStrings(list, 0, 0), 0);
  // Ascending text order would give 1 for "b" against "a".
  EXPECT_EQ(CompareNumberStrings(list, 2, 3), -1);  // neither parses: descending text
  EXPECT_EQ(CompareNumberStrings(list, 1, 4), 1);   // "x" counts as 0
}

// Names lose every control character at their ends; numbers only XML's
// white space, so that "\v5" stays no number while "\v" is a blank name.
TEST(Trim, NamesAndNumbersTrimTheirOwnBlanks) {
  struct Case { const char* Text; const char* Controls; const char* XmlSpace; };
  const Case cases[] = {
      {" \t\r\nab\n", "ab", "ab"},
      {"\x01" "a b\x1f", "a b", "\x01" "a b\x1f"},
      {"\v\f", "", "\v\f"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.Text, TBlanks::Controls), c.Controls) << c.Text;
    EXPECT_EQ(Trim(c.Text, TBlanks::XmlSpace), c.XmlSpace) << c.Text;
  }
  EXPECT_EQ(std::get<int32_t>(LocaleTextToNumber("\t 42 \n", TNumberKind::Integer)), 42);
  EXPECT_TRUE(IsBlank("\v"));
  try {
    LocaleTextToNumber("\v42", TNumberKind::Integer);
    ADD_FAILURE() << "\\v42 read as a number";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "\"\v42\" is not a valid number");
  }
  try {
    LocaleTextToNumber("4294967296", TNumberKind::Cardinal);
    ADD_FAILURE() << "4294967296 read as a Cardinal";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "\"4294967296\" is out of range for Cardinal (0..4294967295)");
  }
}
