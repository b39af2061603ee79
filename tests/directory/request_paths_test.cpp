/*
 * Pins the exact text that the directory code builds and takes apart, with no server involved.
 * Values pass through the query escaping on their way into request paths, and a host text is split
 * into name and port. An error number and an identity together choose the message shown, and the
 * device details feed the identity request. Most tests are tables whose loop names the failing
 * input. The expected paths are literal, so a change in parameter order, escaping or omission
 * fails here.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "directory/device_info.h"
#include "directory/directory_client.h"
#include "directory/directory_error.h"
#include "directory/directory_requests.h"
#include "directory/query_escape.h"

namespace kestrune {
namespace {

TEST(QueryEscapeTest, KeepsUnreservedAndEscapesEveryOtherByte) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Escaping works byte by byte with uppercase hex, so the two bytes of an accented letter become
  // "%C3%A9". The case holding a zero byte gives its length, because a plain literal would end at
  // that byte.
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"rock and roll", "rock%20and%20roll"},
      {"R&B", "R%26B"},
      {"a=b?c/d+e%", "a%3Db%3Fc%2Fd%2Be%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"host:8000/path", "host%3A8000%2Fpath"},
      {std::string("\0\xff", 2), "%00%FF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeQueryValue(c.in), c.out) << c.in;
  }
}

TEST(DirectoryErrorTest, TextByIdentityThenError) {
  struct Case {
    int error;
    OptionalText identity;
    const char* text;
  };
  const char* no_id = "The application hasn't got an ID and the server won't process its requests!";
  const char* cert = "Internet security certificate date is invalid!";
  const char* connect = "Can not connect to the server at this moment!";
  // A missing or empty identity decides the text before the error number is looked at, so 12037
  // without one gives no_id. With an identity, 12037 has a text of its own and the other numbers
  // here share the connect text, 0 included.
  const Case cases[] = {
      {12037, std::nullopt, no_id},
      {12037, "", no_id},
      {0, std::nullopt, no_id},
      {12037, "ID1", cert},
      {0, "ID1", connect},
      {12029, "ID1", connect},
      {http_error::kTimeout, "ID1", connect},
  };
  for (const Case& c : cases) {
    const DirectoryErrorBox box = DirectoryErrorBoxFor(c.error, c.identity);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, c.text) << c.error;
  }
}

TEST(HostPortTest, SplitsNameAndPort) {
  struct Case {
    const char* in;
    bool valid;
    const char* name;
    int port;
  };
  // Without a port the result is 80, but a colon with nothing after it is refused. Ports run from
  // 1 to 65535, so 0 and 65536 both fail. An IPv6 name keeps its brackets, and only a colon and
  // port may follow them.
  const Case cases[] = {
      {"127.0.0.1:8000", true, "127.0.0.1", 8000},
      {"directory.example", true, "directory.example", 80},
      {"[::1]:9000", true, "[::1]", 9000},
      {"[::1]", true, "[::1]", 80},
      {"", false, "", 0},
      {":80", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:80x", false, "", 0},
      {"ho st", false, "", 0},
      {"user@host", false, "", 0},
      {"host/path", false, "", 0},
      {"[::1]x", false, "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<HostPort> parsed = ParseHostPort(c.in);
    // Has to be fatal: the block below dereferences the optional whenever the case is valid.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.in;
    if (c.valid) {
      EXPECT_EQ(parsed->name, c.name);
      EXPECT_EQ(parsed->port, c.port);
    }
  }
}

TEST(RequestPathTest, SearchParametersInOrder) {
  struct Case {
    SearchQuery query;
    const char* path;
  };
  // The identity is escaped too: "ID 1" arrives as "ID%201".
  const std::string base = "/search_links/API1.6/Search1.php?id=ID%201";
  // A parameter without a usable value is left out whole: an absent or empty search or genre, and
  // a page of 0 or -1. "All genres" in any letter case means no genre filter. The flag picks
  // between "shoutcast" and "unknown", and the slash in the encoding stays unescaped.
  const Case cases[] = {
      {{"jazz", "All genres", true, 1}, "&search=jazz&page=1&server=shoutcast&encoding=audio/mpeg"},
      {{"jazz", "aLL GENRES", false, 2}, "&search=jazz&page=2&server=unknown&encoding=audio/mpeg"},
      {{"rock & roll", "R&B", true, 3},
       "&genre=R%26B&search=rock%20%26%20roll&page=3&server=shoutcast&encoding=audio/mpeg"},
      {{std::nullopt, std::nullopt, true, 1}, "&page=1&server=shoutcast&encoding=audio/mpeg"},
      {{"", "", false, 0}, "&server=unknown&encoding=audio/mpeg"},
      {{std::nullopt, "Top 40", true, -1}, "&genre=Top%2040&server=shoutcast&encoding=audio/mpeg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchPath(c.query, "ID 1"), base + c.path);
  }
}

TEST(RequestPathTest, OtherScripts) {
  DeviceInfo device{"NA202401020304", "1.8", "cab", "winmo", "Linux_v6.1.0"};
  EXPECT_EQ(IdentityPath(device),
            "/search_links/API1.6/getID.php?imei=NA202401020304&version=1.8&distributor=cab"
            "&platform=winmo&device=Linux_v6.1.0");
  // Empty device fields drop their whole parameter, name included, while the remaining ones keep
  // their order.
  device.os_text.clear();
  device.distributor.clear();
  EXPECT_EQ(IdentityPath(device),
            "/search_links/API1.6/getID.php?imei=NA202401020304&version=1.8&platform=winmo");
  EXPECT_EQ(GenresPath("a&b"), "/search_links/API1.6/getGenres.php?id=a%26b");
  // Unlike the optional device fields, an empty identity still sends "id=".
  EXPECT_EQ(NewsPath(""), "/search_links/API1.6/getNews.php?id=");
  EXPECT_EQ(LookupPath("ID", "host:8000/live"),
            "/search_links/API1.6/getStation.php?id=ID&url=host%3A8000%2Flive");
  EXPECT_EQ(ReportPath("ID", "http://h/x"),
            "/search_links/API1.6/reportStation.php?id=ID&url=http%3A%2F%2Fh%2Fx");
  EXPECT_EQ(RatingPath("ID", "h:1/ a"),
            "/search_links/API1.6/rateStation.php?id=ID&url=h%3A1%2F%20a");
}

TEST(DeviceInfoTest, FallbackSerialAndOperatingSystemText) {
  // A tm counts years from 1900 and months from 0, so these values mean 2 January 2024, 03:04. The
  // serial pads each part to two digits after the year and takes no seconds.
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  EXPECT_EQ(FallbackSerial(time), "NA202401020304");

  const DeviceSerial serial = ReadDeviceSerial();
  EXPECT_FALSE(serial.from_telephony);
  EXPECT_TRUE(std::regex_match(serial.text, std::regex("NA[0-9]{12}"))) << serial.text;

  struct Case {
    const char* release;
    const char* text;
  };
  // Up to three leading numbers are kept and missing ones become 0, so "7" gives 7.0.0 and a
  // fourth number or a suffix is dropped. A release that does not start with a digit gives an
  // empty text.
  const Case cases[] = {
      {"6.1.0-18-amd64", "Linux_v6.1.0"},
      {"5.15.133.1-microsoft", "Linux_v5.15.133"},
      {"4.9", "Linux_v4.9.0"},
      {"7", "Linux_v7.0.0"},
      {"", ""},
      {"v6.1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsTextFromRelease(c.release), c.text) << c.release;
  }
  EXPECT_TRUE(
      std::regex_match(OperatingSystemText(), std::regex("Linux_v[0-9]+\\.[0-9]+\\.[0-9]+")));

  const DeviceInfo info = ReadDeviceInfo();
  EXPECT_EQ(info.version, "1.8");
  EXPECT_EQ(info.distributor, "cab");
  EXPECT_EQ(info.platform, "winmo");
}

}  // namespace
}  // namespace kestrune
