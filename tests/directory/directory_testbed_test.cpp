// The directory client against the test bed's directory: real requests over loopback, checked
// on the bed's side (what it received and decoded) and on the client's side (what it made of the
// bed's answers).

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "directory/directory_requests.h"
#include "directory/identity_store.h"
#include "directory/refresh_worker.h"
#include "directory/station_notifier.h"
#include "directory/url_fetch.h"
#include "directory_test_support.h"
#include "model/settings_store.h"
#include "model/station_text.h"
#include "platform/openssl_handles.h"
#include "platform/recording_message_target.h"
#include "platform/text_convert.h"
#include "scoped_environment.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testbed::RecordedRequest;
using testbed::TestBed;
using testbed::TestBedConfig;
using testing::kBase;
using testing::kHang;
using testing::kTestTimeouts;

// An identity the bed's catalogue accepts without a getID.php call.
constexpr char kKnownId[] = "KS-TESTBED-0001";

// Stations the bed's catalogue lacks, added for the answer rules the real directory may trigger:
// an address that repeats another one (other letter case, no scheme), a server text in other
// letter case, and a station whose texts and some numbers are empty.
constexpr char kExtraStations[] = R"(
[station]
name=Texas Country Mirror
url={host}/TEXAS-COUNTRY
genre=Country
bitrate=64
reliability=50
rating=1
server=SHOUTcast

[station]
name=Lower Case Server
url=http://{host}/extra/lower-case-server
genre=Jazz
bitrate=32
reliability=40
rating=2
server=shoutcast

[station]
name=
url=http://{host}/extra/sparse
genre=
bitrate=
reliability=
rating=7
server=Icecast
)";

// Every field in one line, so a mismatch shows which one differs.
std::string Describe(const StationFields& f) {
  // A missing text prints as none without quotes and an empty one as a pair of quotes, so the two
  // never compare equal.
  const auto text = [](const OptionalText& t) { return t ? "\"" + *t + "\"" : "none"; };
  return "name " + text(f.name) + " url " + text(f.url) + " genre " + text(f.genre) + " web " +
         text(f.web) + " phone " + text(f.phone) + " email " + text(f.email) + " bitrate " +
         std::to_string(f.bitrate) + " reliability " + std::to_string(f.reliability) + " rating " +
         std::to_string(f.rating) + " shoutcast " + std::to_string(f.shoutcast);
}

// "name=value" for each decoded parameter, in order.
std::vector<std::string> Params(const RecordedRequest& request) {
  // The values are already decoded, so this form shows what the bed understood. Query gives the
  // escaping as it was sent, and several tests compare both.
  std::vector<std::string> params;
  for (const auto& [name, value] : request.params) {
    params.push_back(name + "=" + value);
  }
  return params;
}

// Escapes only the slash and copies the rest, which is enough for the plain paths it is used with:
// "/extra/sparse" becomes "%2Fextra%2Fsparse".
std::string EscapedSlashes(std::string_view path) {
  std::string escaped;
  for (const char c : path) {
    escaped += c == '/' ? std::string("%2F") : std::string(1, c);
  }
  return escaped;
}

// Header names do not depend on letter case in HTTP, so the first match in any case counts. A
// missing header gives "(none)", which a failed comparison shows apart from an empty value.
std::string Header(const RecordedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (EqualsIgnoreAsciiCase(key, name)) {
      return value;
    }
  }
  return "(none)";
}

// A path outside the directory's base is returned whole, so a request that went astray stays
// recognisable in a failed comparison.
std::string Script(const RecordedRequest& request) {
  return request.path.starts_with(kBase) ? request.path.substr(kBase.size()) : request.path;
}

// Order and repeats are kept, so a test can compare the complete sequence of calls at once.
std::vector<std::string> Scripts(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> scripts;
  for (const RecordedRequest& request : requests) {
    scripts.push_back(Script(request));
  }
  return scripts;
}

// Cuts the query out of the request target as it came over the wire, with its escapes untouched; a
// target without '?' gives an empty string.
std::string Query(const RecordedRequest& request) {
  const std::size_t question = request.target.find('?');
  return question == std::string::npos ? std::string() : request.target.substr(question + 1);
}

// Gives each test a running bed and a client that points at it. SetUp starts the default
// configuration, and a test that needs another one calls Start again. Members are destroyed in
// reverse order, so the client goes before the bed it talks to.
class DirectoryTestBedTest : public ::testing::Test {
 protected:
  // A fatal assertion inside Start only returns from Start. The wrapper passes the failure on, so
  // tests that start a bed themselves use it as well.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start(testbed::DefaultTestBedConfig())); }

  void Start(TestBedConfig config) {
    // Port 0 asks the system for a free port, so tests can run side by side. The address is
    // therefore known only after the start and has to be read from the bed.
    config.port = 0;
    std::string error;
    bed_ = TestBed::Start(std::move(config), &error);
    ASSERT_NE(bed_, nullptr) << error;
    // In a second Start the old client still names the old bed's port, so it has to be replaced
    // together with the bed. Whatever keeps a reference to the client must be created after this.
    client_ = std::make_unique<DirectoryClient>(bed_->HostPort(), kTestTimeouts);
  }

  void StartWithExtraStations() {
    TestBedConfig config = testbed::DefaultTestBedConfig();
    // Appending puts the mirror behind the Texas Country station whose address it repeats, and the
    // first of two equal addresses is the one the client keeps.
    config.catalogue_text += kExtraStations;
    Start(std::move(config));
  }

  // The address a station of the catalogue has on this bed, "http://" dropped as in a record.
  std::string Address(std::string_view path) const { return bed_->HostPort() + std::string(path); }

  // The default favorites, moved to the bed's port.
  void AddDefaultFavorites(StationList& favorites) const {
    AppSettings defaults;
    ApplyDefaultSettings(defaults);
    for (std::uint32_t i = 0; i < defaults.Count(); ++i) {
      StationFields fields = defaults.At(i)->fields();
      std::string url = *fields.url;
      const std::string path = url.substr(url.find('/'));
      fields.url = Address(path);
      favorites.Add(std::move(fields));
    }
  }

  std::unique_ptr<TestBed> bed_;
  std::unique_ptr<DirectoryClient> client_;
};

TEST_F(DirectoryTestBedTest, IdentityRequestSendsTheDeviceInOrderAndStoresTheIssuedIdentity) {
  IdentityStore store(*client_);
  const std::string identity = store.Get();
  EXPECT_EQ(store.Get(), identity);  // held now: no second request

  const auto requests = bed_->DirectoryRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kBase + "getID.php");
  EXPECT_EQ(Header(requests[0], "user-agent"), "Kestrune");
  const std::vector<std::string> params = Params(requests[0]);
  // Fatal, because the lines below index up to params[4].
  ASSERT_EQ(params.size(), 5u) << requests[0].target;
  EXPECT_TRUE(std::regex_match(params[0], std::regex("imei=NA[0-9]{12}"))) << params[0];
  EXPECT_EQ(params[1], "version=1.8");
  EXPECT_EQ(params[2], "distributor=cab");
  EXPECT_EQ(params[3], "platform=winmo");
  EXPECT_TRUE(std::regex_match(params[4], std::regex("device=Linux_v[0-9]+\\.[0-9]+\\.[0-9]+")))
      << params[4];

  // The service derives the identity from the serial, so the expected value can be computed from
  // the serial the bed received, although that serial is not known beforehand.
  const std::string serial = requests[0].params[0].second;
  EXPECT_EQ(identity, testbed::DirectoryService::IdentityForSerial(serial));
  AppSettings settings;
  store.CopyTo(settings);
  EXPECT_EQ(settings.Identity(), identity);

  // The bed takes the identity it issued.
  const DirectoryResult<GenreList> genres = GetGenres(*client_, identity);
  ASSERT_TRUE(genres);
  EXPECT_GT(genres.value->Count(), 0);
}

TEST_F(DirectoryTestBedTest, IdentityRequestEscapesItsValuesAndLeavesOutEmptyOnes) {
  struct Case {
    DeviceInfo device;
    std::string query;                // as sent
    std::vector<std::string> params;  // as the bed decoded them
  };
  // An empty value drops its whole parameter, name included: the first device sends no device, the
  // second neither version nor platform. The '&' in the first serial has to travel as %26, or the
  // bed would end the value there and take "34" for a parameter of its own.
  const Case cases[] = {
      {{"SN 12&34", "1.8", "cab", "winmo", ""},
       "imei=SN%2012%2634&version=1.8&distributor=cab&platform=winmo",
       {"imei=SN 12&34", "version=1.8", "distributor=cab", "platform=winmo"}},
      {{"NA202401020304", "", "cab", "", "Linux_v6.1.0"},
       "imei=NA202401020304&distributor=cab&device=Linux_v6.1.0",
       {"imei=NA202401020304", "distributor=cab", "device=Linux_v6.1.0"}},
  };
  for (const Case& c : cases) {
    // Clearing the log makes requests[0] the request of this case.
    bed_->ClearRequests();
    const DirectoryResult<std::string> identity = RequestIdentity(*client_, c.device);
    ASSERT_TRUE(identity) << c.query;
    // The bed can only arrive at this identity from the unescaped serial, so it also confirms that
    // the escaping survives the round trip.
    EXPECT_EQ(*identity.value, testbed::DirectoryService::IdentityForSerial(c.device.serial));
    const auto requests = bed_->DirectoryRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Query(requests[0]), c.query);
    EXPECT_EQ(Params(requests[0]), c.params);
  }
}

TEST_F(DirectoryTestBedTest, RefusalsOfTheServiceAreTheClientsFailures) {
  // getID.php refuses a request without a serial (400 and an <error> document).
  const DirectoryResult<std::string> identity =
      RequestIdentity(*client_, DeviceInfo{"", "1.8", "cab", "winmo", ""});
  EXPECT_FALSE(identity);
  EXPECT_EQ(identity.error, http_error::kOk);  // the request worked; its answer holds no id

  // Every other script refuses an identity it did not issue (403 and an <error> document).
  struct Case {
    std::string identity;
    std::string box;
  };
  // Both refusals come with error 0, so the identity decides the message: an empty one gets the
  // text about the missing ID, another one the general connection text.
  const Case cases[] = {
      {"KS-UNKNOWN", "Can not connect to the server at this moment!"},
      {"", "The application hasn't got an ID and the server won't process its requests!"},
  };
  for (const Case& c : cases) {
    StationFields fields;
    fields.name = "Mine";
    fields.url = Address("/texas-country");
    StationRecord record(fields);
    const DirectoryResult<void> lookup = LookupStation(*client_, record, c.identity);
    EXPECT_FALSE(lookup) << c.identity;
    EXPECT_EQ(lookup.error, http_error::kOk) << c.identity;
    // The expected side goes through a StationRecord too, so that whatever the constructor does to
    // the fields applies to both sides and only a change made by the lookup shows.
    EXPECT_EQ(Describe(record.fields()), Describe(StationRecord(fields).fields())) << c.identity;

    // The refresh worker turns the refusal into the directory error box.
    IdentityStore store([&c] { return DirectoryResult<std::string>{0, c.identity}; });
    StationList favorites;
    favorites.Add(fields);
    std::atomic<bool> lists_pending{true};
    // The store takes its identity from the function given above, so the run sends no getID.php
    // request and fails at its first station lookup.
    const RefreshResult result =
        RunRefresh(*client_, store, SnapshotFavorites(favorites), lists_pending);
    ASSERT_TRUE(result.failure) << c.identity;
    EXPECT_EQ(result.failure->identity, c.identity);
    EXPECT_EQ(DirectoryErrorBoxFor(result.failure->error, result.failure->identity).text, c.box);
    // The run failed before it came to the genre and news lists, so they stay marked as still to
    // be loaded.
    EXPECT_TRUE(lists_pending);
  }
}

TEST_F(DirectoryTestBedTest, GenresAndNewsWithTheirEntitiesRewritten) {
  // The same text the bed serves is parsed here, so the expected counts follow the catalogue when
  // it changes.
  const testbed::CatalogueResult catalogue = testbed::ParseCatalogue(bed_->Config().catalogue_text);
  ASSERT_TRUE(catalogue);

  DirectoryResult<GenreList> genres = GetGenres(*client_, kKnownId);
  ASSERT_TRUE(genres);
  ASSERT_EQ(genres.value->Count(), static_cast<std::int32_t>(catalogue.catalogue.genres.size()));
  std::vector<std::string> got;
  // The loop ends when Next returns no value. The condition tests whether there is a value, not
  // whether the text is empty.
  while (std::optional<std::string> genre = genres.value->Next()) {
    got.push_back(*genre);
  }
  EXPECT_EQ(got.front(), "Country");
  EXPECT_EQ(got.back(), "Caf\u00e9 Lounge");  // "&eacute;" as sent by the bed

  const DirectoryResult<NewsList> news = GetNews(*client_, kKnownId);
  ASSERT_TRUE(news);  // past the notice the bed puts before "<?xml"
  ASSERT_EQ(news.value->Count(), static_cast<std::int32_t>(catalogue.catalogue.news.size()));
  // "&nbsp;" arrives as the no-break space U+00A0; an ordinary space in the expected text would
  // not match.
  EXPECT_EQ(news.value->Item(1), "New this week: more than 70 stations\u00a0in 8 genres.");
  EXPECT_EQ(news.value->Item(2), "Rock & Roll Heaven now streams at 128\u00a0kbit/s.");

  const auto requests = bed_->DirectoryRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Script(requests[0]), "getGenres.php");
  EXPECT_EQ(Script(requests[1]), "getNews.php");
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(Params(request), std::vector<std::string>{"id=KS-TESTBED-0001"});
  }
}

TEST_F(DirectoryTestBedTest, AnswersAreRewrittenAsReadOffTheWire) {
  // One more news text, with a name that differs from a known one only in letter case and a
  // one-letter name: neither is an entity.
  TestBedConfig config = testbed::DefaultTestBedConfig();
  // Of these, only "&euro;" is rewritten. "&Euro;", "&A;" and the lone '&' have to pass through
  // untouched, as the expected news text below shows.
  config.catalogue_text += "[catalogue]\nnews=5&euro; or &Euro; &A; & more\n";
  ASSERT_NO_FATAL_FAILURE(Start(std::move(config)));

  struct Case {
    std::string script;
    std::size_t capacity;
    std::vector<std::string> present;  // in the answer buffer
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"getGenres.php",
       kDirectoryAnswerCapacity,
       {"<genre>Caf&#233; Lounge</genre>"},
       {"&eacute;"}},
      {"Search1.php?search=rock",
       kDirectoryAnswerCapacity,
       {"\r\n<br />\n<b>Notice</b>", "Rock &#38; Roll Heaven", "Fran&#231;aise 44 &#8211; Amp"},
       {"&amp;", "&ccedil;", "&ndash;"}},
      {"getNews.php",
       kDirectoryAnswerCapacity,
       {"stations&#160;in", "Rock &#38; Roll", "<news>5&#8364; or &Euro; &A; & more</news>"},
       {"&nbsp;", "&euro;"}},
      // No piece of 8192 bytes fits: the request is sent, nothing is read.
      {"getGenres.php", kUnreadAnswerCapacity, {}, {}},
  };
  for (const Case& c : cases) {
    bed_->ClearRequests();
    // Filled with 'x' so that zero bytes found behind the answer must come from the client and not
    // from the vector's own initialisation.
    std::vector<char> buffer(c.capacity, 'x');
    // A script that already has a query gets the identity after '&', one without after '?':
    // "Search1.php?search=rock" becomes "Search1.php?search=rock&id=...".
    const std::string path =
        kBase + c.script + (c.script.find('?') == std::string::npos ? "?" : "&") + "id=" + kKnownId;
    const HttpResult result = client_->Request(buffer, bed_->HostPort(), path, HttpVerb::kPost);
    ASSERT_EQ(result.error, http_error::kOk) << c.script;
    const std::string answer(buffer.data(), result.length);
    // Too small a buffer is no error here either: the request counts as successful with length 0,
    // and the check after the loops shows that it did reach the bed.
    if (c.capacity == kUnreadAnswerCapacity) {
      EXPECT_EQ(result.length, 0u);
      EXPECT_FALSE(result.complete);
    } else {
      EXPECT_TRUE(result.complete) << c.script;
      // The declaration is searched for and not expected at the start, because the raw buffer may
      // hold a notice in front of it.
      EXPECT_NE(answer.find("<?xml"), std::string::npos) << c.script;
      EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(result.length),
                           buffer.end(), '\0'),
                static_cast<std::ptrdiff_t>(buffer.size() - result.length))
          << c.script << ": the rest of the buffer is zeroed";
    }
    for (const std::string& text : c.present) {
      EXPECT_NE(answer.find(text), std::string::npos) << c.script << ": " << text;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(answer.find(text), std::string::npos) << c.script << ": " << text;
    }
    EXPECT_EQ(bed_->DirectoryRequests().size(), 1u) << c.script;
  }
}

TEST_F(DirectoryTestBedTest, SearchPagesThroughEveryStationOfAKind) {
  const testbed::CatalogueResult catalogue = testbed::ParseCatalogue(bed_->Config().catalogue_text);
  ASSERT_TRUE(catalogue);
  struct Case {
    const char* genre;
    bool shoutcast;
    const char* server;
  };
  // "All genres" in any letter case means no filter, so no genre parameter may appear among the
  // parameters checked below.
  const Case cases[] = {
      {"All genres", true, "server=shoutcast"},
      {"aLL GENRES", false, "server=unknown"},
  };
  for (const Case& c : cases) {
    std::size_t expected = 0;
    for (const testbed::CatalogueStation& station : catalogue.catalogue.stations) {
      // The client's own test for the server kind splits the catalogue, so the two cases together
      // cover each station exactly once.
      expected += IsShoutcastServer(station.server) == c.shoutcast ? 1 : 0;
    }
    ASSERT_GT(expected, 20u) << "the catalogue must fill more than one page";

    bed_->ClearRequests();
    std::vector<std::string> seen;
    // A page holds 20 stations. 45 of them give 45 / 20 + 1 = 3 pages of 20, 20 and 5; 40 also
    // give 3, the last one empty. The loop asks for one page more, which has to succeed without
    // stations.
    const std::int32_t last_page = static_cast<std::int32_t>(expected / 20 + 1);
    for (std::int32_t page = 1; page <= last_page + 1; ++page) {
      // A new list for each page keeps the count to that page, and a station sent twice lands in
      // seen twice, where the duplicate check finds it.
      StationList results;
      const DirectoryResult<PageListing> status = Search(
          *client_, SearchQuery{std::nullopt, c.genre, c.shoutcast, page}, kKnownId, results);
      ASSERT_TRUE(status) << c.server << " page " << page;
      // Both numbers are unsigned, so if more stations arrived than expected, a plain subtraction
      // would wrap to a huge value.
      const std::size_t left = expected > seen.size() ? expected - seen.size() : 0;
      EXPECT_EQ(results.Count(), std::min<std::size_t>(left, 20)) << c.server << " page " << page;
      for (std::uint32_t i = 0; i < results.Count(); ++i) {
        const StationRecord& station = *results.At(i);
        EXPECT_EQ(station.shoutcast(), c.shoutcast) << *station.name();
        ASSERT_TRUE(station.url());
        EXPECT_TRUE(station.url()->starts_with(bed_->HostPort() + "/")) << *station.url();
        // Addresses that differ only in letter case mean the same station, so they are brought to
        // one form before they are compared.
        seen.push_back(ToAsciiLower(*station.url()));
      }
    }
    // unique only finds equal neighbours, so the list has to be sorted first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "a station on two pages";
    EXPECT_EQ(seen.size(), expected) << c.server;

    const auto requests = bed_->DirectoryRequests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(last_page + 1));
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].method, "POST");
      EXPECT_EQ(Script(requests[i]), "Search1.php");
      // The position in the log gives the page number, so this also checks that the pages were
      // asked for in order, with one request for each.
      EXPECT_EQ(Params(requests[i]),
                (std::vector<std::string>{"id=KS-TESTBED-0001", "page=" + std::to_string(i + 1),
                                          c.server, "encoding=audio/mpeg"}));
    }
  }
}

TEST_F(DirectoryTestBedTest, SearchEscapesTextAndGenreAndReadsTheStations) {
  struct Case {
    SearchQuery query;
    std::string query_sent;
    std::vector<std::string> params;  // as the bed decoded them
    std::vector<std::string> names;   // what the client added, in answer order
  };
  // A missing or empty genre sends no genre parameter, and page 0 sends no page. Text is escaped
  // byte by byte as UTF-8, so the accented e becomes %C3%A9 and a space %20, while the slash in
  // audio/mpeg goes out as it is. The first two cases differ only in the server kind and find
  // different stations.
  const Case cases[] = {
      {{"rock & roll", std::nullopt, true, 1},
       "id=KS-TESTBED-0001&search=rock%20%26%20roll&page=1&server=shoutcast&encoding=audio/mpeg",
       {"id=KS-TESTBED-0001", "search=rock & roll", "page=1", "server=shoutcast",
        "encoding=audio/mpeg"},
       {"Rock & Roll Heaven Stream 20"}},
      {{"rock & roll", "", false, 1},
       "id=KS-TESTBED-0001&search=rock%20%26%20roll&page=1&server=unknown&encoding=audio/mpeg",
       {"id=KS-TESTBED-0001", "search=rock & roll", "page=1", "server=unknown",
        "encoding=audio/mpeg"},
       {"Rock & Roll Heaven FM 60"}},
      {{"Fran\u00e7aise 11", "Sports", true, 0},
       "id=KS-TESTBED-0001&genre=Sports&search=Fran%C3%A7aise%2011&server=shoutcast"
       "&encoding=audio/mpeg",
       {"id=KS-TESTBED-0001", "genre=Sports", "search=Fran\u00e7aise 11", "server=shoutcast",
        "encoding=audio/mpeg"},
       {"Radio Fran\u00e7aise 11 \u2013 Final Whistle"}},
      {{"no such station", "Caf\u00e9 Lounge", false, 1},
       "id=KS-TESTBED-0001&genre=Caf%C3%A9%20Lounge&search=no%20such%20station&page=1"
       "&server=unknown&encoding=audio/mpeg",
       {"id=KS-TESTBED-0001", "genre=Caf\u00e9 Lounge", "search=no such station", "page=1",
        "server=unknown", "encoding=audio/mpeg"},
       {}},
  };
  for (const Case& c : cases) {
    bed_->ClearRequests();
    StationList results;
    const DirectoryResult<PageListing> status = Search(*client_, c.query, kKnownId, results);
    // A search that finds nothing, like the last case, is a success with an empty list.
    ASSERT_TRUE(status) << c.query_sent;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < results.Count(); ++i) {
      names.push_back(results.At(i)->name().value_or(""));
    }
    EXPECT_EQ(names, c.names) << c.query_sent;
    const auto requests = bed_->DirectoryRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Query(requests[0]), c.query_sent);
    EXPECT_EQ(Params(requests[0]), c.params);
  }

  // A genre from the genre list finds that genre's stations, "&eacute;" and all.
  StationList lounge;
  ASSERT_TRUE(
      Search(*client_, SearchQuery{std::nullopt, "Caf\u00e9 Lounge", true, 1}, kKnownId, lounge));
  // Without this check an empty list would skip the loop and pass unnoticed.
  ASSERT_GT(lounge.Count(), 0u);
  for (std::uint32_t i = 0; i < lounge.Count(); ++i) {
    EXPECT_EQ(lounge.At(i)->genre(), "Caf\u00e9 Lounge");
  }
}

TEST_F(DirectoryTestBedTest, SearchReadsEveryFieldSkipsRepeatedAddressesAndDropsTheScheme) {
  ASSERT_NO_FATAL_FAILURE(StartWithExtraStations());
  // What the bed sends: every Country station, the mirror of Texas Country among them.
  const HttpAnswer raw = client_->Post(
      kBase + "Search1.php?id=KS-TESTBED-0001&genre=Country&server=shoutcast&encoding=audio/mpeg");
  ASSERT_TRUE(raw);
  std::size_t sent = 0;
  // Counts the opening tags in the raw text, so that the number does not depend on the parsing
  // being tested.
  for (std::size_t at = raw.text.find("<station>"); at != std::string::npos;
       at = raw.text.find("<station>", at + 1)) {
    ++sent;
  }
  // The mirror is in the answer, so its absence from the results below is the client's doing and
  // not the bed's.
  ASSERT_NE(raw.text.find("Texas Country Mirror"), std::string::npos);

  StationList results;
  // Page 0 leaves the page parameter out, which makes this the same query as the raw one above and
  // the two counts comparable.
  ASSERT_TRUE(Search(*client_, SearchQuery{std::nullopt, "Country", true, 0}, kKnownId, results));
  EXPECT_EQ(results.Count() + 1, sent);  // the mirror's address is Texas Country's
  ASSERT_GT(results.Count(), 0u);
  const StationRecord& texas = *results.At(0);
  EXPECT_EQ(texas.name(), "Texas Country");
  EXPECT_EQ(texas.url(), Address("/texas-country"));
  EXPECT_EQ(texas.genre(), "Country");
  EXPECT_EQ(texas.web(), "http://www.texascountry.example/");  // only the address loses it
  EXPECT_EQ(texas.phone(), "+1 512 555 0101");
  EXPECT_EQ(texas.email(), "studio@texascountry.example");
  EXPECT_EQ(texas.bitrate(), 128);
  EXPECT_EQ(texas.reliability(), 98);
  EXPECT_EQ(texas.rating(), 4);
  EXPECT_TRUE(texas.shoutcast());
  for (std::uint32_t i = 0; i < results.Count(); ++i) {
    EXPECT_NE(results.At(i)->name(), "Texas Country Mirror");
  }

  // "shoutcast" in other letter case is a SHOUTcast server too.
  StationList lower;
  ASSERT_TRUE(
      Search(*client_, SearchQuery{"Lower Case Server", std::nullopt, true, 1}, kKnownId, lower));
  ASSERT_EQ(lower.Count(), 1u);
  EXPECT_TRUE(lower.At(0)->shoutcast());
}

TEST_F(DirectoryTestBedTest, LookupUpdatesTheRecordByTheRules) {
  ASSERT_NO_FATAL_FAILURE(StartWithExtraStations());
  // The texts differ from those in the catalogue, so a name or genre that the lookup failed to
  // replace, or wrongly replaced, shows in the comparison.
  StationFields before;
  before.name = "Old name";
  before.genre = "Old genre";
  before.web = "old.example";
  before.phone = "555";
  before.email = "old@example";
  before.bitrate = 1;
  before.reliability = 2;
  before.rating = 3;

  struct Case {
    std::string path;
    bool shoutcast_before;
    bool found;
    StationFields after;  // the url is filled in below
  };
  // Starts from before, so web, phone and email are expected unchanged: a lookup leaves them alone
  // even where the catalogue has its own, as it does for Texas Country.
  auto after = [&before](OptionalText name, OptionalText genre, std::int32_t bitrate,
                         std::int32_t reliability, std::int32_t rating, bool shoutcast) {
    StationFields fields = before;
    fields.name = std::move(name);
    fields.genre = std::move(genre);
    fields.bitrate = bitrate;
    fields.reliability = reliability;
    fields.rating = rating;
    fields.shoutcast = shoutcast;
    return fields;
  };
  // The flag follows the server text in both directions, in any letter case. For the sparse
  // station only rating and flag change: 1 and 2 remain as bitrate and reliability because the
  // catalogue's values are empty, not zero.
  const Case cases[] = {
      // Another server's name clears the flag.
      {"/radio-show-net", true, true, after("(- Radio Show Net -)", "Talk", 128, 91, 3, false)},
      {"/texas-country", false, true, after("Texas Country", "Country", 128, 98, 4, true)},
      {"/extra/lower-case-server", false, true,
       after("Lower Case Server", "Jazz", 32, 40, 2, true)},
      // Empty texts and numbers keep what the record had.
      {"/extra/sparse", true, true, after("Old name", "Old genre", 1, 2, 7, false)},
      {"/catalogue/11", false, true,
       after("Radio Fran\u00e7aise 11 \u2013 Final Whistle", "Sports", 64, 98, 3, true)},
      // Unknown to the directory: the record stays as it was.
      {"/nowhere", true, false, after("Old name", "Old genre", 1, 2, 3, true)},
  };
  for (const Case& c : cases) {
    StationFields fields = before;
    fields.url = Address(c.path);
    // For the stations that are found, the flag starts as the opposite of the expected one, so a
    // lookup that did not write it would fail.
    fields.shoutcast = c.shoutcast_before;
    StationRecord record(fields);
    bed_->ClearRequests();
    const DirectoryResult<void> status = LookupStation(*client_, record, kKnownId);
    // An unknown station gives a false result with error 0, so ok has to be tested; error speaks
    // only of the transfer.
    EXPECT_EQ(status.ok, c.found) << c.path;
    EXPECT_EQ(status.error, http_error::kOk) << c.path;
    StationFields expected = c.after;
    // The address is the key of the lookup and has to come out as it went in, without a scheme and
    // with the bed's port.
    expected.url = fields.url;
    EXPECT_EQ(Describe(record.fields()), Describe(expected)) << c.path;

    const auto requests = bed_->DirectoryRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(Script(requests[0]), "getStation.php");
    EXPECT_EQ(Params(requests[0]),
              (std::vector<std::string>{"id=KS-TESTBED-0001", "url=" + *fields.url}));
    EXPECT_EQ(Query(requests[0]), "id=KS-TESTBED-0001&url=127.0.0.1%3A" +
                                      std::to_string(bed_->Port()) + EscapedSlashes(c.path))
        << "every '/' and ':' of the address is escaped";
  }
}

TEST_F(DirectoryTestBedTest, ReportsAndRatingsReachTheBedWithTheirAddresses) {
  IdentityStore store(*client_);  // no identity yet: the first thread asks for one
  {
    StationNotifier notifier(*client_, store);
    std::string typed = "http://127.0.0.1:9/typed station&more";
    notifier.Report(typed);
    typed = "changed";  // the thread has its own copy
    // Waiting here fixes the order in the log. Otherwise the report and the ratings would run on
    // threads of their own and could reach the bed in any order.
    ASSERT_TRUE(notifier.WaitIdle(kHang));
    const std::string played = Address("/texas-country");
    notifier.Rate(played);
    // The same address is rated twice on purpose: each call sends its own request and repeats are
    // not merged. Both requests are equal, so their order does not matter.
    notifier.Rate(played);
    notifier.Rate(std::nullopt);  // nothing to send
    ASSERT_TRUE(notifier.WaitIdle(kHang));
  }
  // Held is read instead of Get so that the check itself cannot cause a request.
  const std::string identity = store.Held();
  ASSERT_FALSE(identity.empty());
  const auto requests = bed_->DirectoryRequests();
  EXPECT_EQ(Scripts(requests), (std::vector<std::string>{"getID.php", "reportStation.php",
                                                         "rateStation.php", "rateStation.php"}));
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(
      Params(requests[1]),
      (std::vector<std::string>{"id=" + identity, "url=http://127.0.0.1:9/typed station&more"}));
  // A typed address keeps its scheme, unlike one taken from a record, and its '&' has to be
  // escaped or the rest would become a parameter of its own.
  EXPECT_EQ(Query(requests[1]),
            "id=" + identity + "&url=http%3A%2F%2F127.0.0.1%3A9%2Ftyped%20station%26more");
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(Params(requests[i]),
              (std::vector<std::string>{"id=" + identity, "url=" + Address("/texas-country")}));
  }
}

// Runs the worker once and waits for the result. The worker must be idle: Start also returns true
// when it only queues, and the result taken would then belong to the earlier run.
RefreshResult RunWorker(RefreshWorker& worker, RecordingMessageTarget& target,
                        const StationList& favorites) {
  EXPECT_TRUE(worker.Start(favorites));
  return testing::TakeRefreshResult(target, worker);
}

TEST_F(DirectoryTestBedTest, RefreshWorkerUpdatesTheDefaultFavoritesAndLoadsTheListsOnce) {
  IdentityStore store(*client_);
  RecordingMessageTarget target;
  RefreshWorker worker(*client_, store, target);
  StationList favorites;
  AddDefaultFavorites(favorites);
  // Fatal, because the favorites are later compared by index with a table of four entries.
  ASSERT_EQ(favorites.Count(), 4u);

  ASSERT_TRUE(worker.Start(favorites));
  EXPECT_TRUE(worker.Start(favorites));  // one run at a time: the second waits its turn
  EXPECT_TRUE(worker.Queued());
  // Taking the result also finishes the first run, but it does not start the queued one; that
  // needs StartQueued.
  RefreshResult result = testing::TakeRefreshResult(target, worker);
  EXPECT_TRUE(worker.IsRunning());  // still queued
  EXPECT_FALSE(result.failure);
  ASSERT_TRUE(result.genres);
  EXPECT_EQ(result.genres->Next(), "Country");
  ASSERT_TRUE(result.news);
  EXPECT_EQ(result.news->Item(0), "Welcome to the Kestrune test bed directory.");
  // The worker gets the favorites as const and leaves them alone. The new fields reach the list
  // only through this call, and 4 says that every favorite was updated.
  EXPECT_EQ(ApplyRefreshResult(favorites, result), 4u);

  struct Expected {
    const char* name;
    const char* genre;
    std::int32_t reliability;
    bool shoutcast;
  };
  const Expected expected[] = {
      {"Texas Country", "Country", 98, true},
      {"(- Radio Show Net -)", "Talk", 91, false},
      {"Chicago Fusion Radio", "Jazz", 95, true},
      {"ESPN WWNB", "Sports", 88, true},
  };
  std::vector<std::string> sent;
  for (std::uint32_t i = 0; i < favorites.Count(); ++i) {
    const StationRecord& favorite = *favorites.At(i);
    EXPECT_EQ(favorite.name(), expected[i].name);
    EXPECT_EQ(favorite.genre(), expected[i].genre);  // was "Unknown"
    EXPECT_EQ(favorite.bitrate(), 128);
    EXPECT_EQ(favorite.reliability(), expected[i].reliability);
    EXPECT_EQ(favorite.shoutcast(), expected[i].shoutcast) << expected[i].name;
    // The address comes from the refreshed favorite and is compared with the one the bed decoded,
    // so a refresh that altered it would show.
    sent.push_back("getStation.php url=" + *favorite.url());
  }

  // Only the UI thread writes the settings: the worker's identity reaches them through the store.
  const std::string identity = store.Held();
  AppSettings settings;
  store.CopyTo(settings);
  EXPECT_EQ(settings.Identity(), identity);
  std::vector<std::string> requests;
  for (const RecordedRequest& request : bed_->DirectoryRequests()) {
    ASSERT_FALSE(request.params.empty());
    // This request is the one that carries no id parameter, since it is the one that obtains the
    // identity.
    if (Script(request) == "getID.php") {
      requests.push_back("getID.php");
      continue;
    }
    EXPECT_EQ(request.params[0], (std::pair<std::string, std::string>("id", identity)));
    // Only the station lookups have a second parameter, the address. The two list requests carry
    // just the identity and are logged by script name.
    requests.push_back(Script(request) +
                       (request.params.size() > 1 ? " url=" + request.params[1].second : ""));
  }
  // One run asks strictly in this order: the identity first, then each favorite in list order,
  // then genres, then news. The lists come last, so a failed lookup keeps them from being
  // requested.
  std::vector<std::string> expected_requests{"getID.php"};
  expected_requests.insert(expected_requests.end(), sent.begin(), sent.end());
  expected_requests.push_back("getGenres.php");
  expected_requests.push_back("getNews.php");
  EXPECT_EQ(requests, expected_requests);

  // The queued run (a station was added meanwhile) refreshes the favorites only.
  bed_->ClearRequests();
  // The favorites are passed again, so the queued run works with the list as it is now and not as
  // it was when the run was queued.
  ASSERT_TRUE(worker.StartQueued(favorites));
  EXPECT_FALSE(worker.Queued());
  result = testing::TakeRefreshResult(target, worker);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.StartQueued(favorites));  // nothing left queued
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.stations.size(), 4u);
  EXPECT_FALSE(result.genres);
  EXPECT_FALSE(result.news);
  // No getID.php among them either: the store still holds the identity from the first run.
  EXPECT_EQ(Scripts(bed_->DirectoryRequests()), std::vector<std::string>(4, "getStation.php"));
}

TEST_F(DirectoryTestBedTest, RefreshWorkerStopsAtAFavoriteTheDirectoryDoesNotKnow) {
  // The store gets its identity from this function, so the log holds no getID.php and the counts
  // below are station lookups only.
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string(kKnownId)}; });
  RecordingMessageTarget target;
  RefreshWorker worker(*client_, store, target);
  StationList favorites;
  AddDefaultFavorites(favorites);
  StationFields unknown;
  unknown.name = "Typed by hand";
  unknown.url = Address("/not-in-the-directory");
  // Removed from the back, because taking out index 2 first would move the last station down to 2
  // and leave nothing at 3. Two defaults remain and the unknown station follows at index 2.
  ASSERT_TRUE(favorites.Remove(3));
  ASSERT_TRUE(favorites.Remove(2));
  ASSERT_TRUE(favorites.Add(unknown));

  const RefreshResult result = RunWorker(worker, target, favorites);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->error, http_error::kOk);
  EXPECT_EQ(result.failure->identity, kKnownId);
  EXPECT_EQ(DirectoryErrorBoxFor(result.failure->error, result.failure->identity).text,
            "Can not connect to the server at this moment!");
  EXPECT_EQ(result.stations.size(), 2u);  // the lookups before it worked
  EXPECT_FALSE(result.genres);
  EXPECT_FALSE(result.news);
  EXPECT_TRUE(worker.ListsPending());
  // Three lookups, the third being the one that failed, and nothing after it: the lists are not
  // requested in a run that has a failure.
  EXPECT_EQ(Scripts(bed_->DirectoryRequests()), std::vector<std::string>(3, "getStation.php"));

  // Once the favorite is gone, the next run gets through and loads the lists.
  ASSERT_TRUE(favorites.Remove(2));
  const RefreshResult next = RunWorker(worker, target, favorites);
  EXPECT_FALSE(next.failure);
  EXPECT_TRUE(next.genres);
  EXPECT_TRUE(next.news);
  // The mark is cleared only by a run that got through, so the lists missed in the first run were
  // made up for here.
  EXPECT_FALSE(worker.ListsPending());
}

TEST_F(DirectoryTestBedTest, DirectoryThatNeverAnswersFailsWithinTheTimeOut) {
  // The directory's scripts moved elsewhere; its path is now a station that accepts, reads the
  // request and never sends a byte.
  TestBedConfig config = testbed::DefaultTestBedConfig();
  config.directory_path = "/moved-away/";
  testbed::StationConfig silent;
  silent.path = kBase;
  // As a prefix, the base path catches whichever script the client calls, so the test does not
  // depend on which one comes first.
  silent.path_is_prefix = true;
  silent.never_answer = true;
  config.stations.push_back(silent);
  ASSERT_NO_FATAL_FAILURE(Start(std::move(config)));
  // Has to follow Start, which creates a client with the usual time-outs. The stall limit of 500
  // ms keeps the test short, and the worker below is built on this client.
  client_ = std::make_unique<DirectoryClient>(bed_->HostPort(), HttpTimeouts{2000ms, 500ms});

  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string(kKnownId)}; });
  RecordingMessageTarget target;
  RefreshWorker worker(*client_, store, target);
  StationList favorites;
  AddDefaultFavorites(favorites);
  const RefreshResult result = RunWorker(worker, target, favorites);
  ASSERT_TRUE(result.failure);
  // Unlike a refusal by the directory, a time-out gives a real error number, yet the user sees the
  // same text.
  EXPECT_EQ(result.failure->error, http_error::kTimeout);
  EXPECT_EQ(DirectoryErrorBoxFor(result.failure->error, result.failure->identity).text,
            "Can not connect to the server at this moment!");
  EXPECT_TRUE(result.stations.empty());
  EXPECT_TRUE(worker.ListsPending());

  // The first lookup reached the bed and was never answered; the run stopped there.
  const auto requests = bed_->Requests();
  // The scripts' path belongs to a station now, so the bed's general log is read and not the
  // directory's. A single entry means that the run neither tried again nor went on to the next
  // favorite.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, kBase + "getStation.php");
}

// A folder as OpenSSL looks certificates up in SSL_CERT_DIR: the CA under its subject hash.
std::filesystem::path HashedCaFolder(const std::filesystem::path& ca_file) {
  X509Ptr ca;
  // A file that cannot be opened and one without a PEM certificate both leave ca null. The
  // function then returns an empty path, which the caller has to check.
  if (FILE* in = std::fopen(ca_file.c_str(), "r")) {
    ca.reset(PEM_read_X509(in, nullptr, nullptr, nullptr));
    std::fclose(in);
  }
  if (!ca) {
    return {};
  }
  // Eight hex digits, ".0" and the terminator take 11 of the 16 bytes. The number after the dot
  // tells certificates with equal hashes apart and counts from 0.
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca.get()));
  const std::filesystem::path folder = ca_file.parent_path() / "hashed";
  std::filesystem::create_directories(folder);
  // copy_file throws if the target exists, so this works once for each folder that holds a CA
  // file.
  std::filesystem::copy_file(ca_file, folder / name);
  return folder;
}

TEST_F(DirectoryTestBedTest, HttpsRequestsTrustTheCertificatesOpensslIsTold) {
  const std::filesystem::path folder = HashedCaFolder(bed_->CaFile());
  ASSERT_FALSE(folder.empty());
  struct Trust {
    const char* variable;
    std::string value;
  };
  const Trust trusts[] = {{"SSL_CERT_FILE", bed_->CaFile().string()},
                          {"SSL_CERT_DIR", folder.string()}};
  // Any route of the bed answers over TLS the way it answers over plain HTTP.
  const std::pair<std::string, std::string> routes[] = {
      {"/feeds/point-of-inquiry.xml", "<title>Point of Inquiry</title>"},
      {kBase + "getGenres.php?id=" + std::string(kKnownId), "<genre"}};
  // Room for eight pieces of 8192 bytes.
  std::vector<char> buffer(65536);
  for (const Trust& trust : trusts) {
    // Set for this pass only, so the file and the folder are each tried alone and neither can hide
    // a failure of the other.
    testbed::ScopedEnvironment trusted(trust.variable, trust.value);
    for (const auto& [path, expected] : routes) {
      const HttpResult result =
          FetchWebAddress(*client_, buffer, *SplitWebAddress(bed_->SecureUrl(path)));
      ASSERT_EQ(result.error, http_error::kOk) << trust.variable << " " << path;
      EXPECT_NE(std::string_view(buffer.data(), result.length).find(expected), std::string::npos)
          << path;
    }
  }
  // Without them the bed's CA is unknown, and verification refuses its certificate.
  testbed::ScopedEnvironment no_file("SSL_CERT_FILE", std::nullopt);
  // No value means that the variable is removed, so a setting from the shell that runs the tests
  // cannot let the request through.
  testbed::ScopedEnvironment no_dir("SSL_CERT_DIR", std::nullopt);
  const HttpResult refused = FetchWebAddress(
      *client_, buffer, *SplitWebAddress(bed_->SecureUrl("/feeds/point-of-inquiry.xml")));
  // The same client fetched this very address above, so the refusal shows that trust is worked out
  // again for a new request and not remembered. The number also sets it apart from a failed
  // connection.
  EXPECT_EQ(refused.error, http_error::kSecureChannel);
}

}  // namespace
}  // namespace kestrune
