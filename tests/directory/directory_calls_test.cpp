#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory/community_directory.h"
#include "directory/directory_calls.h"
#include "directory/identity_store.h"
#include "directory/service_directory.h"
#include "directory_test_support.h"

namespace kestrune {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;

using testing::kBase;
using testing::kTestTimeouts;

std::vector<std::string> Paths(const LoopbackServer& server) {
  std::vector<std::string> paths;
  for (const RecordedRequest& request : server.Requests()) {
    paths.push_back(request.path + "?" + request.query);
  }
  return paths;
}

// One errand of the service carries one identity: asked for by its first request and by no
// later one, even when the asking failed. The next errand asks the store again, which has kept
// the identity it got, and no failure.
TEST(DirectoryCallsTest, TheServiceAsksForTheIdentityOncePerErrand) {
  const struct {
    std::string id_answer;
    std::string identity;  // what the errand's requests carry
    // What a later errand sends for the genres; the identity request is matched by its start.
    std::vector<std::string> next_errand;
  } cases[] = {
      {"<r><id>KS7</id></r>", "KS7", {kBase + "getGenres.php?id=KS7"}},
      {"not xml", "", {kBase + "getID.php?imei=", kBase + "getGenres.php?id="}},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.SetAnswer(kBase + "getID.php", c.id_answer);
    server.SetAnswer(kBase + "getGenres.php", "<g><genre>Rock</genre></g>");
    server.SetAnswer(kBase + "getNews.php", "<n><news>Hello</news></n>");
    DirectoryClient client(server.Host(), kTestTimeouts);
    IdentityStore store(client);
    ServiceDirectory directory(store);

    DirectoryCalls calls(directory, client);
    EXPECT_EQ(calls.CarriedIdentity(), std::nullopt) << c.id_answer;
    EXPECT_TRUE(calls.Genres()) << c.id_answer;
    EXPECT_TRUE(calls.News()) << c.id_answer;
    EXPECT_EQ(calls.CarriedIdentity(), c.identity) << c.id_answer;
    EXPECT_EQ(store.RequestCount(), 1u) << c.id_answer;
    std::vector<std::string> sent = Paths(server);
    ASSERT_EQ(sent.size(), 3u) << c.id_answer;
    EXPECT_TRUE(sent[0].starts_with(kBase + "getID.php?imei=")) << sent[0];
    EXPECT_EQ(sent[1], kBase + "getGenres.php?id=" + c.identity);
    EXPECT_EQ(sent[2], kBase + "getNews.php?id=" + c.identity);

    EXPECT_TRUE(DirectoryCalls(directory, client).Genres()) << c.id_answer;
    sent = Paths(server);
    ASSERT_EQ(sent.size(), 3 + c.next_errand.size()) << c.id_answer;
    for (std::size_t i = 0; i < c.next_errand.size(); ++i) {
      const std::string& expected = c.next_errand[i];
      if (expected.ends_with("?imei=")) {
        EXPECT_TRUE(sent[3 + i].starts_with(expected)) << sent[3 + i];
      } else {
        EXPECT_EQ(sent[3 + i], expected);
      }
    }
  }
}

// Every call of the service carries the identity (the hot picks, which it has none of, still
// obtain it on the way); none of the community directory's asks for one, though each that
// sends anything reaches the server.
TEST(DirectoryCallsTest, OnlyTheServiceAsksForTheIdentity) {
  StationList results;
  const struct {
    const char* call;
    std::function<void(DirectoryCalls&)> make;
    const char* community_path;  // the community request it sends, or none
  } cases[] = {
      {"LookUp",
       [](DirectoryCalls& calls) {
         calls.LookUp(StationKey{"a.example/", "id-a"});
       },
       "/xml/stations/byuuid"},
      {"Genres", [](DirectoryCalls& calls) { calls.Genres(); }, "/xml/tags"},
      {"News", [](DirectoryCalls& calls) { calls.News(); }, nullptr},
      {"Search", [&](DirectoryCalls& calls) { calls.Search(SearchQuery{}, results); },
       "/xml/stations/search"},
      {"HotPicks", [&](DirectoryCalls& calls) { calls.HotPicks(4, results); },
       "/xml/stations/search"},
      {"Report", [](DirectoryCalls& calls) { calls.Report("b.example/"); }, nullptr},
      {"Rate",
       [](DirectoryCalls& calls) {
         calls.Rate(StationKey{"c.example/", "id-c"});
       },
       "/xml/url/id-c"},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    DirectoryClient client(server.Host(), kTestTimeouts);

    int fetches = 0;
    IdentityStore store([&fetches] {
      ++fetches;
      return DirectoryResult<std::string>{0, std::string("KS7")};
    });
    ServiceDirectory service(store);
    DirectoryCalls service_calls(service, client);
    c.make(service_calls);
    EXPECT_EQ(service_calls.CarriedIdentity(), "KS7") << c.call;
    EXPECT_EQ(fetches, 1) << c.call;

    CommunityDirectory community(std::make_unique<CommunityServers>("http://" + server.Host()));
    const std::size_t before = server.Requests().size();
    DirectoryCalls community_calls(community, client);
    c.make(community_calls);
    EXPECT_EQ(community_calls.CarriedIdentity(), std::nullopt) << c.call;
    const std::vector<RecordedRequest> sent = server.Requests();
    if (c.community_path != nullptr) {
      ASSERT_EQ(sent.size(), before + 1) << c.call;
      EXPECT_EQ(sent.back().path, c.community_path) << c.call;
    } else {
      EXPECT_EQ(sent.size(), before) << c.call;
    }
  }
}

}  // namespace
}  // namespace kestrune
