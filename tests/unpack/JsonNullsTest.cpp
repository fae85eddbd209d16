// Values of a JSON text made null as it passes: the values picked by their
// path, and only they, become null; the rest of the text stays byte for
// byte.
#include "unpack/JsonNulls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ldk;

namespace {

// A path as text: keys as they are written, indices in brackets
// ("pages[1].picture").
std::string PathText(const TJsonPath& path) {
  std::string text;
  for (const TJsonStep& step : path) {
    if (step.InObject)
      text += (text.empty() ? "" : ".") + std::string(step.Key);
    else
      text += "[" + std::to_string(step.Index) + "]";
  }
  return text;
}

// Nulls the values at the given paths; records every path offered.
std::string Nulled(const std::string& text, const std::vector<std::string>& paths,
                   std::vector<std::string>* offered = nullptr) {
  return NullJsonValues(text, [&](const TJsonPath& path, std::string_view) {
    const std::string here = PathText(path);
    if (offered != nullptr) offered->push_back(here);
    for (const std::string& p : paths)
      if (p == here) return true;
    return false;
  });
}

TEST(JsonNulls, NullsThePickedValuesAndKeepsEveryOtherByte) {
  const struct {
    const char* Text;
    std::vector<std::string> Paths;
    const char* Expected;
  } cases[] = {
      {"{\n \"pages\": [\n  {\n   \"picture\": \"a.jpg\"\n  }\n ]\n}\n", {"pages[0].picture"},
       "{\n \"pages\": [\n  {\n   \"picture\": null\n  }\n ]\n}\n"},
      {R"({"a":[1,"x",{"b":"y"}],"c":"z"})", {"a[1]", "a[2].b"}, R"({"a":[1,null,{"b":null}],"c":"z"})"},
      // Values shorter than "null": the text grows.
      {R"({"a":1,"b":"","c":[0,true]})", {"a", "b", "c[0]"}, R"({"a":null,"b":null,"c":[null,true]})"},
      {R"([ "long value" , 2 ])", {"[0]", "[1]"}, R"([ null , null ])"},
      // A string that holds the text of JSON stays one value.
      {R"({"s":"{\"t\": [1, \"u\"]}, \\","t":"2"})", {"t"}, R"({"s":"{\"t\": [1, \"u\"]}, \\","t":null})"},
      // Keys as written, escapes and all.
      {R"({"k\"ey":"v","n":null})", {"k\\\"ey", "n"}, R"({"k\"ey":null,"n":null})"},
      {R"({"empty":{},"list":[],"x":-1.5e+3})", {"x"}, R"({"empty":{},"list":[],"x":null})"},
      {"\"alone\"", {""}, "null"},
      {R"({"a":"b"})", {}, R"({"a":"b"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Nulled(c.Text, c.Paths), c.Expected) << c.Text;
}

TEST(JsonNulls, OffersEveryScalarWithItsPathAndNoContainer) {
  std::vector<std::string> offered;
  Nulled(R"({"pages":[{"x":1,"els":[{"f":"a"},{}]},[]],"d":false})", {}, &offered);
  EXPECT_EQ(offered, (std::vector<std::string>{"pages[0].x", "pages[0].els[0].f", "d"}));
}

// The description reaches its file in pieces of a few kilobytes: cut
// anywhere, even inside a value or a key, the text comes out the same.
TEST(JsonNulls, GivesTheSameTextHoweverItsPiecesAreCut) {
  const std::string text = "{\"pages\": [{\"picture\": \"a\\\"b.jpg\", \"n\": -12.5e3, \"k\\\"\": true}, "
                           "{\"picture\": \"c.jpg\", \"e\": [null, {}]}], \"x\": false}";
  const TJsonNullPick pick = [](const TJsonPath& path, std::string_view) {
    return path.size() == 3 && (path[2].Key == "picture" || path[2].Key == "n" || path[2].Key == "k\\\"");
  };
  const std::string whole = NullJsonValues(text, pick);
  EXPECT_EQ(whole, "{\"pages\": [{\"picture\": null, \"n\": null, \"k\\\"\": null}, "
                   "{\"picture\": null, \"e\": [null, {}]}], \"x\": false}");
  for (size_t piece = 1; piece < 8; ++piece) {
    for (size_t first = 0; first < piece; ++first) {
      std::string out;
      TJsonStringSink sink(out);
      TJsonNulling nulling(sink, pick);
      nulling.Write(std::string_view(text).substr(0, first));
      for (size_t at = first; at < text.size(); at += piece) nulling.Write(std::string_view(text).substr(at, piece));
      nulling.Finish();
      EXPECT_EQ(out, whole) << "pieces of " << piece << " after " << first;
    }
  }
}

TEST(JsonNulls, RefusesATextThatIsNotOneJsonValue) {
  const struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"", "Invalid JSON text: no value at offset 0"},
      {"{\"a\": \"b}", "Invalid JSON text: a string without its end at offset 6"},
      {"{\"a\" 1}", "Invalid JSON text: no \":\" after a member name at offset 5"},
      {"{\"a\": 1,}", "Invalid JSON text: no member name at offset 8"},
      {"{1: 2}", "Invalid JSON text: no member name at offset 1"},
      {"[1 2]", "Invalid JSON text: no \",\" or end of the array at offset 3"},
      {"{\"a\": [1}", "Invalid JSON text: no \",\" or end of the array at offset 8"},
      {"[nul]", "Invalid JSON text: no value at offset 1"},
      {"[1] x", "Invalid JSON text: text after the value at offset 4"},
      {"[\"a\nb\"]", "Invalid JSON text: a control character in a string at offset 3"},
      {"{\"a\": ", "Invalid JSON text: no value at offset 6"},
  };
  for (const auto& c : cases) {
    try {
      Nulled(c.Text, {});
      ADD_FAILURE() << c.Text << ": no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Text;
    }
  }
}

TEST(JsonNulls, AStringValueStandsForItsText) {
  EXPECT_EQ(JsonStringText(R"("plain/name.png")"), "plain/name.png");
  EXPECT_EQ(JsonStringText(R"("q\"b\\s\u00e9\n")"), "q\"b\\s\xc3\xa9\n");
  EXPECT_EQ(JsonStringText(R"("")"), "");
  EXPECT_THROW(JsonStringText("null"), std::exception);
}

} // namespace
