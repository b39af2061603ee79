#include "stream/station_address.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

struct SplitCase {
  std::string name;
  std::string address;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
  bool secure = false;
};

TEST(StationAddressTest, SplitsAddresses) {
  const SplitCase cases[] = {
      {"full", "http://radio.example:8000/live", "radio.example", 8000, "/live"},
      {"no scheme", "radio.example:8000/live", "radio.example", 8000, "/live"},
      {"any text before //", "xyz+junk://host/a/b", "host", 80, "/a/b"},
      {"no port", "http://host/stream.mp3", "host", 80, "/stream.mp3"},
      {"no path", "http://host:9000", "host", 9000, "/"},
      {"host only", "host", "host", 80, "/"},
      {"colon in the path", "http://host/a:b/c", "host", 80, "/a:b/c"},
      {"colon in the query", "host/listen?t=12:30", "host", 80, "/listen?t=12:30"},
      {"port and colon in the path", "host:8000/a:81", "host", 8000, "/a:81"},
      {"lowest port", "host:1/", "host", 1, "/"},
      {"highest port", "host:65535", "host", 65535, "/"},
      {"leading zeros", "host:000080/", "host", 80, "/"},
      {"second // is path", "http://host//x", "host", 80, "//x"},
      {"text after NUL ignored", std::string("host/a\0/b:9", 11), "host", 80, "/a"},
      {"https", "https://radio.example/live", "radio.example", 443, "/live", true},
      {"https in capitals", "HTTPS://radio.example", "radio.example", 443, "/", true},
      {"https with a port", "https://127.0.0.1:8443/x", "127.0.0.1", 8443, "/x", true},
      {"other scheme ending in s", "xhttps://host/", "host", 80, "/"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StationAddress> split = SplitStationAddress(c.address);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, c.port);
    EXPECT_EQ(split->path, c.path);
    EXPECT_EQ(split->secure, c.secure);
  }
}

// The main window says "Can't parse the station URL!" for these instead of playing something
// else than asked, or sending the server a request line of the address's making.
TEST(StationAddressTest, RefusesAddresses) {
  const struct {
    std::string name;
    std::string address;
  } cases[] = {
      {"port too high", "host:99999/"},
      {"port wraps no more", "host:65537/"},
      {"port 0", "host:0/"},
      {"empty port", "host:/x"},
      {"port then letters", "host:8000abc/path"},
      {"negative port", "host:-1/"},
      {"sign before port", "host:+99"},
      {"blank before port", "host: 99"},
      {"CR LF in the path", "http://127.0.0.1/live\r\nX-Injected: 1"},
      {"LF alone", "host/a\nb"},
      {"tab", "host/a\tb"},
      {"control byte", "host/a\x01"},
      {"DEL", "host/a\x7F"},
      {"blank in the host", "ho st/"},
      {"blank in the path", "host/a b"},
      {"trailing blank", "http://host/ "},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SplitStationAddress(c.address).has_value()) << c.name;
  }
}

TEST(StationAddressTest, HostAndPathMustFitTheirBuffers) {
  struct LengthCase {
    std::string name;
    std::size_t host_length;
    std::size_t path_length;  // including the leading "/"
    bool expect_fail;
  };
  const LengthCase cases[] = {
      {"host 1023", 1023, 1, false},
      {"host 1024", 1024, 1, true},
      {"path 1023", 4, 1023, false},
      {"path 1024", 4, 1024, true},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host(c.host_length, 'h');
    const std::string path = "/" + std::string(c.path_length - 1, 'p');
    const std::optional<StationAddress> split = SplitStationAddress("http://" + host + path);
    ASSERT_EQ(split.has_value(), !c.expect_fail);
    if (c.expect_fail) {
      continue;
    }
    EXPECT_EQ(split->host, host);
    EXPECT_EQ(split->path, path);
  }
  // A host cut by the port mark counts only up to the mark.
  EXPECT_TRUE(SplitStationAddress(std::string(1023, 'h') + ":80", 1024, 1024).has_value());
  EXPECT_FALSE(SplitStationAddress("abcd/", 4, 1024).has_value());
  EXPECT_TRUE(SplitStationAddress("abc/", 4, 1024).has_value());
}

}  // namespace
}  // namespace kestrune
