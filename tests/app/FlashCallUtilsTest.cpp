/*
 * Checks how a call request in XML is turned into a function name and a list of argument texts,
 * and which calls toggle full screen. One table pairs requests with the three things the parser
 * reports: whether there is an invoke, its name and its texts. Separate tests cover a name that is
 * script text and nesting far deeper than a call stack could follow. The last test reads its cases
 * from a JSON file and feeds the parsed name and the request to TogglesFullScreen.
 */
#include "app/FlashCallUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>

using namespace ldk;

namespace {

using TTexts = std::optional<std::vector<std::string>>;

// Copies the list behind the pointer into an optional, so that a null pointer (no invoke) stays
// distinct from an empty list (an invoke without usable arguments) and both can be compared in one
// EXPECT_EQ.
TTexts TextsOf(const TFlashParamParser& parser) {
  if (!parser.ArgumentTexts()) return std::nullopt;
  return *parser.ArgumentTexts();
}

} // namespace

TEST(FlashCallUtils, OutcomeTable) {
  struct Case {
    // Being a C string, a request ends at its first zero byte, so the table can hold character
    // zero only as a reference such as &#0;.
    const char* request;
    // False both for malformed text and for well-formed text whose top element is something else,
    // such as <call>; the parser's answers do not tell the two apart.
    bool invoke;
    // Empty in two situations: there is no invoke, or the invoke has no attribute spelled exactly
    // name. Name="..." and p:name="..." both leave it empty while invoke is true.
    const char* name;
    // nullopt goes with invoke false. An empty vector means the invoke has no arguments element,
    // an empty one, or a first argument that holds elements. Empty elements still take a place:
    // the "go" row expects five entries, the last three being "" for true, null and undefined.
    TTexts texts;
  };
  // Some rows sit right at a limit. &#4294967305; is 2^32 + 9, which would pass as a tab (9) if
  // the number wrapped at 32 bits, so it must be refused. &#x10FFFF; is the last code point and is
  // accepted, &#x110000; is one past it. In a<![CDATA[]]&gt;]]><!-- c -->b the section's content
  // is taken literally and the comment dropped, giving a]]&gt;b. CDATA directly under arguments is
  // an entry of its own, but whitespace between arguments is not, as the last row shows.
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
      {"<!DOCTYPE invoke><!DOCTYPE invoke><invoke name=\"fullscreen_error\"/>", false, "", std::nullopt},
      // "]]>" ends a CDATA section and nothing else
      {"<invoke name=\"fullscreen_error\"><arguments>]]></arguments></invoke>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments><string>a]]>b</string></arguments></invoke>", false, "",
       std::nullopt},
      // references to what is not an XML character
      {"<invoke name=\"fullscreen_error\"><arguments><string>&#0;</string></arguments></invoke>", false, "",
       std::nullopt},
      {"<invoke name=\"fullscreen_error&#x1;\"/>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments>&#xD800;</arguments></invoke>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments>&#xFFFE;</arguments></invoke>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments>&#x110000;</arguments></invoke>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments>&#4294967305;</arguments></invoke>", false, "",
       std::nullopt},
      // raw characters that XML does not allow, wherever they are
      {"<invoke name=\"fullscreen_error\"><arguments><string>\x01</string></arguments></invoke>", false, "",
       std::nullopt},
      {"<invoke name=\"fullscreen_error\x1b\"/>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><!-- \x7f is fine, \x0c is not --></invoke>", false, "",
       std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments>\xEF\xBF\xBF</arguments></invoke>", false, "",
       std::nullopt},
      {"<invoke name=\"fullscreen_error\"><!-- a -- b --></invoke>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><!-- a ---></invoke>", false, "", std::nullopt},
      // names that namespaces do not allow
      {"<invoke p:name=\"x\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><p:arguments/></invoke>", false, "", std::nullopt},
      {"<p:invoke name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke a:b:c=\"1\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke :a=\"1\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke a:=\"1\" xmlns:a=\"urn:a\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke xmlns:p=\"\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke xmlns:xml=\"urn:a\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke xmlns:p=\"http://www.w3.org/XML/1998/namespace\" name=\"fullscreen_error\"/>", false, "",
       std::nullopt},
      {"<invoke xmlns:xmlns=\"urn:a\" name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<invoke xmlns=\"http://www.w3.org/2000/xmlns/\" name=\"fullscreen_error\"/>", false, "",
       std::nullopt},
      {"<invoke xmlns:a=\"urn:a\" xmlns:b=\"urn:a\" a:n=\"1\" b:n=\"2\" name=\"fullscreen_error\"/>", false,
       "", std::nullopt},
      {"<invoke name=\"fullscreen_error\"><arguments xmlns:p=\"urn:a\"/><p:x/></invoke>", false, "",
       std::nullopt},
      {"<invoke name=\"fullscreen_error\"><?p:x data?></invoke>", false, "", std::nullopt},
      // well-formed, no top-level invoke
      {"<call name=\"fullscreen_error\"/>", false, "", std::nullopt},
      {"<outer><invoke name=\"fullscreen_error\"><arguments/></invoke></outer>", false, "",
       std::nullopt},
      {"<INVOKE name=\"fullscreen_error\"><arguments/></INVOKE>", false, "", std::nullopt},
      {"<p:invoke xmlns:p=\"urn:a\" name=\"fullscreen_error\"><arguments/></p:invoke>", false, "",
       std::nullopt},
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
      // the list ends at the first argument with elements inside: it has no single text
      {"<invoke name=\"n\"><arguments><string>s</string><array><property id=\"0\"><string>x</string></property>"
       "<property id=\"1\"><number>1</number></property></array><![CDATA[<raw>]]></arguments></invoke>",
       true, "n", std::vector<std::string>{"s"}},
      {"<invoke name=\"n\"><arguments><object><property id=\"a\"><string>x</string></property></object>"
       "<string>after</string></arguments></invoke>",
       true, "n", std::vector<std::string>{}},
      {"<invoke name=\"n\"><arguments><![CDATA[<raw>]]><string>a<![CDATA[]]&gt;]]><!-- c -->b</string>"
       "</arguments></invoke>",
       true, "n", std::vector<std::string>{"<raw>", "a]]&gt;b"}},
      // well-formed: "]]>" escaped or in an attribute, references to XML characters, namespaces declared
      {"<invoke name=\"fullscreen_error\" note=\"]]>\"><arguments><string>]]&gt;&#x9;&#10;&#x10FFFF;\x7f"
       "</string></arguments></invoke>",
       true, "fullscreen_error", std::vector<std::string>{"]]>\t\n\xF4\x8F\xBF\xBF\x7f"}},
      {"<invoke xmlns:p=\"urn:a\" p:name=\"other\" name=\"fullscreen_error\" xml:lang=\"en\">"
       "<arguments xmlns=\"urn:b\"><p:string>a</p:string></arguments></invoke>",
       true, "fullscreen_error", std::vector<std::string>{"a"}},
      {"<invoke xmlns:p=\"urn:a\" p:name=\"fullscreen_error\"><arguments/></invoke>", true, "",
       std::vector<std::string>{}},
      {"<invoke xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" a:n=\"1\" b:n=\"2\" name=\"x\"/>", true, "x",
       std::vector<std::string>{}},
      // bytes that are not UTF-8 read as the replacement character, as a conversion to text gives them
      {"<invoke name=\"a\xFF\"><arguments><string>\xC3</string></arguments></invoke>", true,
       "a\xEF\xBF\xBD", std::vector<std::string>{"\xEF\xBF\xBD"}},
      {"  <!-- before -->\n<invoke name=\"seite &#252;\">\n  <arguments>\n    <string>\xC3\xBC</string>\n"
       "  </arguments>\n</invoke>\n",
       true, "seite \xC3\xBC", std::vector<std::string>{"\xC3\xBC"}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the request
  // printed with each check tells which row failed.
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
  // Decoding &apos; to an apostrophe is the only change to the attribute's text; the braces,
  // parentheses and plus sign come through untouched.
  EXPECT_EQ(parser.GetFunctionName(), "function(a){document.title='x'+a}");
  // Must stop the test on null, since the next line dereferences the pointer.
  ASSERT_NE(parser.ArgumentTexts(), nullptr);
  EXPECT_EQ(*parser.ArgumentTexts(), std::vector<std::string>{"1"});
}

// Each of the 200000 rounds opens two elements, so the innermost text lies some 400000 levels
// down. A parser that recursed once per element would need that many stack frames.
TEST(FlashCallUtils, DeepNestingDoesNotExhaustTheStack) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<array><property id=\"0\">";
  // Resolving p here means finding a declaration made on the outermost element. If it were lost on
  // the way, the request would count as malformed and the name below would be empty.
  deep += "<p:string>bottom</p:string>";
  // Closes in the reverse order of the opening, property before array; any other order would make
  // the whole request malformed.
  for (int i = 0; i < 200000; ++i) deep += "</property></array>";
  // The prefix is declared at the top, used at the bottom; the deep array
  // has no single text, so the list ends before it.
  TFlashParamParser parser("<invoke name=\"deep\" xmlns:p=\"urn:p\"><arguments><string>first</string>" + deep +
                           "<string>after</string></arguments></invoke>");
  EXPECT_EQ(parser.GetFunctionName(), "deep");
  ASSERT_NE(parser.ArgumentTexts(), nullptr);
  // "after" is a plain string but must be missing: the list stops at the array instead of skipping
  // it, so positions never shift.
  EXPECT_EQ(*parser.ArgumentTexts(), std::vector<std::string>{"first"});
}

// The table of cases the web export's page runs too. Each request is the
// page's text for its call, and the name the one read back from it.
TEST(FlashCallUtils, FullScreenCallsAsTheSharedTableSays) {
  std::ifstream in(std::string(LEAFDECK_SOURCE_DIR) + "/tests/data/fullscreen-call-cases.json");
  // Stops here when the file cannot be opened, rather than letting the JSON parser throw on an
  // unreadable stream.
  ASSERT_TRUE(in);
  const nlohmann::json table = nlohmann::json::parse(in);
  // Without this an empty table would pass, because the loop below would check nothing.
  ASSERT_FALSE(table.at("cases").empty());
  for (const nlohmann::json& c : table.at("cases")) {
    // at() throws when a key is missing, so an incomplete case fails the test instead of being
    // read as a default value.
    const std::string request = c.at("request");
    const std::string name = c.at("name");
    // Confirms that the table's name is what the parser really reads from the request, so the next
    // check uses a pair that belongs together.
    EXPECT_EQ(TFlashParamParser(request).GetFunctionName(), name) << request;
    EXPECT_EQ(TogglesFullScreen(name, request), c.at("toggles").get<bool>()) << request;
  }
}
