// JSON written value by value must be the text nlohmann's dump(1, ' ',
// false, replace) makes of the same tree, byte for byte, whichever parts go
// as whole trees and whichever member by member: the book description's
// bytes (and so its identity) must not change with the way it is written.
#include "unpack/JsonWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace ldk;
using TJson = nlohmann::ordered_json;

namespace {

// Checks a streaming JSON writer against nlohmann's own dump. Stream walks a tree and feeds it to
// the writer, Streamed gathers the text in a string through a sink, and Dumped gives the text to
// expect. The depth passed along moves the border between typed calls and whole subtrees, so one
// tree is written along several call paths that must agree. The test of refusals leaves trees
// aside and makes calls in a wrong order, comparing the messages thrown.
std::string Dumped(const TJson& tree) { return tree.dump(1, ' ', false, TJson::error_handler_t::replace); }

// Streams tree into out, members and items one by one down to depth whole,
// whole trees below it; scalars through the typed calls where there is one.
void Stream(TJsonWriter& out, const TJson& tree, int whole) {
  // Only containers go whole here; a scalar at depth 0 still takes its typed call. With whole at
  // 1, {"a": [1]} has its braces and key written by calls and [1] handed over as a tree.
  if (tree.is_structured() && whole <= 0) {
    out.Value(tree);
  } else if (tree.is_object()) {
    out.BeginObject();
    for (const auto& [key, value] : tree.items()) {
      out.Key(key);
      Stream(out, value, whole - 1);
    }
    out.EndObject();
  } else if (tree.is_array()) {
    out.BeginArray();
    for (const TJson& item : tree) Stream(out, item, whole - 1);
    out.EndArray();
  } else if (tree.is_string()) {
    out.String(tree.get_ref<const std::string&>());
  } else if (tree.is_boolean()) {
    out.Bool(tree.get<bool>());
  } else if (tree.is_null()) {
    out.Null();
  } else if (tree.is_number_integer() && !tree.is_number_unsigned()) {
    // nlohmann counts unsigned numbers as integers too, so the second test is what sends them,
    // with the floating ones, to Value below.
    out.Int(tree.get<int64_t>());
  } else {
    out.Value(tree);
  }
}

std::string Streamed(const TJson& tree, int whole) {
  std::string text;
  TJsonStringSink sink(text);
  TJsonWriter out(sink);
  Stream(out, tree, whole);
  // Depth 0 means that each container begun was also ended. EXPECT lets the text still be returned
  // and compared.
  EXPECT_EQ(out.Depth(), 0u);
  return text;
}

TEST(JsonWriter, WritesTheTextNlohmannDumpsOfTheSameTree) {
  // The literal is cut after \xff because a hex escape would otherwise swallow the b that follows.
  // The bytes cover a byte that starts no sequence, sequences broken off by the next character,
  // and one cut by the end of the string.
  const std::string invalid = "a\xff" "b\xc3" "(\xe2\x82" "x\xf0\x9f\x98" "\xc3";
  const struct {
    const char* Name;
    TJson Tree;
  } cases[] = {
      {"scalars alone", TJson::array({1, -7, 0, true, false, nullptr, "x", ""})},
      {"empty containers", {{"a", TJson::object()}, {"b", TJson::array()}, {"c", {{"d", TJson::array()}}}}},
      {"nested", {{"pages", {{{"x", 1}, {"links", {{{"page", 2}, {"url", nullptr}}}}}, TJson::object()}},
                  {"n", 3}}},
      {"arrays of arrays", TJson::array({TJson::array({TJson::array({1, 2}), TJson::array()}), 3})},
      {"escapes", {{"q\"uote", "a\"b\\c/d"}, {"ctl", std::string("\x01\x1f\b\f\n\r\t\x7f", 8)}}},
      {"non-ASCII", {{"é", "Só título ✓ 😀"}, {"ß", TJson::array({"日本"})}}},
      {"invalid UTF-8 becomes U+FFFD", {{invalid, invalid}, {"list", TJson::array({invalid})}}},
      {"numbers", TJson::array({0.1, 1.0, -0.0, 1e-7, 1.5e20, 123456789.123, 0.30000000000000004,
                                std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                uint64_t(4294967295u), std::numeric_limits<double>::quiet_NaN()})},
      {"a deep chain", TJson::array({TJson::array({TJson::array({TJson::array({TJson::array(
                           {TJson::array({TJson::array({TJson::array({TJson::array({"deep"})})})})})})})})})},
  };
  for (const auto& c : cases) {
    // 0 hands a container over in one piece; 100 is deeper than these trees, so they go entirely
    // by single calls.
    for (int whole : {0, 1, 2, 3, 100}) {
      EXPECT_EQ(Streamed(c.Tree, whole), Dumped(c.Tree)) << c.Name << ", whole below depth " << whole;
    }
  }
}

TEST(JsonWriter, IndentsPastItsOwnRunOfSpaces) {
  // Deeper than the writer's run of 64 spaces.
  TJson tree = "leaf";
  // Wraps the leaf in 70 arrays, which puts it behind 70 spaces of indent. At 66 below, the outer
  // 66 arrays go by calls and the inner four as one tree that starts past the run of 64.
  for (int i = 0; i < 70; ++i) tree = TJson::array({tree, i});
  EXPECT_EQ(Streamed(tree, 100), Dumped(tree));
  EXPECT_EQ(Streamed(tree, 66), Dumped(tree));
}

TEST(JsonWriter, RefusesAValueWhereNoneCanGo) {
  std::string text;
  TJsonStringSink sink(text);
  const struct {
    const char* Name;
    void (*Steps)(TJsonWriter&);
    const char* Message;
  } cases[] = {
      {"a member without its key", [](TJsonWriter& w) { w.BeginObject().Int(1); },
       "JSON writer: a member of an object needs its key first"},
      {"a key in an array", [](TJsonWriter& w) { w.BeginArray().Key("x"); }, "JSON writer: a key outside an object"},
      {"a key after a key", [](TJsonWriter& w) { w.BeginObject().Key("x").Key("y"); },
       "JSON writer: a key outside an object"},
      {"an object ended as an array", [](TJsonWriter& w) { w.BeginObject().EndArray(); },
       "JSON writer: no array to end here"},
      {"an object ended after a key", [](TJsonWriter& w) { w.BeginObject().Key("x").EndObject(); },
       "JSON writer: no object to end here"},
      {"nothing to end", [](TJsonWriter& w) { w.EndObject(); }, "JSON writer: no object to end here"},
  };
  for (const auto& c : cases) {
    // A new writer for each case, since the one before is left with a container open or a key
    // waiting.
    TJsonWriter out(sink);
    try {
      c.Steps(out);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
  }
}

} // namespace
