#include "http_request.h"

#include <gtest/gtest.h>

namespace kestrune::testbed {
namespace {

TEST(HttpRequestTest, StreamRequestOfTheProgram) {
  const std::string head =
      "GET /texas-country HTTP/1.0\r\nHost: 127.0.0.1:8000\r\n"
      "User-Agent: Kestrune (Windows; U; Windows Mobile; en-US)\r\nAccept: *.*\r\n"
      "icy-metadata:1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(FindHeadEnd(head), head.size());
  std::optional<HttpRequest> request = ParseHttpRequest(head);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->path, "/texas-country");
  EXPECT_EQ(request->version, "HTTP/1.0");
  EXPECT_EQ(request->Header("ICY-METADATA"), "1");
  EXPECT_EQ(request->Header("accept"), "*.*");
  EXPECT_EQ(request->Header("missing"), std::nullopt);
  EXPECT_EQ(request->headers.size(), 5u);
}

TEST(HttpRequestTest, QueryParametersAreDecodedInOrder) {
  std::optional<HttpRequest> request = ParseHttpRequest(
      "POST /search_links/API1.6/Search1.php?id=KS%2D1&genre=Caf%C3%A9%20Lounge&search=Rock%20%26"
      "%20Roll&page=2&flag&server=shoutcast HTTP/1.1\n\n");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->path, "/search_links/API1.6/Search1.php");
  const NameValueList expected = {
      {"id", "KS-1"}, {"genre", "Caf\xC3\xA9 Lounge"}, {"search", "Rock & Roll"}, {"page", "2"},
      {"flag", ""},   {"server", "shoutcast"}};
  EXPECT_EQ(request->params, expected);
  EXPECT_EQ(request->Param("page"), "2");
}

TEST(HttpRequestTest, HeadEnd) {
  struct Case {
    std::string bytes;
    std::size_t end;
  };
  const Case cases[] = {
      {"GET / HTTP/1.0\r\n\r\nbody", 18},
      {"GET / HTTP/1.0\n\nbody", 16},
      {"GET / HTTP/1.0\r\nHost: x\r\n", std::string::npos},
      {"GET / HTTP/1.0\r\n\n", 17},
      {"", std::string::npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindHeadEnd(c.bytes), c.end) << c.bytes;
  }
}

TEST(HttpRequestTest, MalformedRequests) {
  const char* cases[] = {"", " / HTTP/1.0\r\n\r\n", "GET\r\n\r\n", "GET  HTTP/1.0\r\n\r\n",
                         "GET / HTTP/1.0\r\nno colon here\r\n\r\n"};
  for (const char* c : cases) {
    EXPECT_FALSE(ParseHttpRequest(c)) << c;
  }
}

TEST(HttpRequestTest, PercentDecodeKeepsMalformedEscapes) {
  EXPECT_EQ(PercentDecode("a%20b+c"), "a b c");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(PercentDecode("%41%62"), "Ab");
}

}  // namespace
}  // namespace kestrune::testbed
