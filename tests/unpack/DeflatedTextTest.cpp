// The description held deflated until it is written: what comes back is
// what went in, however it was cut into writes.
#include "unpack/DeflatedText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace ldk;

namespace {

// Text like a description's: repeated keys, varying numbers, a few long
// runs of random bytes that do not deflate.
std::string DescriptionLike(size_t bytes) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < bytes) {
    text += "   {\n    \"kind\": \"text\",\n    \"left\": " + std::to_string(random() % 2000) + ",\n";
    if (random() % 50 == 0)
      for (int i = 0; i < 3000; ++i) text += char(random());
  }
  text.resize(bytes);
  return text;
}

TEST(DeflatedText, GivesBackWhatWasWrittenInAnyPieces) {
  for (const size_t bytes : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(3) << 20}) {
    const std::string text = DescriptionLike(bytes);
    TDeflatedText held;
    std::mt19937 random(11);
    for (size_t at = 0; at < text.size();) {
      // Mostly a few bytes, now and then more than the writes gathered.
      const size_t piece = random() % 20 == 0 ? random() % 200000 : random() % 12;
      held.Write(std::string_view(text).substr(at, piece));
      at += piece;
    }
    EXPECT_EQ(held.Length(), bytes);
    const std::string back = held.Inflated();
    EXPECT_TRUE(back == text) << bytes << " bytes came back as " << back.size();
    // Asked again, the same.
    EXPECT_TRUE(held.Inflated() == text) << bytes;
  }
}

TEST(DeflatedText, HoldsADescriptionInAFractionOfItsLength) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "   {\n    \"kind\": \"text\",\n    \"left\": " + std::to_string(i % 1000) + ",\n    \"link\": null\n   },\n";
  TDeflatedText held;
  held.Write(text);
  held.Inflated();
  EXPECT_LT(held.DeflatedLength() * 20, text.size()) << held.DeflatedLength() << " of " << text.size();
}

TEST(DeflatedText, TakesNoWriteOnceInflated) {
  TDeflatedText held;
  held.Write("{}");
  EXPECT_EQ(held.Inflated(), "{}");
  try {
    held.Write("\n");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The book description is complete already");
  }
}

} // namespace
