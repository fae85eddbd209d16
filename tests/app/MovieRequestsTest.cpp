/*
 * Checks how a movie's requests are decided: which display change a request string causes in the
 * current full-screen state, and how a link is classed and perhaps refused. Display cases sit in
 * the code, link cases in a JSON file read at run time.
 */
#include "app/MovieRequests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

using namespace ldk;

TEST(MovieRequests, ADisplayStateRequestSetsTheStateAskedForOnlyTheCallToggles) {
  using C = TDisplayChange;
  // Names are matched by exact case: windowed, "fullScreen" gives Enter but "FullScreen" gives
  // None.
  const struct {
    const char* Request;
    bool Full;
    C Change;
  } cases[] = {
      {"fullScreen", true, C::None},          {"fullScreen", false, C::Enter},
      {"fullScreenInteractive", true, C::None}, {"fullScreenInteractive", false, C::Enter},
      {"normal", true, C::Leave},             {"normal", false, C::None},
      {"toggle", true, C::Leave},             {"toggle", false, C::Enter},
      {"FullScreen", false, C::None},         {"", true, C::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayChangeFor(c.Request, c.Full), c.Change) << c.Request << (c.Full ? " full" : " windowed");
}

TEST(MovieRequests, LinksAsTheSharedTableSays) {
  std::ifstream in(std::string(LEAFDECK_SOURCE_DIR) + "/tests/data/link-cases.json");
  ASSERT_TRUE(in) << "tests/data/link-cases.json";
  const auto table = nlohmann::json::parse(in);
  // Without a minimum size, an emptied table would pass, since the loop would check nothing.
  ASSERT_GE(table.at("cases").size(), 10u);
  for (const auto& c : table.at("cases")) {
    const std::string url = c.at("url");
    const std::string kind = c.at("kind");
    // Any other kind, even a misspelt one, counts as Refused.
    const TLinkKind expected = kind == "web" ? TLinkKind::Web : kind == "mail" ? TLinkKind::Mail : TLinkKind::Refused;
    EXPECT_EQ(LinkKindOf(url), expected) << url;
    EXPECT_EQ(LinkRefusal(url, c.at("sinceInput").get<long long>(), c.at("screenSaver").get<bool>()),
              c.at("refusal").get<std::string>())
        << url << " " << c.at("sinceInput");
  }
}
