#include <gtest/gtest.h>

#include <string>

#include "directory/refresh_worker.h"
#include "directory_test_support.h"
#include "platform/recording_message_target.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::ServerMode;

using testing::kBase;
using testing::kHang;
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

RefreshResult TakeResult(RecordingMessageTarget& target, RefreshWorker& worker) {
  std::optional<Message> done = target.WaitFor(UM_REFRESH_DONE, kHang);
  EXPECT_TRUE(done);
  if (!done) {
    return {};
  }
  worker.Finish();
  EXPECT_EQ(done->wparam, 0);
  EXPECT_EQ(done->lparam, 0);
  RefreshResult* result = done->PayloadAs<RefreshResult>();
  EXPECT_NE(result, nullptr);
  return result != nullptr ? std::move(*result) : RefreshResult{};
}

TEST(RefreshWorkerTest, LooksUpEveryFavoriteThenLoadsTheListsOncePerRun) {
  LoopbackServer server;
  ServeDirectory(server);
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);
  RecordingMessageTarget target;
  RefreshWorker worker(client, store, target);
  AppSettings settings;
  settings.Add(Favorite("One", "one.example/"));
  settings.Add(Favorite("Two", "two.example/"));

  ASSERT_TRUE(worker.Start(settings));
  EXPECT_FALSE(worker.Start(settings));  // one run at a time
  RefreshResult result = TakeResult(target, worker);
  EXPECT_FALSE(result.failure);
  ASSERT_EQ(result.stations.size(), 2u);
  ASSERT_TRUE(result.genres);
  EXPECT_EQ(result.genres->Next(), "Rock");
  ASSERT_TRUE(result.news);
  EXPECT_EQ(result.news->Item(0), "Hello");
  EXPECT_FALSE(worker.ListsPending());
  // Nothing changed on the worker's side; the UI thread applies the result.
  EXPECT_EQ(settings.At(0)->name(), "One");
  EXPECT_EQ(ApplyRefreshResult(settings, result), 2u);
  EXPECT_EQ(settings.At(0)->name(), "Fresh");
  EXPECT_EQ(settings.At(1)->bitrate(), 96);
  store.CopyTo(settings);
  EXPECT_EQ(settings.Identity(), "KS7");

  std::vector<std::string> paths;
  for (const auto& request : server.Requests()) {
    paths.push_back(request.path.substr(kBase.size()) + "?" + request.query);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "getID.php?" + server.Requests()[0].query,
                       "getStation.php?id=KS7&url=one.example%2F",
                       "getStation.php?id=KS7&url=two.example%2F",
                       "getGenres.php?id=KS7",
                       "getNews.php?id=KS7",
                   }));

  // A second run (after a station was added) refreshes the favorites only.
  ASSERT_TRUE(worker.Start(settings));
  result = TakeResult(target, worker);
  EXPECT_EQ(result.stations.size(), 2u);
  EXPECT_FALSE(result.genres);
  EXPECT_FALSE(result.news);
  EXPECT_EQ(server.Requests().size(), 7u);
}

TEST(RefreshWorkerTest, StopsAtTheFirstFailureAndReportsIt) {
  struct Case {
    const char* what;
    ServerMode mode;
    const char* lookup_answer;
    int error;
    std::size_t requests;  // identity held, so lookups only
  };
  const Case cases[] = {
      {"no station element", ServerMode::kAnswer, "<r/>", 0, 1},
      {"directory that never answers", ServerMode::kNeverAnswer, "", http_error::kTimeout, 1},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    ServeDirectory(server);
    server.SetAnswer(kBase + "getStation.php", c.lookup_answer);
    server.SetMode(c.mode);
    DirectoryClient client(server.Host(), kTestTimeouts);
    IdentityStore store(client);
    AppSettings settings;
    settings.SetIdentity("KS1");
    store.Seed(settings);
    settings.Add(Favorite("One", "one.example/"));
    settings.Add(Favorite("Two", "two.example/"));
    RecordingMessageTarget target;
    RefreshWorker worker(client, store, target);

    ASSERT_TRUE(worker.Start(settings)) << c.what;
    const RefreshResult result = TakeResult(target, worker);
    ASSERT_TRUE(result.failure) << c.what;
    EXPECT_EQ(result.failure->error, c.error) << c.what;
    EXPECT_EQ(result.failure->identity, "KS1") << c.what;
    EXPECT_TRUE(result.stations.empty()) << c.what;
    EXPECT_FALSE(result.genres) << c.what;
    EXPECT_TRUE(worker.ListsPending()) << c.what;  // left for the next run
    EXPECT_EQ(server.Requests().size(), c.requests) << c.what;
    EXPECT_EQ(ShowDirectoryError(result.failure->error, result.failure->identity).text,
              "Can not connect to the server at this moment!");
  }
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
  const RefreshResult result = TakeResult(target, worker);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->error, 0);
  EXPECT_EQ(result.failure->identity, "KS7");
  EXPECT_FALSE(result.genres);
  EXPECT_FALSE(result.news);
  EXPECT_EQ(server.Requests().back().path, kBase + "getGenres.php");  // no news request
}

TEST(ApplyRefreshResultTest, FollowsTheAddressNotThePlace) {
  RefreshResult result;
  StationUpdate update;
  update.name = "Updated";
  result.stations.push_back({FavoriteSnapshot{0, "a/"}, update});
  result.stations.push_back({FavoriteSnapshot{1, "b/"}, update});
  result.stations.push_back({FavoriteSnapshot{2, "c/"}, update});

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
