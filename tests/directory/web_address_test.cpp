// Web addresses: split with their own scheme and port, and the test a typed address passes.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "directory/web_address.h"

namespace kestrune {
namespace {

// A case expects either every part of the split address or, with std::nullopt, a refusal.
struct SplitCase {
  const char* address;
  std::optional<WebAddress> expected;
};

WebAddress Parts(const char* scheme, const char* host, std::uint16_t port, const char* target,
                 const char* url) {
  return WebAddress{scheme, host, port, target, url};
}

TEST(SplitWebAddress, Table) {
  // A missing scheme means http, and a missing port follows the scheme: 80 for http, 443 for
  // https. The scheme is lowered, an empty path becomes "/", and a "#top" part goes from both the
  // target and the rebuilt address. Other schemes, blanks, control bytes and a port above 65535
  // are refused.
  const SplitCase cases[] = {
      {"http://127.0.0.1:8000/feeds/a.xml",
       Parts("http", "127.0.0.1", 8000, "/feeds/a.xml", "http://127.0.0.1:8000/feeds/a.xml")},
      {"https://feeds.example/rss",
       Parts("https", "feeds.example", 443, "/rss", "https://feeds.example/rss")},
      {"https://feeds.example:8443/rss?id=7#top",
       Parts("https", "feeds.example", 8443, "/rss?id=7", "https://feeds.example:8443/rss?id=7")},
      {"feeds.example/podcast.xml",
       Parts("http", "feeds.example", 80, "/podcast.xml", "http://feeds.example/podcast.xml")},
      {"HTTP://feeds.example", Parts("http", "feeds.example", 80, "/", "http://feeds.example/")},
      {"http://[::1]:8080/x", Parts("http", "[::1]", 8080, "/x", "http://[::1]:8080/x")},
      {"ftp://feeds.example/a.xml", std::nullopt},
      {"mms://radio.example/live", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
      {"http://feeds example/", std::nullopt},
      {"http://feeds.example/a b", std::nullopt},
      {"http://feeds.example:99999/", std::nullopt},
      {"http://feeds.example/\x7F", std::nullopt},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitWebAddress(c.address), c.expected) << c.address;
  }
}

TEST(IsValidAddress, Table) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"http://127.0.0.1:8000/feeds/a.xml", true},
      {"  http://feeds.example/rss \t", true},
      {"mms://radio.example/live", true},  // any scheme is checked as http
      {"radio.example:8000/live", true},   // no scheme: checked with http:// in front
      {"feeds.example", true},
      {"", false},
      {" \t ", false},
      {"http://radio example/", false},  // a blank inside
      {"http://feeds.example/\tx", false},
      {"http://:80/", false},  // no host
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidAddress(c.text), c.valid) << '"' << c.text << '"';
  }
}

TEST(NamesAHost, Table) {
  const struct {
    const char* text;
    bool host;
  } cases[] = {
      {"http://feeds.example/rss", true},
      {" feeds.example ", true},
      {"mms://radio.example/", true},
      {"http://user@feeds.example/", true},
      {"http://", false},
      {"https://", false},
      {" http:// ", false},
      {"http:///rss.xml", false},
      {"http://[::1]:8000/", true},
      {"http://:8000/", false},
      {"http://user@/x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesAHost(c.text), c.host) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kestrune
