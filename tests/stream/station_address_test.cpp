#include "stream/station_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrune {

void PrintTo(const StationAddress& address, std::ostream* out) {
  *out << (address.secure ? "https://" : "http://") << address.host << ':' << address.port
       << address.path;
}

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

const StationAddress kPlainBase{"radio.example", 8000, "/live/stream?sid=1", false};
const StationAddress kSecureBase{"radio.example", 8443, "/live/stream", true};

TEST(StationAddressTest, ResolvesRedirectLocations) {
  struct Case {
    std::string name;
    const StationAddress& base;
    std::string location;
    std::optional<StationAddress> expected;  // none: refused
  };
  const std::string long_path = "/" + std::string(1022, 'p');
  const std::string long_host(1023, 'h');
  const Case cases[] = {
      {"absolute http", kPlainBase, "http://edge.example/mount",
       StationAddress{"edge.example", 80, "/mount", false}},
      {"absolute https", kPlainBase, "https://edge.example/mount",
       StationAddress{"edge.example", 443, "/mount", true}},
      {"from https down to http", kSecureBase, "http://edge.example/mount",
       StationAddress{"edge.example", 80, "/mount", false}},
      {"scheme in capitals", kPlainBase, "HTTPS://Edge.example:9443/x",
       StationAddress{"Edge.example", 9443, "/x", true}},
      {"host and port change", kPlainBase, "http://10.0.0.2:9000/a",
       StationAddress{"10.0.0.2", 9000, "/a", false}},
      {"no path", kPlainBase, "http://edge.example",
       StationAddress{"edge.example", 80, "/", false}},
      {"server without scheme keeps the secure one", kSecureBase, "//edge.example/x",
       StationAddress{"edge.example", 443, "/x", true}},
      {"absolute path", kPlainBase, "/other", StationAddress{"radio.example", 8000, "/other"}},
      {"relative path", kPlainBase, "edge/1",
       StationAddress{"radio.example", 8000, "/live/edge/1"}},
      {"relative path up", kPlainBase, "../up", StationAddress{"radio.example", 8000, "/up"}},
      {"relative path on https", kSecureBase, "next",
       StationAddress{"radio.example", 8443, "/live/next", true}},
      {"dot segments", kPlainBase, "/a/./b/../c", StationAddress{"radio.example", 8000, "/a/c"}},
      {"dot segments in an absolute address", kPlainBase, "http://e/a/b/../../c",
       StationAddress{"e", 80, "/c"}},
      {"never above the root", kPlainBase, "../../../x",
       StationAddress{"radio.example", 8000, "/x"}},
      {"ends in a dot segment", kPlainBase, "a/..",
       StationAddress{"radio.example", 8000, "/live/"}},
      {"query kept", kPlainBase, "/x?sid=2&t=12:30",
       StationAddress{"radio.example", 8000, "/x?sid=2&t=12:30"}},
      {"dots in the query stay", kPlainBase, "/a?b=../c",
       StationAddress{"radio.example", 8000, "/a?b=../c"}},
      {"query alone", kPlainBase, "?sid=2",
       StationAddress{"radio.example", 8000, "/live/stream?sid=2"}},
      {"fragment dropped", kPlainBase, "/x?q=1#part",
       StationAddress{"radio.example", 8000, "/x?q=1"}},
      {"blanks around", kPlainBase, "  /x \t", StationAddress{"radio.example", 8000, "/x"}},
      {"blank inside", kPlainBase, "/my station",
       StationAddress{"radio.example", 8000, "/my%20station"}},
      {"longest path", kPlainBase, long_path, StationAddress{"radio.example", 8000, long_path}},
      {"longest host", kPlainBase, "http://" + long_host, StationAddress{long_host, 80, "/"}},
      {"empty", kPlainBase, "", std::nullopt},
      {"blanks only", kPlainBase, "  ", std::nullopt},
      {"fragment only", kPlainBase, "#top", std::nullopt},
      {"ftp", kPlainBase, "ftp://edge.example/x", std::nullopt},
      {"icy", kPlainBase, "icy://edge.example/x", std::nullopt},
      {"mailto", kPlainBase, "mailto:radio@example.org", std::nullopt},
      {"host:port reads as a scheme", kPlainBase, "edge.example:8000/x", std::nullopt},
      {"scheme without //", kPlainBase, "http:/x", std::nullopt},
      {"user and password", kPlainBase, "http://user:secret@edge.example/x", std::nullopt},
      {"user", kPlainBase, "//user@edge.example/x", std::nullopt},
      {"no host", kPlainBase, "http:///x", std::nullopt},
      {"bad port", kPlainBase, "http://edge.example:99999/", std::nullopt},
      {"empty port", kPlainBase, "http://edge.example:/x", std::nullopt},
      {"blank in the host", kPlainBase, "http://edge example/x", std::nullopt},
      {"CR LF", kPlainBase, "/a\r\nX-Injected: 1", std::nullopt},
      {"control byte", kPlainBase,
       "/a\x01"
       "b",
       std::nullopt},
      {"DEL", kPlainBase, "/a\x7F", std::nullopt},
      {"garbage", kPlainBase, "http://[::1]:8000/x", std::nullopt},
      {"path too long", kPlainBase, long_path + "p", std::nullopt},
      {"host too long", kPlainBase, "http://" + long_host + "h/", std::nullopt},
      {"too long once resolved", kPlainBase, std::string(1020, 'p'), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveLocation(c.base, c.location), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kestrune
