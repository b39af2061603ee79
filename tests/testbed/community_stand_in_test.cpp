// The community directory's stand-in filters and writes stations as the real server does.

#include "community_stand_in.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrune::testbed {
namespace {

constexpr char kCatalogue[] =
    "[station]\nuuid=aac\nname=A\nurl=http://{host}/a\ncodec=AAC\nvotes=4\nlastcheckok=1\n"
    "[station]\nuuid=aacp\nname=B\nurl=http://{host}/b\ncodec=AAC+\nvotes=3\nlastcheckok=1\n"
    "[station]\nuuid=tv\nname=C\nurl=http://{host}/c.m3u8\ncodec=AAC,H.264\nhls=1\nvotes=2\n"
    "lastcheckok=1\n"
    "[station]\nuuid=mp3\nname=D\nurl=http://{host}/d\ncodec=MP3\nvotes=1\nlastcheckok=1\n";

// The `stationuuid` of every station of a search answer, in answer order.
std::vector<std::string> Search(CommunityStandIn& stand_in, const std::string& query,
                                std::string* body = nullptr) {
  const std::optional<HttpRequest> request = ParseHttpRequest(
      "GET /xml/stations/search?order=votes&reverse=true" + query + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(request) << query;
  const HttpResponse response =
      stand_in.Answer("stations/search", request.value_or(HttpRequest{}), "127.0.0.1:9", "");
  std::vector<std::string> uuids;
  constexpr std::string_view kUuid = "stationuuid=\"";
  for (std::size_t at = response.body.find(kUuid); at != std::string::npos;
       at = response.body.find(kUuid, at + 1)) {
    const std::size_t start = at + kUuid.size();
    uuids.push_back(response.body.substr(start, response.body.find('"', start) - start));
  }
  if (body != nullptr) {
    *body = response.body;
  }
  return uuids;
}

// The answer's body to a GET of `target` (below /xml/) and its status.
HttpResponse Get(CommunityStandIn& stand_in, const std::string& target) {
  const std::optional<HttpRequest> request =
      ParseHttpRequest("GET /xml/" + target + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(request) << target;
  const std::string path = target.substr(0, target.find('?'));
  return stand_in.Answer(path, request.value_or(HttpRequest{}), "127.0.0.1:9", "127.0.0.1:10");
}

std::vector<std::string> Uuids(const std::string& body) {
  std::vector<std::string> uuids;
  constexpr std::string_view kUuid = "stationuuid=\"";
  for (std::size_t at = body.find(kUuid); at != std::string::npos; at = body.find(kUuid, at + 1)) {
    const std::size_t start = at + kUuid.size();
    uuids.push_back(body.substr(start, body.find('"', start) - start));
  }
  return uuids;
}

// byurl matches the address a station was submitted with (alone or as one item of a
// comma-separated list), never the one its check resolved, and lists them in the order asked
// for; byuuid takes a list of ids in any letter case; a click needs exactly one station with the
// id and answers 404 otherwise.
TEST(CommunityStandIn, StationsAreFoundAsTheRealServerFindsThem) {
  constexpr char kStations[] =
      "[station]\nuuid=list\nname=Listed\nurl=http://{host}/list.m3u\n"
      "url_resolved=http://{host}/live\ncodec=MP3\nvotes=4\nlastcheckok=1\n"
      "[station]\nuuid=pair\nname=Pair\nurl=http://{host}/a,http://{host}/b,http://{host}/c\n"
      "codec=MP3\nvotes=3\n"
      "[station]\nuuid=low\nname=B copy\nurl=http://{host}/list.m3u\nvotes=1\nlastcheckok=1\n"
      "[station]\nuuid=broken\nname=a copy\nurl=http://{host}/list.m3u\nvotes=2\n";
  std::string error;
  const std::unique_ptr<CommunityStandIn> stand_in = CommunityStandIn::Make(kStations, &error);
  ASSERT_NE(stand_in, nullptr) << error;
  const struct {
    std::string target;
    int status;
    std::vector<std::string> uuids;
  } cases[] = {
      // By name unless asked otherwise, letter case ignored.
      {"stations/byurl?url=http%3A%2F%2F127.0.0.1%3A9%2Flist.m3u", 200, {"broken", "low", "list"}},
      {"stations/byurl?url=http://127.0.0.1:9/list.m3u&order=votes&reverse=true",
       200,
       {"list", "broken", "low"}},
      {"stations/byurl?url=http://127.0.0.1:9/list.m3u&order=votes&reverse=true&hidebroken=true",
       200,
       {"list", "low"}},
      {"stations/byurl?url=http://127.0.0.1:9/list.m3u&order=votes&offset=1&limit=1",
       200,
       {"broken"}},
      {"stations/byurl?url=http%3A%2F%2F127.0.0.1%3A9%2Flive", 200, {}},
      {"stations/byurl?url=http://127.0.0.1:9/a", 200, {"pair"}},
      {"stations/byurl?url=http://127.0.0.1:9/b", 200, {"pair"}},
      {"stations/byurl?url=http://127.0.0.1:9/c", 200, {"pair"}},
      {"stations/byurl?url=http://127.0.0.1:9/", 200, {}},
      {"stations/byurl", 200, {}},
      {"stations/byuuid?uuids=LIST", 200, {"list"}},
      {"stations/byuuid?uuids=pair,%20list", 200, {"list", "pair"}},
      {"stations/byuuid?uuids=none", 200, {}},
      {"url/list", 200, {"list"}},
      {"url/none", 404, {}},
  };
  for (const auto& c : cases) {
    const HttpResponse response = Get(*stand_in, c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(Uuids(response.body), c.uuids) << c.target;
  }
  // The click's answer: whether the last check worked, and the address to play.
  EXPECT_NE(Get(*stand_in, "url/pair").body.find(R"(<status ok="false" )"), std::string::npos);
  EXPECT_NE(Get(*stand_in, "url/list").body.find(R"(url="http://127.0.0.1:9/live")"),
            std::string::npos);
  EXPECT_EQ(stand_in->Clicks("list"), 2);
  EXPECT_EQ(stand_in->Clicks("pair"), 1);
}

// Escaped as the real server's writer escapes: what has a predefined entity, and nothing else,
// so control characters, NUL, U+FFFE and U+FFFF go out as they are, in names and tags alike.
TEST(CommunityStandIn, ControlCharactersGoOutRaw) {
  std::string error;
  const std::unique_ptr<CommunityStandIn> stand_in = CommunityStandIn::Make(
      "[station]\nuuid=raw\nname=A{U+0001}B{U+001F}{U+0000}C{U+FFFE}{U+FFFF} & \"D\" <'E'>\n"
      "url=http://{host}/raw\ntags=t{U+0007}g\nlastcheckok=1\n",
      &error);
  ASSERT_NE(stand_in, nullptr) << error;
  using namespace std::string_literals;
  const struct {
    const char* target;
    std::string expected;
  } cases[] = {
      {"stations/byuuid?uuids=raw",
       " name=\"A\x01"
       "B\x1F\0C\xEF\xBF\xBE\xEF\xBF\xBF &amp; &quot;D&quot; &lt;&apos;E&apos;&gt;\" "s},
      {"stations/byuuid?uuids=raw", " tags=\"t\x07g\" "s},
      {"tags", "<tag name=\"t\x07g\" "s},
      {"url/raw",
       " name=\"A\x01"
       "B\x1F\0C\xEF\xBF\xBE\xEF\xBF\xBF &amp; "s},
  };
  for (const auto& c : cases) {
    EXPECT_NE(Get(*stand_in, c.target).body.find(c.expected), std::string::npos) << c.target;
  }
}

// No codec asked: every codec. Asked: the whole codec, letter case ignored.
TEST(CommunityStandIn, CodecFilterIsTheWholeCodecInAnyLetterCase) {
  std::string error;
  const std::unique_ptr<CommunityStandIn> stand_in = CommunityStandIn::Make(kCatalogue, &error);
  ASSERT_NE(stand_in, nullptr) << error;
  const struct {
    const char* query;
    std::vector<std::string> uuids;
  } cases[] = {
      {"", {"aac", "aacp", "tv", "mp3"}}, {"&codec=aac", {"aac"}}, {"&codec=AAC%2B", {"aacp"}},
      {"&codec=aac%2Ch.264", {"tv"}},     {"&codec=AA", {}},       {"&codec=H.264", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search(*stand_in, c.query), c.uuids) << c.query;
  }
}

// The attributes in the real server's order, `hls` on every station.
TEST(CommunityStandIn, EveryStationSaysWhetherItIsHls) {
  std::string error;
  const std::unique_ptr<CommunityStandIn> stand_in = CommunityStandIn::Make(kCatalogue, &error);
  ASSERT_NE(stand_in, nullptr) << error;
  std::string body;
  ASSERT_EQ(Search(*stand_in, "", &body).size(), 4u);
  EXPECT_NE(body.find(R"(<station stationuuid="aac" name="A" url="http://127.0.0.1:9/a" )"
                      R"(url_resolved="http://127.0.0.1:9/a" homepage="" tags="" votes="4" )"
                      R"(codec="AAC" bitrate="0" hls="0" lastcheckok="1"/>)"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"(codec="AAC,H.264" bitrate="0" hls="1" )"), std::string::npos) << body;
  int stations = 0;
  int hls = 0;
  for (std::size_t at = body.find("<station "); at != std::string::npos;
       at = body.find("<station ", at + 1)) {
    ++stations;
    hls += body.find(" hls=\"", at) < body.find("/>", at) ? 1 : 0;
  }
  EXPECT_EQ(stations, 4);
  EXPECT_EQ(hls, 4);
}

}  // namespace
}  // namespace kestrune::testbed
