// The feed list rules: removal by position, and where a read's title goes once the list may
// have changed under the read.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "podcast/feed_list.h"

namespace kestrune {
namespace {

std::vector<FeedRecord> Feeds(std::initializer_list<const char*> addresses) {
  std::vector<FeedRecord> feeds;
  for (const char* address : addresses) {
    feeds.push_back(FeedRecord{address, address});
  }
  return feeds;
}

std::vector<std::string> Names(const std::vector<FeedRecord>& feeds) {
  std::vector<std::string> names;
  for (const FeedRecord& feed : feeds) {
    names.push_back(feed.name);
  }
  return names;
}

TEST(RemoveFeed, LaterFeedsMoveUp) {
  std::vector<FeedRecord> feeds = Feeds({"a", "b", "c", "d", "e"});
  EXPECT_TRUE(RemoveFeed(feeds, 2));
  EXPECT_EQ(Names(feeds), (std::vector<std::string>{"a", "b", "d", "e"}));
  EXPECT_TRUE(RemoveFeed(feeds, 3));
  EXPECT_EQ(Names(feeds), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_FALSE(RemoveFeed(feeds, 3));
  EXPECT_EQ(feeds.size(), 3u);
}

struct ApplyCase {
  const char* name;
  std::vector<FeedRecord> feeds;
  std::size_t index;
  const char* address;
  std::optional<std::size_t> applied_at;
};

TEST(ApplyFeedTitle, GoesToTheFeedThatStillHasTheAddress) {
  const ApplyCase cases[] = {
      {"unchanged list", Feeds({"a", "b", "c"}), 1, "b", 1},
      {"an earlier feed was deleted", Feeds({"a", "c", "d"}), 3, "d", 2},
      {"an earlier feed was deleted, the index is another's", Feeds({"a", "c", "d"}), 1, "d", 2},
      {"the feed was deleted", Feeds({"a", "c"}), 1, "b", std::nullopt},
      {"the list shrank below the index", Feeds({"b"}), 3, "b", 0},
      {"a duplicate keeps its own title", Feeds({"x", "a", "x"}), 2, "x", 2},
      {"a moved duplicate: the first one", Feeds({"x", "a", "x"}), 1, "x", 0},
      {"empty list", {}, 0, "a", std::nullopt},
  };
  for (const ApplyCase& c : cases) {
    std::vector<FeedRecord> feeds = c.feeds;
    EXPECT_EQ(ApplyFeedTitle(feeds, c.index, c.address, "Title"), c.applied_at) << c.name;
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      const bool renamed = c.applied_at && *c.applied_at == i;
      EXPECT_EQ(feeds[i].name, renamed ? "Title" : c.feeds[i].name) << c.name << " at " << i;
      EXPECT_EQ(feeds[i].address, c.feeds[i].address) << c.name << " at " << i;
    }
  }
}

}  // namespace
}  // namespace kestrune
