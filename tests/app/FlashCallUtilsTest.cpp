#include "app/FlashCallUtils.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ldk;

namespace {

using TTexts = std::optional<std::vector<std::string>>;

TTexts TextsOf(const TFlashParamParser& parser) {
  if (!parser.ArgumentTexts()) return std::nullopt;
  return *parser.ArgumentTexts();
}

} // namespace

TEST(FlashCallUtils, OutcomeTable) {
  struct Case {
    const char* request;
    bool invoke;
    const char* name;
    TTexts texts;
  };
  const Case cases[] = {
      // not well-formed
      {"<invoke name=\"fullscreen_error\"><arguments></arguments>", false, "", std::nullopt},
      {"<invoke name=\"a\"></Invoke>", false, "", std::nullopt},
      {"just some text", false, "", std::nullopt},
      {"", false, "", std::nullopt},
      {"<invoke name=\"a\"/><invoke name=\"b\"/>", false, "", std::nullopt},
      {"<invoke name=\"a\" name=\"b\"/>", false, "", std::nullopt},
      {"<invoke name=\"a&b\"/>", false, "", std::nullopt},
      {"<invoke name=\"a\"><arguments><string>&nbsp;</string></arguments></invoke>", false, "",
       std::nullopt},
      {"<invoke name=\"a\"/>trailing", false, "", std::nullopt},
      {"<?xml version=\"1.0\"?><invoke name=\"a\"/>", false, "", std::nullopt},
      // well-formed, no top-level invoke
      {"<call name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<outer><invoke name=\"fullscreen_error\"><arguments/></invoke></outer>", false, "",
       std::nullopt},
      {"<INVOKE name=\"fullscreen_error\"><arguments/></INVOKE>", false, "", std::nullopt},
      // invoke without arguments
      {"<invoke name=\"fullscreen_error\" returntype=\"xml\"/>", true, "fullscreen_error",
       std::vector<std::string>{}},
      {"<invoke name=\"x\"><Arguments><string>a</string></Arguments></invoke>", true, "x",
       std::vector<std::string>{}},
      // the attribute in another case, or missing
      {"<invoke Name=\"fullscreen_error\"><arguments/></invoke>", true, "", std::vector<std::string>{}},
      {"<invoke><arguments><string>a</string></arguments></invoke>", true, "",
       std::vector<std::string>{"a"}},
      // invoke with arguments
      {"<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments></arguments></invoke>", true,
       "fullscreen_error", std::vector<std::string>{}},
      {"<invoke name=\"go\" returntype=\"xml\"><arguments><string>a &lt;b&gt; &amp; &quot;c&quot;</string>"
       "<number>2.5</number><true/><null/><undefined/></arguments></invoke>",
       true, "go", std::vector<std::string>{"a <b> & \"c\"", "2.5", "", "", ""}},
      {"<invoke name=\"n\"><arguments><array><property id=\"0\"><string>x</string></property>"
       "<property id=\"1\"><number>1</number></property></array><![CDATA[<raw>]]></arguments></invoke>",
       true, "n", std::vector<std::string>{"x1", "<raw>"}},
      {"  <!-- before -->\n<invoke name=\"seite &#252;\">\n  <arguments>\n    <string>\xC3\xBC</string>\n"
       "  </arguments>\n</invoke>\n",
       true, "seite \xC3\xBC", std::vector<std::string>{"\xC3\xBC"}},
  };
  for (const auto& c : cases) {
    TFlashParamParser parser(c.request);
    EXPECT_EQ(parser.HasInvoke(), c.invoke) << c.request;
    EXPECT_EQ(parser.GetFunctionName(), c.name) << c.request;
    EXPECT_EQ(TextsOf(parser), c.texts) << c.request;
  }
}

TEST(FlashCallUtils, NameIsReadVerbatim) {
  // The name is data: a script text is returned as it is, never looked into.
  TFlashParamParser parser(
      "<invoke name=\"function(a){document.title=&apos;x&apos;+a}\" returntype=\"xml\">"
      "<arguments><string>1</string></arguments></invoke>");
  EXPECT_EQ(parser.GetFunctionName(), "function(a){document.title='x'+a}");
  ASSERT_NE(parser.ArgumentTexts(), nullptr);
  EXPECT_EQ(*parser.ArgumentTexts(), std::vector<std::string>{"1"});
}

TEST(FlashCallUtils, DeepNestingDoesNotExhaustTheStack) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<array><property id=\"0\">";
  deep += "<string>bottom</string>";
  for (int i = 0; i < 200000; ++i) deep += "</property></array>";
  TFlashParamParser parser("<invoke name=\"deep\"><arguments>" + deep + "</arguments></invoke>");
  EXPECT_EQ(parser.GetFunctionName(), "deep");
  ASSERT_NE(parser.ArgumentTexts(), nullptr);
  EXPECT_EQ(*parser.ArgumentTexts(), std::vector<std::string>{"bottom"});
}
