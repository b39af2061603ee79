#include "stream/redirect_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

TEST(RedirectChainTest, RedirectStatuses) {
  for (const std::int32_t status : {301, 302, 303, 307, 308}) {
    EXPECT_TRUE(IsRedirectStatus(status)) << status;
  }
  for (const std::int32_t status : {0, 200, 300, 304, 305, 306, 309, 400, 404}) {
    EXPECT_FALSE(IsRedirectStatus(status)) << status;
  }
}

TEST(RedirectChainTest, FollowsUntilItMustEnd) {
  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> locations;  // answered in turn by Current()
    std::size_t followed;  // how many are followed before the chain ends (all: none ends it)
    std::string last_path;
  };
  const auto hops = [](int count) {
    std::vector<std::optional<std::string>> locations;
    for (int hop = 1; hop <= count; ++hop) {
      locations.emplace_back("/hop-" + std::to_string(hop));
    }
    return locations;
  };
  const Case cases[] = {
      {"one", {"http://edge.example/x"}, 1, "/x"},
      {"five in a row", hops(5), 5, "/hop-5"},
      {"a sixth", hops(6), 5, "/hop-5"},
      {"back to the start", {"/b", "http://start.example/a"}, 1, "/b"},
      {"to itself", {"/a"}, 0, "/a"},
      {"to itself in other words", {"./x/../a"}, 0, "/a"},
      {"around a loop", {"/b", "/c", "/b"}, 2, "/c"},
      {"no Location", {std::nullopt}, 0, "/a"},
      {"no station address", {"/b", "ftp://start.example/"}, 1, "/b"},
  };
  for (const Case& c : cases) {
    RedirectChain chain(StationAddress{"start.example", 80, "/a", false});
    std::size_t followed = 0;
    for (const std::optional<std::string>& location : c.locations) {
      if (!chain.Follow(location)) {
        break;
      }
      ++followed;
    }
    EXPECT_EQ(followed, c.followed) << c.name;
    EXPECT_EQ(chain.Current().path, c.last_path) << c.name;
  }
}

}  // namespace
}  // namespace kestrune
