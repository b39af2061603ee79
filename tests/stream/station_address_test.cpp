#include "stream/station_address.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

struct SplitCase {
  std::string name;
  std::string address;
  bool expect_fail = false;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

TEST(StationAddressTest, SplitsAddresses) {
  const SplitCase cases[] = {
      {"full", "http://radio.example:8000/live", false, "radio.example", 8000, "/live"},
      {"no scheme", "radio.example:8000/live", false, "radio.example", 8000, "/live"},
      {"any text before //", "xyz+junk://host/a/b", false, "host", 80, "/a/b"},
      {"no port", "http://host/stream.mp3", false, "host", 80, "/stream.mp3"},
      {"no path", "http://host:9000", false, "host", 9000, "/"},
      {"host only", "host", false, "host", 80, "/"},
      {"port then path", "host:8000abc/path", false, "host", 8000, "/path"},
      {"colon only in path", "http://host/a:b/c", false, "host", 0, "/a"},
      {"colon in path before digits", "http://host/a:81x", false, "host", 81, "/a"},
      {"port wraps", "host:65537/", false, "host", 1, "/"},
      {"negative port wraps", "host:-1/", false, "host", 65535, "/"},
      {"blank and sign before port", "host: +99", false, "host", 99, "/"},
      {"empty port", "host:/x", false, "host", 0, "/x"},
      {"second // is path", "http://host//x", false, "host", 80, "//x"},
      {"text after NUL ignored", std::string("host/a\0/b:9", 11), false, "host", 80, "/a"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StationAddress> split = SplitStationAddress(c.address);
    ASSERT_EQ(split.has_value(), !c.expect_fail);
    if (c.expect_fail) {
      continue;
    }
    EXPECT_EQ(split->host, c.host);
    EXPECT_EQ(split->port, c.port);
    EXPECT_EQ(split->path, c.path);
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
