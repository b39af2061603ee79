// The community directory against the test bed's stand-in of its API, over TLS with the bed's
// CA: what reaches the stand-in, what comes back, and how a dead server is skipped.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "directory/community_directory.h"
#include "directory/directory_calls.h"
#include "directory/refresh_worker.h"
#include "directory/station_notifier.h"
#include "directory_test_support.h"
#include "platform/unique_fd.h"
#include "scoped_environment.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testbed::RecordedRequest;
using testbed::TestBed;
using testing::kTestTimeouts;

// The stand-in catalogue's first station.
constexpr char kTexasUuid[] = "00000000-6b2e-4c1d-9a57-kestrune0000";
// Listed with a playlist's address, played from the stream its check resolved.
constexpr char kCoastalUuid[] = "00000010-6b2e-4c1d-9a57-kestrune0010";

// A loopback port where nothing listens: connections to it are refused.
std::uint16_t DeadPort() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 1;
  }
  return ntohs(address.sin_port);
}

std::string Param(const RecordedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.params) {
    if (key == name) {
      return value;
    }
  }
  return "<none>";
}

class CommunityTestBedTest : public ::testing::Test {
 protected:
  void SetUp() override { StartBed(testbed::DefaultTestBedConfig().community_catalogue_text); }

  // A bed whose stand-in lists `catalogue`, in place of the one there was.
  void StartBed(std::string catalogue) {
    directory_.reset();
    trust_.reset();
    bed_.reset();
    testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
    config.port = 0;
    config.tls_port = 0;
    config.community_catalogue_text = std::move(catalogue);
    std::string error;
    bed_ = TestBed::Start(std::move(config), &error);
    ASSERT_NE(bed_, nullptr) << error;
    trust_ = std::make_unique<testbed::ScopedEnvironment>("SSL_CERT_FILE", bed_->CaFile().string());
    client_ = std::make_unique<DirectoryClient>("", kTestTimeouts);
    directory_ = std::make_unique<CommunityDirectory>(
        std::make_unique<CommunityServers>(bed_->CommunityServer()));
  }

  // Refreshes `favorites` and applies what the run found out; the genres are not asked for.
  RefreshResult Refresh(StationList& favorites) {
    std::atomic<bool> lists_pending{false};
    RefreshResult result =
        RunRefresh(*directory_, *client_, SnapshotFavorites(favorites), lists_pending);
    ApplyRefreshResult(favorites, result);
    return result;
  }

  // The id whose click playing `station` counted, or "<none>".
  std::string Clicked(const StationRecord& station) {
    bed_->ClearRequests();
    StationNotifier notifier(*directory_, *client_);
    notifier.Rate(station.url(), station.uuid());
    EXPECT_TRUE(notifier.WaitIdle(testing::kHang));
    for (const RecordedRequest& request : CommunityRequests()) {
      if (request.path.starts_with("/xml/url/")) {
        return request.path.substr(std::string_view("/xml/url/").size());
      }
    }
    return "<none>";
  }

  std::vector<RecordedRequest> CommunityRequests() const {
    std::vector<RecordedRequest> requests = bed_->Requests();
    std::erase_if(requests, [](const RecordedRequest& r) { return !r.path.starts_with("/xml/"); });
    return requests;
  }

  std::unique_ptr<TestBed> bed_;
  std::unique_ptr<testbed::ScopedEnvironment> trust_;
  std::unique_ptr<DirectoryClient> client_;
  std::unique_ptr<CommunityDirectory> directory_;
};

TEST_F(CommunityTestBedTest, SearchReachesTheStandInAsItsQueryWithTheUserAgent) {
  SearchQuery query;
  query.text = "radio";
  query.genre = "jazz";
  query.page = 2;
  StationList results;
  ASSERT_TRUE(DirectoryCalls(*directory_, *client_).Search(query, results));
  const std::vector<RecordedRequest> requests = CommunityRequests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/xml/stations/search");
  const struct {
    const char* name;
    const char* value;
  } expected[] = {{"name", "radio"},      {"tag", "jazz"},    {"codec", "<none>"},
                  {"hidebroken", "true"}, {"order", "votes"}, {"reverse", "true"},
                  {"offset", "20"},       {"limit", "20"}};
  for (const auto& e : expected) {
    EXPECT_EQ(Param(request, e.name), e.value) << e.name;
  }
  std::string agent;
  for (const auto& [name, value] : request.headers) {
    if (name == "User-Agent") {
      agent = value;
    }
  }
  EXPECT_EQ(agent, CommunityDirectory::UserAgent());
  EXPECT_EQ(agent, "Kestrune/1.8");
}

// Pages of 20 as the directory lists them, less the stations the player cannot play: the first
// holds two HLS streams (one with video) and a FLAC one; the formats it plays stay.
TEST_F(CommunityTestBedTest, PagesOfTwentyMostVotedFirstAsRecords) {
  StationList first;
  const DirectoryResult<PageListing> status =
      DirectoryCalls(*directory_, *client_).Search(SearchQuery{}, first);
  ASSERT_TRUE(status);
  EXPECT_EQ(status.value->listed, 20);
  ASSERT_EQ(first.Count(), 17u);
  std::set<std::string> codecs;
  for (std::uint32_t i = 0; i < first.Count(); ++i) {
    codecs.insert(first.At(i)->codec().value_or("<none>"));
    EXPECT_NE(first.At(i)->name(), "Skyline Live");  // AAC, but HLS
    if (i > 0) {
      EXPECT_GE(first.At(i - 1)->rating(), first.At(i)->rating()) << i;
    }
  }
  EXPECT_EQ(codecs, (std::set<std::string>{"AAC", "AAC+", "MP3", "OGG"}));
  SearchQuery texas;
  texas.text = "texas country";
  StationList found;
  ASSERT_TRUE(DirectoryCalls(*directory_, *client_).Search(texas, found));
  ASSERT_EQ(found.Count(), 1u);
  const StationRecord& station = *found.At(0);
  EXPECT_EQ(station.name(), "Texas Country");
  EXPECT_EQ(station.url(), bed_->HostPort() + "/texas-country");  // "http://" dropped
  EXPECT_EQ(station.genre(), "country");
  EXPECT_EQ(station.web(), "http://www.texascountry.example/");
  EXPECT_EQ(station.codec(), "MP3");
  EXPECT_EQ(station.reliability(), 100);
  EXPECT_EQ(station.rating(), 5);
  EXPECT_FALSE(station.shoutcast());

  SearchQuery nothing;
  nothing.text = "no such station anywhere";
  StationList none;
  EXPECT_TRUE(DirectoryCalls(*directory_, *client_).Search(nothing, none));
  EXPECT_EQ(none.Count(), 0u);
}

TEST_F(CommunityTestBedTest, RefreshUpdatesAKnownFavoriteAndLeavesAnUnknownOne) {
  StationList favorites;
  const auto favorite = [](std::string name, std::string url) {
    StationFields fields;
    fields.name = std::move(name);
    fields.url = std::move(url);
    return fields;
  };
  favorites.Add(favorite("Old name", bed_->Url("/texas-country")));
  favorites.Add(favorite("Mine", "http://127.0.0.1:9/my-own"));
  std::atomic<bool> lists_pending{true};
  const RefreshResult result =
      RunRefresh(*directory_, *client_, SnapshotFavorites(favorites), lists_pending);
  EXPECT_FALSE(result.failure);
  ASSERT_EQ(result.stations.size(), 1u);
  EXPECT_EQ(ApplyRefreshResult(favorites, result), 1u);
  EXPECT_EQ(favorites.At(0)->name(), "Texas Country");
  EXPECT_EQ(favorites.At(0)->rating(), 5);
  EXPECT_EQ(favorites.At(1)->name(), "Mine");
  ASSERT_TRUE(result.genres);
  EXPECT_EQ(result.genres->Capacity(), 100);
  EXPECT_EQ(result.genres->Count(), 17);  // every tag of the stand-in's working stations
  std::optional<GenreList> genres = result.genres;
  EXPECT_EQ(genres->Next(), "classical");  // the one with the most stations
  ASSERT_TRUE(result.news);
  EXPECT_EQ(result.news->Count(), 0);
  EXPECT_FALSE(directory_->RefreshErrorBox(http_error::kCannotConnect, ""));
}

// A favorite taken from the directory is looked up and counted by the directory's id of it; one
// without an id by its address, which the directory matches only against the address a station
// was submitted with, not the one it plays from.
TEST_F(CommunityTestBedTest, FavoritesAreFoundByTheirIdElseByTheirListedAddress) {
  const struct {
    const char* path;  // the favorite's address on the bed
    OptionalText uuid;
    const char* asked;    // the lookup's request
    const char* name;     // the favorite's name after the refresh
    const char* clicked;  // whose click playing it counts, or none
  } cases[] = {
      {"/catalogue/community-7", kCoastalUuid, "stations/byuuid", "Coastal Beat", kCoastalUuid},
      {"/catalogue/community-7", std::nullopt, "stations/byurl", "Mine", nullptr},
      {"/playlists/community-7.m3u", std::nullopt, "stations/byurl", "Coastal Beat", kCoastalUuid},
      {"/texas-country", std::nullopt, "stations/byurl", "Texas Country", kTexasUuid},
      {"/moved-elsewhere", kTexasUuid, "stations/byuuid", "Texas Country", kTexasUuid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.uuid.value_or("(no id)"));
    StationList favorites;
    StationFields fields;
    fields.name = "Mine";
    fields.url = bed_->Url(c.path);
    fields.uuid = c.uuid;
    favorites.Add(fields);
    bed_->ClearRequests();
    EXPECT_FALSE(Refresh(favorites).failure);
    EXPECT_EQ(favorites.At(0)->name().value_or(""), c.name);
    const std::vector<RecordedRequest> requests = CommunityRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, std::string("/xml/") + c.asked);
    EXPECT_EQ(Param(requests[0], c.uuid ? "uuids" : "url"), c.uuid.value_or(bed_->Url(c.path)));

    const std::int64_t before = c.clicked ? bed_->Community().Clicks(c.clicked) : 0;
    EXPECT_EQ(Clicked(*favorites.At(0)), c.clicked ? c.clicked : "<none>");
    // An id needs no search first.
    EXPECT_EQ(CommunityRequests().size(), c.uuid ? 1u : c.clicked ? 2u : 1u);
    if (c.clicked) {
      EXPECT_EQ(bed_->Community().Clicks(c.clicked), before + 1);
    }
  }
}

TEST_F(CommunityTestBedTest, AnAddressListedSeveralTimesTakesTheWorkingMostVotedEntry) {
  StartBed(
      "[station]\nuuid=1-alpha\nname=Alpha Copy\nurl=http://{host}/shared-1\nvotes=3\n"
      "[station]\nuuid=1-beta\nname=Beta Copy\nurl=http://{host}/shared-1\nvotes=50\n"
      "[station]\nuuid=1-gamma\nname=Gamma Main\nurl=http://{host}/shared-1\nvotes=20\n"
      "lastcheckok=1\n"
      "[station]\nuuid=1-delta\nname=Delta Copy\nurl=http://{host}/shared-1\nvotes=5\n"
      "lastcheckok=1\n"
      "[station]\nuuid=2-quiet\nname=Ab Quiet\nurl=http://{host}/shared-2\nvotes=40\n"
      "[station]\nuuid=2-loud\nname=Zz Loud\nurl=http://{host}/shared-2\nvotes=900\n"
      "[station]\nuuid=3-able\nname=Able Radio\nurl=http://{host}/shared-3\nvotes=7\n"
      "lastcheckok=1\n"
      "[station]\nuuid=3-zeal\nname=Zeal Radio\nurl=http://{host}/shared-3\nvotes=12000\n"
      "lastcheckok=1\n");
  ASSERT_NE(bed_, nullptr);
  const struct {
    const char* path;
    const char* name;
    std::int32_t reliability;
    std::int32_t rating;
    const char* clicked;
  } cases[] = {
      {"/shared-1", "Gamma Main", 100, 2, "1-gamma"},  // the most voted has stopped working
      {"/shared-2", "Zz Loud", 0, 3, "2-loud"},        // none works: the most voted
      {"/shared-3", "Zeal Radio", 100, 5, "3-zeal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    StationList favorites;
    StationFields fields;
    fields.name = "Mine";
    fields.url = bed_->Url(c.path);
    favorites.Add(fields);
    EXPECT_FALSE(Refresh(favorites).failure);
    EXPECT_EQ(favorites.At(0)->name().value_or(""), c.name);
    EXPECT_EQ(favorites.At(0)->reliability(), c.reliability);
    EXPECT_EQ(favorites.At(0)->rating(), c.rating);
    EXPECT_EQ(Clicked(*favorites.At(0)), c.clicked);
  }
}

// Names and tags holding characters XML does not allow, written raw as the directory writes them,
// cost neither the answer nor the run: a first start takes its picks, a refresh goes past such a
// station to the next and to the tags, a search lists the station.
TEST_F(CommunityTestBedTest, ControlCharactersInNamesCostNothing) {
  StartBed(
      "[station]\nuuid=owl\nname=Night Owl{U+0001} Radio{U+001F}\nurl=http://{host}/owl\n"
      "tags=blues{U+0000}\ncodec=MP3\nvotes=500\nlastcheckok=1\n"
      "[station]\nuuid=bird\nname={U+FFFE}Early{U+FFFF} Bird{U+0000}\nurl=http://{host}/bird\n"
      "tags=news\ncodec=MP3\nvotes=400\nlastcheckok=1\n"
      "[station]\nuuid=one\nname=Plain One\nurl=http://{host}/one\ntags=jazz\ncodec=MP3\n"
      "votes=300\nlastcheckok=1\n"
      "[station]\nuuid=two\nname=Plain Two\nurl=http://{host}/two\ntags=news\ncodec=MP3\n"
      "votes=200\nlastcheckok=1\n");
  ASSERT_NE(bed_, nullptr);
  const auto names = [](const StationList& list) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
      names.push_back(list.At(i)->name().value_or(""));
    }
    return names;
  };

  std::atomic<bool> lists_pending{true};
  StationList favorites;
  const auto favorite = [&](const char* uuid, const char* path) {
    StationFields fields;
    fields.name = "Old";
    fields.url = bed_->Url(path);
    if (uuid != nullptr) {
      fields.uuid = uuid;
    }
    favorites.Add(fields);
  };
  favorite("owl", "/owl");
  favorite(nullptr, "/bird");  // by address: the same answer through byurl
  favorite("two", "/two");
  const RefreshResult result =
      RunRefresh(*directory_, *client_, SnapshotFavorites(favorites), lists_pending, 4);
  EXPECT_FALSE(result.failure);
  std::vector<std::string> picks;
  for (const StationFields& fields : result.first_favorites) {
    picks.push_back(fields.name.value_or(""));
  }
  EXPECT_EQ(picks,
            (std::vector<std::string>{"Night Owl Radio", "Early Bird", "Plain One", "Plain Two"}));
  ApplyRefreshResult(favorites, result);
  EXPECT_EQ(names(favorites),
            (std::vector<std::string>{"Night Owl Radio", "Early Bird", "Plain Two"}));
  EXPECT_EQ(favorites.At(0)->genre().value_or(""), "blues");
  ASSERT_TRUE(result.genres);
  std::optional<GenreList> genres = result.genres;
  std::vector<std::string> tags;
  while (const std::optional<std::string> tag = genres->Next()) {
    tags.push_back(*tag);
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"news", "blues", "jazz"}));

  SearchQuery owl;
  owl.text = "owl";
  StationList found;
  ASSERT_TRUE(DirectoryCalls(*directory_, *client_).Search(owl, found));
  EXPECT_EQ(names(found), std::vector<std::string>{"Night Owl Radio"});
}

TEST_F(CommunityTestBedTest, PlayingCountsAClickAndAReportSendsNothing) {
  StationNotifier notifier(*directory_, *client_);
  notifier.Rate(bed_->HostPort() + "/texas-country");
  ASSERT_TRUE(notifier.WaitIdle(testing::kHang));
  EXPECT_EQ(bed_->Community().Clicks(kTexasUuid), 1);

  bed_->ClearRequests();
  notifier.Report("http://127.0.0.1:9/typed-by-hand");
  ASSERT_TRUE(notifier.WaitIdle(testing::kHang));
  EXPECT_TRUE(bed_->Requests().empty());
}

// The four most voted the player plays, an AAC one among them; the most voted of all is HLS.
TEST_F(CommunityTestBedTest, FirstStartPicksAreTheMostVoted) {
  std::atomic<bool> lists_pending{false};
  const RefreshResult result = RunRefresh(*directory_, *client_, {}, lists_pending, 4);
  std::vector<std::string> picks;
  for (const StationFields& fields : result.first_favorites) {
    picks.push_back(fields.name.value_or("") + " " + fields.codec.value_or("<none>"));
  }
  EXPECT_EQ(picks, (std::vector<std::string>{"Lakeside Express MP3", "Copper Beat MP3",
                                             "Neon Stream AAC", "Open Road Classics MP3"}));
}

TEST_F(CommunityTestBedTest, ADeadServerIsSkippedForTheRestOfTheRun) {
  const std::string dead = "127.0.0.1:" + std::to_string(DeadPort());
  const std::string live = bed_->CommunityServer().substr(std::string_view("https://").size());
  int resolutions = 0;
  auto servers = std::make_unique<CommunityServers>(
      [&] {
        ++resolutions;
        return std::vector<std::string>{dead, live};
      },
      [](std::vector<std::string>&) {});  // keeps the dead one first
  CommunityServers& shared = *servers;
  CommunityDirectory directory(std::move(servers));
  EXPECT_EQ(directory.HeldAboutLine(), std::nullopt);  // nothing resolved yet
  StationList results;
  ASSERT_TRUE(DirectoryCalls(directory, *client_).Search(SearchQuery{}, results));
  EXPECT_EQ(results.Count(), 17u);
  EXPECT_EQ(shared.Current(), "https://" + live);
  EXPECT_EQ(directory.AboutLine(*client_), "Station directory: " + live);
  EXPECT_EQ(resolutions, 1);
}

// Offline (the servers' name resolves to nothing), About says so rather than show an empty line.
TEST_F(CommunityTestBedTest, AboutLineWithoutAServer) {
  CommunityDirectory directory(std::make_unique<CommunityServers>(
      [] { return std::vector<std::string>{}; }, [](std::vector<std::string>&) {}));
  EXPECT_EQ(directory.AboutLinePlaceholder(), "Station directory:");
  StationList results;
  EXPECT_FALSE(DirectoryCalls(directory, *client_).Search(SearchQuery{}, results));
  EXPECT_EQ(directory.HeldAboutLine(), std::nullopt);
  EXPECT_EQ(directory.AboutLine(*client_), "Station directory: none reachable");
}

TEST_F(CommunityTestBedTest, AnUntrustedCertificateFails) {
  testbed::ScopedEnvironment untrusted("SSL_CERT_FILE", std::nullopt);
  StationList results;
  const DirectoryResult<PageListing> status =
      DirectoryCalls(*directory_, *client_).Search(SearchQuery{}, results);
  EXPECT_FALSE(status);
  EXPECT_EQ(status.error, http_error::kSecureChannel);
  EXPECT_TRUE(CommunityRequests().empty());
}

// The servers' names come from the addresses a name resolves to, each looked up in reverse (TLS
// needs the name): the loopback address is named by the hosts file, without any DNS traffic.
TEST(CommunityServerNames, AddressesAreNamedByReverseLookup) {
  const std::vector<std::string> names = ResolveServerNames("127.0.0.1");
  EXPECT_EQ(names, std::vector<std::string>{"localhost"});
}

// The system's resolver cannot be interrupted: while it runs, the About line is answered at once
// and a cancelled request gives up, so a Close never waits on DNS. The lookup itself goes on and
// serves the next request.
TEST(CommunityServerNames, NobodyWaitsOnALookupThatHangs) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  CommunityServers servers([released] {
    released.wait();
    return std::vector<std::string>{"radio.example"};
  });
  std::atomic<bool> cancel{false};
  std::future<std::optional<std::string>> asked = std::async(
      std::launch::async, [&] { return servers.Current([&cancel] { return cancel.load(); }); });
  std::future<std::optional<std::string>> held =
      std::async(std::launch::async, [&] { return servers.HeldName(); });
  const bool held_answered = held.wait_for(2s) == std::future_status::ready;
  cancel = true;
  const bool asked_answered = asked.wait_for(2s) == std::future_status::ready;
  release.set_value();  // so that a wait that failed the checks above still ends
  EXPECT_TRUE(held_answered);
  EXPECT_TRUE(asked_answered);
  EXPECT_EQ(held.get(), std::nullopt);
  EXPECT_EQ(asked.get(), std::nullopt);
  EXPECT_EQ(servers.Current(), "https://radio.example");
}

}  // namespace
}  // namespace kestrune
