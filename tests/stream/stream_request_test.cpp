#include <gtest/gtest.h>

#include <string>

#include "stream/stream_session.h"

namespace kestrune {
namespace {

// The request goes out byte for byte as written here: servers differ in what they forgive
// (Liquidsoap's harbor sends no titles unless the metadata header is spelled "Icy-MetaData").
TEST(StreamRequestTest, IsExactlyTheStationRequest) {
  const struct {
    std::string host;
    std::uint16_t port;
    std::string path;
    std::string request;
  } cases[] = {
      {"radio.example", 8000, "/live",
       "GET /live HTTP/1.0\r\n"
       "Host: radio.example:8000\r\n"
       "User-Agent: Kestrune (Windows; U; Windows Mobile; en-US)\r\n"
       "Accept: *.*\r\n"
       "Icy-MetaData:1\r\n"
       "Connection: close\r\n"
       "\r\n"},
      // The port is always named, also the default one.
      {"127.0.0.1", 80, "/listen?t=12:30",
       "GET /listen?t=12:30 HTTP/1.0\r\n"
       "Host: 127.0.0.1:80\r\n"
       "User-Agent: Kestrune (Windows; U; Windows Mobile; en-US)\r\n"
       "Accept: *.*\r\n"
       "Icy-MetaData:1\r\n"
       "Connection: close\r\n"
       "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildStreamRequest(c.host, c.port, c.path), c.request);
  }
}

}  // namespace
}  // namespace kestrune
