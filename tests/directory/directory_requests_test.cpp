/*
 * Checks the requests built on top of the raw client: how answers become lists, how the device's
 * identity is obtained and held, and how notifier threads end at shutdown. A scripted loopback
 * server supplies the answers, and a port that refuses connections plays the missing network.
 * IdentityStore is filled by its first successful request or seeded from settings, and gives its
 * identity back through Get, CopyTo or the getter used while settings are written. The server's
 * request log and the store's own count show whether an identity was held or asked for again.
 */
#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "directory/directory_requests.h"
#include "directory/identity_store.h"
#include "directory/station_notifier.h"
#include "directory_test_support.h"
#include "model/settings_store.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::RefusingPort;
using testing::ServerMode;

using testing::kBase;
using testing::kHang;
using testing::kTestTimeouts;

TEST(SearchRequestTest, FailuresLeaveTheListAsItWas) {
  LoopbackServer server;
  server.SetAnswer(kBase + "Search1.php", "this is no XML <");
  DirectoryClient client(server.Host(), kTestTimeouts);
  StationList results;
  DirectoryResult<PageListing> status = Search(client, SearchQuery{}, "KS1", results);
  EXPECT_FALSE(status);
  // The transfer worked and only the parsing failed, so the result is false with error 0. A caller
  // that tests error alone would miss this.
  EXPECT_EQ(status.error, 0);
  EXPECT_EQ(results.Count(), 0u);

  RefusingPort refused;
  DirectoryClient offline(refused.Host(), kTestTimeouts);
  status = Search(offline, SearchQuery{}, "KS1", results);
  EXPECT_FALSE(status);
  EXPECT_EQ(status.error, http_error::kCannotConnect);
}

TEST(ListRequestsTest, GenresAndNews) {
  LoopbackServer server;
  // A strict XML parser refuses anything before the XML declaration, so the two newlines have to
  // be skipped. The empty genre is left out: three elements give a count of 2.
  server.SetAnswer(kBase + "getGenres.php",
                   "\n\n<?xml version=\"1.0\"?><g><genre>R&amp;B</genre><genre/><genre>Caf&eacute;"
                   "</genre></g>");
  server.SetAnswer(kBase + "getNews.php", "<n><news>One &euro;</news><news>Two</news></n>");
  DirectoryClient client(server.Host(), kTestTimeouts);

  DirectoryResult<GenreList> genres = GetGenres(client, "K S");
  ASSERT_TRUE(genres);
  EXPECT_EQ(genres.value->Count(), 2);
  EXPECT_EQ(genres.value->Next(), "R&B");
  // XML itself does not define "&eacute;", so it must become a numeric reference before the
  // parsing. The letter then arrives as two bytes of UTF-8.
  EXPECT_EQ(genres.value->Next(), "Caf\xC3\xA9");

  const DirectoryResult<NewsList> news = GetNews(client, "K S");
  ASSERT_TRUE(news);
  EXPECT_EQ(news.value->Count(), 2);
  EXPECT_EQ(news.value->Item(0), "One \xE2\x82\xAC");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, kBase + "getGenres.php");
  EXPECT_EQ(requests[0].query, "id=K%20S");
  EXPECT_EQ(requests[1].path, kBase + "getNews.php");
  EXPECT_EQ(requests[1].query, "id=K%20S");
}

TEST(IdentityTest, RequestSendsTheDeviceAndTrimsTheAnswer) {
  LoopbackServer server;
  server.SetAnswer(kBase + "getID.php", "<?xml version=\"1.0\"?><r><id>\r\n  KS-42\t</id></r>");
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);
  EXPECT_EQ(store.Get(), "KS-42");
  // The line break, spaces and tab around the id are gone from the held value too.
  EXPECT_EQ(store.Get(), "KS-42");  // held: no second request
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kBase + "getID.php");
  // The digits of the serial and of the device text are not fixed, so they are matched by pattern.
  // regex_match covers the whole string, which also pins the order of the parameters and rules out
  // extra ones.
  EXPECT_TRUE(std::regex_match(
      requests[0].query, std::regex("imei=NA[0-9]{12}&version=1\\.8&distributor=cab&platform=winmo"
                                    "&device=Linux_v[0-9]+\\.[0-9]+\\.[0-9]+")))
      << requests[0].query;
}

TEST(IdentityTest, HeldIdentityMakesNoRequest) {
  LoopbackServer server;
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);
  AppSettings settings;
  settings.SetIdentity("HELD");
  store.Seed(settings);
  EXPECT_EQ(store.Get(), "HELD");
  // Seeding alone has to be enough: Get answers from the store and the server sees nothing.
  EXPECT_EQ(server.Requests().size(), 0u);
}

TEST(IdentityTest, FailuresAreNotRemembered) {
  struct Case {
    const char* what;
    std::optional<std::string> answer;  // none: no network
  };
  const Case cases[] = {
      {"no network", std::nullopt},
      {"refused id", "<r><error>refused</error></r>"},
      {"id too long", "<r><id>" + std::string(200, 'x') + "</id></r>"},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    RefusingPort refused;
    if (c.answer) {
      server.SetAnswer(kBase + "getID.php", *c.answer);
    }
    // A case without an answer talks to the refusing port, so its failure comes from the
    // connection and not from the document.
    DirectoryClient client(c.answer ? server.Host() : refused.Host(), kTestTimeouts);
    IdentityStore store(client);
    AppSettings settings;
    EXPECT_EQ(store.Get(), "") << c.what;
    // The second call has to ask again, which the count of 2 below confirms. Holding the empty
    // result would lock the device out after one bad moment.
    EXPECT_EQ(store.Get(), "") << c.what;
    EXPECT_EQ(store.RequestCount(), 2u) << c.what;
    store.CopyTo(settings);
    // A failure leaves the settings without an identity, which is not the same as storing an empty
    // one.
    EXPECT_EQ(settings.Identity(), std::nullopt) << c.what;
  }
}

TEST(IdentityTest, ConcurrentCallersShareOneRequest) {
  LoopbackServer server;
  server.SetAnswer(kBase + "getID.php", "<r><id>SHARED</id></r>");
  // Holding the answer keeps the first request open, so the other callers arrive while the
  // identity is still unknown.
  server.HoldAnswers(true);
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);

  constexpr int kCallers = 8;
  // The latch releases all eight threads together, so that their calls to Get overlap.
  std::latch ready(kCallers);
  std::vector<std::string> got(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      ready.arrive_and_wait();
      // Each thread writes only its own element, and the vector keeps its size, so no lock is
      // needed. The elements are read after the joins.
      got[static_cast<std::size_t>(i)] = store.Get();
    });
  }
  ASSERT_TRUE(server.WaitForRequests(1, kHang));
  // Give the other callers a moment to queue behind the request; whether they do or come after
  // it, none may ask again.
  std::this_thread::sleep_for(100ms);
  server.HoldAnswers(false);
  for (std::thread& caller : callers) {
    caller.join();
  }
  for (const std::string& identity : got) {
    EXPECT_EQ(identity, "SHARED");
  }
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(store.RequestCount(), 1u);
}

TEST(IdentityTest, SaveWritesTheObtainedIdentity) {
  LoopbackServer server;
  server.SetAnswer(kBase + "getID.php", "<r><id>SAVED</id></r>");
  DirectoryClient client(server.Host(), kTestTimeouts);
  IdentityStore store(client);
  AppSettings settings;
  // The settings hold no identity yet, so writing them makes the store ask for one. The answer
  // goes into the XML and into the settings object as well.
  const std::string xml = SettingsToXml(settings, store.SettingsGetter());
  EXPECT_NE(xml.find("<id>SAVED</id>"), std::string::npos) << xml;
  EXPECT_EQ(settings.Identity(), "SAVED");

  RefusingPort refused;
  DirectoryClient offline(refused.Host(), kTestTimeouts);
  IdentityStore failing(offline);
  AppSettings empty;
  // Without a network the settings are still written, with an empty id element, and the failure is
  // not kept as an identity.
  const std::string without = SettingsToXml(empty, failing.SettingsGetter());
  EXPECT_EQ(empty.Identity(), std::nullopt);
  EXPECT_NE(without.find("<id />"), std::string::npos) << without;
}

TEST(StationNotifierTest, ShutdownWithASilentDirectoryEndsAfterCancel) {
  LoopbackServer server;
  server.SetMode(ServerMode::kNeverAnswer);
  DirectoryClient client(server.Host(), HttpTimeouts{2000ms, 600000ms});
  IdentityStore store(client);
  AppSettings settings;
  settings.SetIdentity("KS1");
  // With the identity seeded, no getID.php request is made, so the two requests awaited below are
  // the rating and the report.
  store.Seed(settings);
  const auto started = std::chrono::steady_clock::now();
  {
    StationNotifier notifier(client, store);
    notifier.Rate("a/");
    notifier.Report("b/");
    ASSERT_TRUE(server.WaitForRequests(2, kHang));
    EXPECT_EQ(notifier.Running(), 2u);
    // This has to come before the end of the block, which joins the threads. Without it they would
    // wait for the silent server up to the stall limit of ten minutes.
    client.Cancel();
  }  // joins both
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHang);
}

}  // namespace
}  // namespace kestrune
