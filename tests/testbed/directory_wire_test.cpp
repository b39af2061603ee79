// The station directory, the feeds and the playlists on the wire, and the record of what clients
// asked.
#include <gtest/gtest.h>

#include "kestrune/build_config.h"
#include "loopback_client.h"
#include "test_bed.h"
#include "wire.h"

namespace kestrune::testbed {
namespace {

constexpr char kBase[] = "/search_links/API1.6/";
constexpr char kId[] = "KS-TESTBED-0001";

int Count(std::string_view text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class DirectoryWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    bed_ = StartDefaultTestBed(&error);
    ASSERT_TRUE(bed_) << error;
  }

  // A directory request as the program makes it: POST, parameters in the query, no body.
  std::string Post(const std::string& script_and_query) {
    return FetchRaw(bed_->Port(), "POST " + std::string(kBase) + script_and_query +
                                      " HTTP/1.1\r\nHost: " + bed_->HostPort() +
                                      "\r\nUser-Agent: Kestrune\r\nAccept: */*\r\n\r\n");
  }

  std::string Get(const std::string& path) {
    return FetchRaw(bed_->Port(),
                    "GET " + path + " HTTP/1.1\r\nHost: " + bed_->HostPort() + "\r\n\r\n");
  }

  std::unique_ptr<TestBed> bed_;
};

TEST_F(DirectoryWireTest, EveryScriptAnswersAKnownId) {
  const std::string id = std::string("id=") + kId;
  struct Case {
    std::string request;
    std::string element;
    int count;
    bool preamble;
  };
  const Case cases[] = {
      {"getGenres.php?" + id, "<genre>", 8, false},
      {"Search1.php?" + id + "&page=1&server=shoutcast&encoding=audio%2Fmpeg", "<station>", 20,
       true},
      {"Search1.php?" + id + "&page=3&server=shoutcast&encoding=audio%2Fmpeg", "<station>", 5,
       true},
      {"Search1.php?" + id + "&page=4&server=shoutcast&encoding=audio%2Fmpeg", "<station>", 0,
       true},
      {"Search1.php?" + id + "&page=2&server=unknown&encoding=audio%2Fmpeg", "<station>", 5, true},
      {"Search1.php?" + id + "&genre=Jazz&page=1&server=shoutcast&encoding=audio%2Fmpeg",
       "<genre>Jazz</genre>", 7, true},
      {"getStation.php?" + id + "&url=127.0.0.1%3A8000%2Fchicago-fusion", "<station>", 0, false},
      {"getNews.php?" + id, "<news>", 3, true},
      {"reportStation.php?" + id + "&url=http%3A%2F%2Fexample.org%3A8000%2Flive", "<result>OK", 1,
       false},
      {"rateStation.php?" + id + "&url=127.0.0.1%3A8000%2Ftexas-country", "<result>OK", 1, false},
  };
  for (const Case& c : cases) {
    std::string answer = Post(c.request);
    ASSERT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << c.request << "\n" << answer;
    std::string_view body = BodyOf(answer);
    EXPECT_EQ(body.starts_with("<?xml"), !c.preamble) << c.request;
    EXPECT_NE(body.find("<?xml"), std::string_view::npos) << c.request;
    EXPECT_EQ(Count(body, c.element), c.count) << c.request << "\n" << body;
  }
}

TEST_F(DirectoryWireTest, LookupFindsTheDefaultStationsAtTheTestBedsAddress) {
  for (const auto& station : build_config::kDefaultStations) {
    std::string path = std::string(station.url).substr(std::string(station.url).find('/', 7));
    std::string answer =
        Post(std::string("getStation.php?id=") + kId + "&url=" + bed_->HostPort() + path);
    std::string_view body = BodyOf(answer);
    EXPECT_EQ(Count(body, "<station>"), 1) << station.url;
    EXPECT_NE(body.find("<url>http://" + bed_->HostPort() + path + "</url>"),
              std::string_view::npos)
        << body;
  }
}

TEST_F(DirectoryWireTest, AnswersCarryHtmlNamedReferences) {
  std::string genres = Post(std::string("getGenres.php?id=") + kId);
  EXPECT_NE(genres.find("<genre>Caf&eacute; Lounge</genre>"), std::string::npos);
  std::string news = Post(std::string("getNews.php?id=") + kId);
  EXPECT_NE(news.find("&nbsp;"), std::string::npos);
  std::string rock = Post(std::string("Search1.php?id=") + kId +
                          "&search=Rock%20%26%20Roll&server=shoutcast&encoding=audio%2Fmpeg");
  EXPECT_NE(rock.find("<name>Rock &amp; Roll Heaven"), std::string::npos) << rock;
}

TEST_F(DirectoryWireTest, RefusesRequestsWithoutAKnownId) {
  const char* requests[] = {"getGenres.php",
                            "getGenres.php?id=",
                            "Search1.php?id=stranger&page=1&server=shoutcast",
                            "getStation.php?url=127.0.0.1%3A8000%2Ftexas-country",
                            "reportStation.php?id=&url=x",
                            "rateStation.php?id=nobody&url=x",
                            "getNews.php?id=KS-TESTBED-0002"};
  for (const char* request : requests) {
    std::string answer = Post(request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 403 Forbidden\r\n")) << request << "\n" << answer;
    EXPECT_NE(answer.find("<error>"), std::string::npos);
  }
  EXPECT_TRUE(Post("getID.php").starts_with("HTTP/1.0 400 Bad Request\r\n"));
  EXPECT_TRUE(Post("nothing.php?id=KS-TESTBED-0001").starts_with("HTTP/1.0 404 Not Found\r\n"));
}

TEST_F(DirectoryWireTest, IssuedIdIsAcceptedAfterwards) {
  std::string answer = Post(
      "getID.php?imei=NA200806021200&version=1.8&distributor=cab"
      "&platform=winmo&device=Linux_v6.1.0");
  std::size_t start = answer.find("<id>");
  std::size_t end = answer.find("</id>");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string id = answer.substr(start + 4, end - start - 4);
  EXPECT_EQ(id, DirectoryService::IdentityForSerial("NA200806021200"));
  EXPECT_TRUE(Post("getNews.php?id=" + id).starts_with("HTTP/1.0 200 OK"));
}

TEST_F(DirectoryWireTest, RecordsEveryRequestWithDecodedParameters) {
  Post("getID.php?imei=NA200806021200&version=1.8&distributor=cab&platform=winmo");
  Post(std::string("Search1.php?id=") + kId +
       "&genre=Caf%C3%A9%20Lounge&search=a%20%26%20b&page=2&server=unknown&encoding=audio%2Fmpeg");
  Post(std::string("rateStation.php?id=") + kId + "&url=127.0.0.1%3A8000%2Ftexas-country");
  Get("/feeds/online-marketing.xml");

  std::vector<RecordedRequest> all = bed_->Requests();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].path, "/feeds/online-marketing.xml");
  std::vector<RecordedRequest> directory = bed_->DirectoryRequests();
  ASSERT_EQ(directory.size(), 3u);
  EXPECT_EQ(directory[0].method, "POST");
  EXPECT_EQ(directory[0].path, std::string(kBase) + "getID.php");
  const NameValueList search = {{"id", kId},           {"genre", "Caf\xC3\xA9 Lounge"},
                                {"search", "a & b"},   {"page", "2"},
                                {"server", "unknown"}, {"encoding", "audio/mpeg"}};
  EXPECT_EQ(directory[1].params, search);
  const NameValueList rate = {{"id", kId}, {"url", "127.0.0.1:8000/texas-country"}};
  EXPECT_EQ(directory[2].path, std::string(kBase) + "rateStation.php");
  EXPECT_EQ(directory[2].params, rate);

  // The same record as a page, for a test bed that runs as a child process.
  std::string page = Get(std::string(TestBed::kRequestLogPath) + "?clear=1");
  EXPECT_NE(page.find("<param name=\"search\">a &amp; b</param>"), std::string::npos) << page;
  EXPECT_NE(page.find("<param name=\"url\">127.0.0.1:8000/texas-country</param>"),
            std::string::npos);
  EXPECT_TRUE(bed_->Requests().empty());
}

TEST_F(DirectoryWireTest, Feeds) {
  struct Case {
    std::string path;
    const char* content_type;
    const char* body_start;
    const char* contains;
  };
  const Case cases[] = {
      {"/feeds/online-marketing.xml", "application/rss+xml", "<?xml",
       "<channel>\n<title>Online Marketing with RSS Ray</title>"},
      {"/feeds/own-correspondent.xml", "application/rss+xml", "<?xml",
       "<channel>\n<item>\n<title>Letter from the Andes</title>"},
      {"/feeds/point-of-inquiry.xml", "application/rss+xml", "\r\n\r\n<!--",
       "<title>Point of Inquiry</title>"},
      {"/feeds/no-title.xml", "application/rss+xml", "<?xml", "<channel>\n<link>"},
      {"/feeds/not-xml.xml", "text/html", "<html>", "no longer available"},
      {"/feeds/entities.xml", "application/rss+xml", "<?xml",
       "<title>Caf&eacute; &amp; Culture&nbsp;Weekly</title>"},
  };
  for (const Case& c : cases) {
    std::string answer = Get(c.path);
    ASSERT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << c.path;
    EXPECT_NE(answer.find(std::string("Content-Type: ") + c.content_type + "\r\n"),
              std::string::npos)
        << c.path;
    std::string_view body = BodyOf(answer);
    EXPECT_TRUE(body.starts_with(c.body_start)) << c.path;
    EXPECT_NE(body.find(c.contains), std::string_view::npos) << c.path;
  }
  EXPECT_EQ(BodyOf(Get("/feeds/online-marketing.xml")).find("<title>"),
            BodyOf(Get("/feeds/online-marketing.xml")).find("<title>Online Marketing"));
  EXPECT_TRUE(Get("/feeds/missing.xml").starts_with("HTTP/1.0 404 Not Found\r\n"));
  EXPECT_TRUE(Get("/feeds/").starts_with("HTTP/1.0 404 Not Found\r\n"));
}

}  // namespace
TEST_F(DirectoryWireTest, PlaylistsPointAtTheBedItself) {
  const std::string host = bed_->HostPort();
  struct Case {
    std::string path;
    const char* content_type;
    std::string contains;
    bool sized = true;
  };
  const Case cases[] = {
      {"/playlists/texas-country.pls", "audio/x-scpls",
       "File1=http://" + host + "/texas-country\nTitle1=Texas Country (PLS)\n"},
      {"/playlists/chicago-fusion.m3u", "audio/x-mpegurl",
       "#EXTINF:-1,Chicago Fusion Radio (M3U)\nhttp://" + host + "/chicago-fusion\n"},
      {"/playlists/quirk-icy.xspf", "application/xspf+xml",
       "<location>http://" + host + "/quirk/icy</location>"},
      {"/playlists/secure-only.pls", "audio/x-scpls", "File1=" + bed_->SecureUrl("/texas-country")},
      {"/playlists/empty.m3u", "audio/x-mpegurl", "#EXTM3U\n"},
      {"/playlists/text/chicago-fusion.m3u", "text/plain", "http://" + host + "/chicago-fusion"},
      {"/playlists/unsized/texas-country.pls", "audio/x-scpls",
       "File1=http://" + host + "/texas-country\n", false},
  };
  for (const Case& c : cases) {
    const std::string answer = Get(c.path);
    ASSERT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << c.path;
    EXPECT_NE(answer.find(std::string("Content-Type: ") + c.content_type + "\r\n"),
              std::string::npos)
        << c.path;
    const std::size_t length = answer.find("\r\nContent-Length: ");
    EXPECT_EQ(length != std::string::npos && length < answer.find("\r\n\r\n"), c.sized) << c.path;
    EXPECT_NE(BodyOf(answer).find(c.contains), std::string_view::npos) << c.path;
    EXPECT_EQ(BodyOf(answer).find("host}"), std::string_view::npos) << c.path;
  }
  EXPECT_EQ(BodyOf(Get("/playlists/empty.m3u")), "#EXTM3U\n");
  EXPECT_TRUE(Get("/playlists/missing.pls").starts_with("HTTP/1.0 404 Not Found\r\n"));
  EXPECT_TRUE(Get("/playlists/text/").starts_with("HTTP/1.0 404 Not Found\r\n"));
}

}  // namespace kestrune::testbed
