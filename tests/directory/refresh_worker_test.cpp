#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/community_directory.h"
#include "directory/refresh_worker.h"
#include "directory_test_support.h"
#include "platform/recording_message_target.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

using testing::kBase;
using testing::kTestTimeouts;

StationFields Favorite(std::string name, std::string url) {
  StationFields fields;
  fields.name = std::move(name);
  fields.url = std::move(url);
  return fields;
}

// A directory that knows every station by the same answer, plus genres and news.
void ServeDirectory(LoopbackServer& server) {
  server.SetAnswer(kBase + "getID.php", "<r><id>KS7</id></r>");
  server.SetAnswer(kBase + "getStation.php",
                   "<r><station><name>Fresh</name><bitrate>96</bitrate></station></r>");
  server.SetAnswer(kBase + "getGenres.php", "<g><genre>Rock</genre></g>");
  server.SetAnswer(kBase + "getNews.php", "<n><news>Hello</news></n>");
}

TEST(RefreshWorkerTest, ListFailureIsReportedWithItsIdentity) {
  LoopbackServer server;
  ServeDirectory(server);
  server.SetAnswer(kBase + "getGenres.php", "not xml");
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);
  RecordingMessageTarget target;
  RefreshWorker worker(client, store, target);
  AppSettings settings;
  ASSERT_TRUE(worker.Start(settings));
  const RefreshResult result = testing::TakeRefreshResult(target, worker);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->error, 0);
  EXPECT_EQ(result.failure->identity, "KS7");
  EXPECT_FALSE(result.genres);
  EXPECT_FALSE(result.news);
  EXPECT_EQ(server.Requests().back().path, kBase + "getGenres.php");  // no news request
}

TEST(RefreshWorkerTest, StartDuringARunQueuesASecondRunOnTheFavoritesOfThen) {
  LoopbackServer server;
  ServeDirectory(server);
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string("KS7")}; });
  RecordingMessageTarget target;
  RefreshWorker worker(client, store, target);
  AppSettings favorites;
  favorites.Add(Favorite("A", "a.example/a"));

  server.HoldAnswers(true);  // the first run stays in its lookup
  ASSERT_TRUE(worker.Start(favorites));
  ASSERT_TRUE(server.WaitForRequests(1, testing::kHang));
  favorites.Add(Favorite("B", "b.example/b"));  // added while the run is under way
  EXPECT_TRUE(worker.Start(favorites));
  EXPECT_TRUE(worker.Queued());
  EXPECT_FALSE(worker.StartQueued(favorites));  // not before the run is finished
  server.HoldAnswers(false);

  const RefreshResult first = testing::TakeRefreshResult(target, worker);
  EXPECT_EQ(first.stations.size(), 1u);
  EXPECT_TRUE(worker.IsRunning());  // the queued run keeps the search commands greyed
  ASSERT_TRUE(worker.StartQueued(favorites));
  const RefreshResult second = testing::TakeRefreshResult(target, worker);
  ASSERT_EQ(second.stations.size(), 2u);
  EXPECT_EQ(second.stations[1].favorite.url, "b.example/b");
  EXPECT_FALSE(worker.IsRunning());

  std::vector<std::string> looked_up;
  for (const testing::RecordedRequest& request : server.Requests()) {
    if (request.path == kBase + "getStation.php") {
      looked_up.push_back(request.query.substr(request.query.find("url=")));
    }
  }
  EXPECT_EQ(looked_up, (std::vector<std::string>{"url=a.example%2Fa", "url=a.example%2Fa",
                                                 "url=b.example%2Fb"}));
}

// The identity store keeps no failure, so a refresh whose identity request failed asks again for
// the next favorite and again for the lists; the genres and the news carry one identity between
// them.
TEST(RefreshWorkerTest, AFailedIdentityIsAskedForAgainByTheNextLookup) {
  LoopbackServer server;
  ServeDirectory(server);
  server.SetAnswer(kBase + "getID.php", "not xml");
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);
  RecordingMessageTarget target;
  RefreshWorker worker(client, store, target);
  AppSettings favorites;
  favorites.Add(Favorite("A", "a.example/a"));
  favorites.Add(Favorite("B", "b.example/b"));
  ASSERT_TRUE(worker.Start(favorites));
  const RefreshResult result = testing::TakeRefreshResult(target, worker);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.stations.size(), 2u);
  std::vector<std::string> sent;
  for (const testing::RecordedRequest& request : server.Requests()) {
    // The script, and the identity it carried (the query up to its first "&").
    const std::string id = request.query.substr(0, request.query.find('&'));
    sent.push_back(request.path.substr(kBase.size()) + (id.starts_with("id=") ? "?" + id : ""));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"getID.php", "getStation.php?id=", "getID.php",
                                            "getStation.php?id=", "getID.php",
                                            "getGenres.php?id=", "getNews.php?id="}));
}

// The fetch-once flag goes as the lists are first asked for, not when they arrive: genres that
// failed are not asked for again in the same run of the program, nor are the news.
TEST(RefreshWorkerTest, ListsAreAskedForOnceEvenWhenTheyFail) {
  for (const std::string failing : {"getGenres.php", "getNews.php"}) {
    LoopbackServer server;
    ServeDirectory(server);
    server.SetAnswer(kBase + failing, "not xml");
    DirectoryClient client(server.Host(), kTestTimeouts);
    IdentityStore store(client);
    RecordingMessageTarget target;
    RefreshWorker worker(client, store, target);
    AppSettings settings;
    settings.Add(Favorite("One", "one.example/"));
    ASSERT_TRUE(worker.Start(settings));
    EXPECT_TRUE(testing::TakeRefreshResult(target, worker).failure) << failing;
    EXPECT_FALSE(worker.ListsPending()) << failing;

    const std::size_t before = server.Requests().size();
    ASSERT_TRUE(worker.Start(settings));
    const RefreshResult again = testing::TakeRefreshResult(target, worker);
    EXPECT_FALSE(again.failure) << failing;
    EXPECT_FALSE(again.genres) << failing;
    EXPECT_FALSE(again.news) << failing;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << failing;
    EXPECT_EQ(requests.back().path, kBase + "getStation.php") << failing;
  }
}

// A close in the middle of a long refresh keeps what was found out: every answered lookup is
// there for the window as it arrives, not only once the whole run ends.
TEST(RefreshWorkerTest, AnsweredLookupsAreThereBeforeTheRunEnds) {
  LoopbackServer server;
  ServeDirectory(server);
  server.HoldAnswersFrom(3);  // the third lookup never answers
  DirectoryClient client(server.Host(), HttpTimeouts{2000ms, 60000ms, 60000ms});
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string("KS7")}; });
  RecordingMessageTarget target;
  RefreshWorker worker(client, store, target);
  AppSettings favorites;
  for (const char* url : {"a/", "b/", "c/", "d/"}) {
    favorites.Add(Favorite(url, url));
  }
  ASSERT_TRUE(worker.Start(favorites));
  ASSERT_TRUE(server.WaitForRequests(3, testing::kHang));
  ASSERT_TRUE(target.WaitFor(UM_REFRESH_ANSWERED, testing::kHang));

  std::vector<StationRefresh> answered = worker.TakeAnswered();
  if (answered.size() < 2) {  // the second may still be on its way
    ASSERT_TRUE(target.WaitFor(UM_REFRESH_ANSWERED, testing::kHang));
    for (StationRefresh& more : worker.TakeAnswered()) {
      answered.push_back(std::move(more));
    }
  }
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[0].favorite.url, "a/");
  EXPECT_EQ(answered[1].favorite.url, "b/");
  EXPECT_TRUE(worker.IsRunning());

  // Applied while the run still waits, after "a/" was deleted: "b/" is found where it went.
  ASSERT_TRUE(favorites.Remove(0));
  EXPECT_EQ(ApplyStationRefreshes(favorites, answered), 1u);
  EXPECT_EQ(favorites.At(0)->name(), "Fresh");
  EXPECT_EQ(favorites.At(1)->name(), "c/");

  client.Cancel();  // the close
  const RefreshResult result = testing::TakeRefreshResult(target, worker);
  EXPECT_TRUE(result.stations.empty()) << "nothing is handed over twice";
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->error, http_error::kCancelled);
  server.HoldAnswers(false);
}

// With the community directory, an answer that cannot be read leaves its favorite as it is, and
// the run goes on to the next favorite and to the tags; a directory out of reach still ends it.
TEST(RefreshWorkerTest, CommunityRefreshGoesPastAnAnswerItCannotRead) {
  const std::string station = R"(<result><station name="Fresh" votes="5"></station></result>)";
  const std::string bad = "<html><body>502 Bad Gateway</body>";
  const struct {
    std::string by_id;
    std::string by_address;
    std::vector<std::string> refreshed;  // the addresses refreshed, in order
  } cases[] = {
      {station, bad, {"a/", "c/"}},
      {bad, station, {"b/"}},
      {bad, bad, {}},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.SetAnswer("/xml/stations/byuuid", c.by_id);
    server.SetAnswer("/xml/stations/byurl", c.by_address);
    server.SetAnswer("/xml/tags", R"(<result><tag name="rock"></tag></result>)");
    DirectoryClient client("", kTestTimeouts);
    CommunityDirectory directory(std::make_unique<CommunityServers>("http://" + server.Host()));
    const std::vector<FavoriteSnapshot> snapshot = {
        {0, "a/", "id-a"}, {1, "b/", std::nullopt}, {2, "c/", "id-c"}};
    std::atomic<bool> lists_pending{true};
    const RefreshResult result = RunRefresh(directory, client, snapshot, lists_pending);
    EXPECT_FALSE(result.failure);
    std::vector<std::string> refreshed;
    for (const StationRefresh& refresh : result.stations) {
      refreshed.push_back(refresh.favorite.url.value_or(""));
      EXPECT_EQ(refresh.update.name, "Fresh");
    }
    EXPECT_EQ(refreshed, c.refreshed);
    EXPECT_TRUE(result.genres);
    EXPECT_EQ(server.Requests().size(), 4u);
  }

  // Nobody there: the first lookup fails and the run ends with it.
  DirectoryClient client("", kTestTimeouts);
  CommunityDirectory directory(std::make_unique<CommunityServers>("http://127.0.0.1:1"));
  std::atomic<bool> lists_pending{true};
  const RefreshResult result =
      RunRefresh(directory, client, {FavoriteSnapshot{0, "a/", {}}, FavoriteSnapshot{1, "b/", {}}},
                 lists_pending);
  ASSERT_TRUE(result.failure);
  EXPECT_NE(result.failure->error, http_error::kOk);
  EXPECT_FALSE(result.genres);
}

TEST(ApplyRefreshResultTest, FollowsTheAddressNotThePlace) {
  RefreshResult result;
  StationUpdate update;
  update.name = "Updated";
  result.stations.push_back({FavoriteSnapshot{0, "a/", {}}, update});
  result.stations.push_back({FavoriteSnapshot{1, "b/", {}}, update});
  result.stations.push_back({FavoriteSnapshot{2, "c/", {}}, update});

  AppSettings favorites;  // "a/" was deleted meanwhile and "d/" added in front
  favorites.Add(Favorite("D", "d/"));
  favorites.Add(Favorite("B", "b/"));
  favorites.Add(Favorite("C", "c/"));
  EXPECT_EQ(ApplyRefreshResult(favorites, result), 2u);
  EXPECT_EQ(favorites.At(0)->name(), "D");
  EXPECT_EQ(favorites.At(1)->name(), "Updated");
  EXPECT_EQ(favorites.At(2)->name(), "Updated");
}

}  // namespace
}  // namespace kestrune
