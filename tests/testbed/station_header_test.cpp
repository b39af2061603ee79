#include "station_header.h"

#include <gtest/gtest.h>

namespace kestrune::testbed {
namespace {

StationConfig NamedStation() {
  StationConfig config;
  config.name = "Test FM";
  config.genre = "Jazz";
  return config;
}

TEST(StationHeaderTest, BothDialectsOnTheWire) {
  struct Case {
    const char* label;
    Dialect dialect;
    bool metadata;
    bool lf_only;
    const char* expected;
  };
  const Case cases[] = {
      {"icy with metadata", Dialect::kIcy, true, false,
       "ICY 200 OK\r\nicy-name:Test FM\r\nicy-genre:Jazz\r\ncontent-type:audio/mpeg\r\n"
       "icy-pub:1\r\nicy-metaint:16000\r\nicy-br:128\r\n\r\n"},
      {"icy without metadata", Dialect::kIcy, false, false,
       "ICY 200 OK\r\nicy-name:Test FM\r\nicy-genre:Jazz\r\ncontent-type:audio/mpeg\r\n"
       "icy-pub:1\r\nicy-br:128\r\n\r\n"},
      {"http", Dialect::kHttp, true, false,
       "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:Test FM\r\nicy-genre:Jazz\r\n"
       "icy-pub:1\r\nicy-metaint:16000\r\nicy-br:128\r\nCache-Control: no-cache\r\n\r\n"},
      {"lf only", Dialect::kIcy, false, true,
       "ICY 200 OK\nicy-name:Test FM\nicy-genre:Jazz\ncontent-type:audio/mpeg\nicy-pub:1\n"
       "icy-br:128\n\n"},
  };
  for (const Case& c : cases) {
    StationConfig config = NamedStation();
    config.dialect = c.dialect;
    config.lf_only = c.lf_only;
    EXPECT_EQ(BuildStationHeader(config, c.metadata), c.expected) << c.label;
  }
}

TEST(StationHeaderTest, NoticePaddingComesFirst) {
  StationConfig config = NamedStation();
  config.notice_padding = 5000;
  const std::string header = BuildStationHeader(config, true);
  const std::size_t content_type = header.find("content-type:audio/mpeg\r\n");
  ASSERT_NE(content_type, std::string::npos);
  EXPECT_GE(content_type, 5000u);
  EXPECT_LT(content_type, 5200u);
  EXPECT_EQ(header.find("icy-notice1:"), std::string("ICY 200 OK\r\n").size());
  EXPECT_GT(header.find("icy-metaint:16000\r\n"), content_type);
  EXPECT_TRUE(header.ends_with("icy-br:128\r\n\r\n"));
}

TEST(StationHeaderTest, ContentTypeVariants) {
  struct Case {
    ContentTypeLine line;
    std::string type;
    const char* expected_line;  // nullptr: no content type line at all
  };
  const Case cases[] = {
      {ContentTypeLine::kNormal, "audio/aacp", "content-type:audio/aacp\r\n"},
      {ContentTypeLine::kEmpty, "", "content-type:\r\n"},
      {ContentTypeLine::kBlank, "", "content-type: \r\n"},
      {ContentTypeLine::kAbsent, "", nullptr},
  };
  for (const Case& c : cases) {
    StationConfig config;
    config.content_type_line = c.line;
    config.content_type = c.type;
    std::string header = BuildStationHeader(config, false);
    if (c.expected_line == nullptr) {
      EXPECT_EQ(header.find("content-type"), std::string::npos) << header;
    } else {
      EXPECT_NE(header.find(c.expected_line), std::string::npos) << header;
    }
  }
}

// Each codec's usual content type unless the station names one; Ogg never announces an interval.
TEST(StationHeaderTest, CodecsContentTypesAndMetadataInterval) {
  struct Case {
    Codec codec;
    Dialect dialect;
    std::string content_type;
    const char* expected_line;
    bool metaint;
  };
  const Case cases[] = {
      {Codec::kMp3, Dialect::kIcy, "", "content-type:audio/mpeg\r\n", true},
      {Codec::kAac, Dialect::kIcy, "", "content-type:audio/aacp\r\n", true},
      {Codec::kAac, Dialect::kIcy, "audio/aac", "content-type:audio/aac\r\n", true},
      {Codec::kMp3, Dialect::kIcy, "audio/aac", "content-type:audio/aac\r\n", true},
      {Codec::kVorbis, Dialect::kHttp, "", "Content-Type: application/ogg\r\n", false},
      {Codec::kOpus, Dialect::kHttp, "", "Content-Type: audio/ogg\r\n", false},
      {Codec::kVorbis, Dialect::kHttp, "audio/mpeg", "Content-Type: audio/mpeg\r\n", false},
      {Codec::kOpus, Dialect::kIcy, "", "content-type:audio/ogg\r\n", false},
  };
  for (const Case& c : cases) {
    StationConfig config;
    config.audio.codec = c.codec;
    config.dialect = c.dialect;
    config.content_type = c.content_type;
    const std::string header = BuildStationHeader(config, true);
    EXPECT_NE(header.find(c.expected_line), std::string::npos) << header;
    EXPECT_EQ(header.find("icy-metaint:16000\r\n") != std::string::npos, c.metaint) << header;
    EXPECT_EQ(config.InterleavesMetadata(), c.metaint) << CodecName(c.codec);
  }
}

TEST(StationHeaderTest, ErrorStatusesEndTheHeaderAndCarryABody) {
  struct Case {
    Dialect dialect;
    int status;
    std::string reason;
    std::string location;
    const char* head;
  };
  const Case cases[] = {
      {Dialect::kIcy, 302, "", "http://127.0.0.1:8000/texas-country",
       "ICY 302 Found\r\nLocation: http://127.0.0.1:8000/texas-country\r\n"
       "content-type:text/html\r\n\r\n"},
      {Dialect::kIcy, 401, "Service Unavailable", "",
       "ICY 401 Service Unavailable\r\ncontent-type:text/html\r\n\r\n"},
      {Dialect::kHttp, 404, "", "", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"},
      {Dialect::kIcy, 500, "", "",
       "ICY 500 Internal Server Error\r\ncontent-type:text/html\r\n\r\n"},
  };
  for (const Case& c : cases) {
    StationConfig config;
    config.dialect = c.dialect;
    config.status = c.status;
    config.reason = c.reason;
    config.location = c.location;
    std::string header = BuildStationHeader(config, true);
    EXPECT_TRUE(header.starts_with(c.head)) << header;
    EXPECT_NE(header.find("</html>"), std::string::npos);
    EXPECT_EQ(header.find("icy-metaint"), std::string::npos);
  }
}

TEST(StationHeaderTest, NginxRedirectsAsNginxSendsThem) {
  struct Case {
    int status;
    const char* status_line;
    const char* title;
  };
  const Case cases[] = {
      {301, "HTTP/1.1 301 Moved Permanently", "301 Moved Permanently"},
      {302, "HTTP/1.1 302 Moved Temporarily", "302 Found"},
      {303, "HTTP/1.1 303 See Other", "303 See Other"},
      {307, "HTTP/1.1 307 Temporary Redirect", "307 Temporary Redirect"},
      {308, "HTTP/1.1 308 Permanent Redirect", "308 Permanent Redirect"},
  };
  for (const Case& c : cases) {
    StationConfig config;
    config.dialect = Dialect::kNginx;
    config.status = c.status;
    config.location = "http://127.0.0.1:8000/texas-country";
    const std::string title = c.title;
    const std::string page = "<html>\r\n<head><title>" + title +
                             "</title></head>\r\n<body>\r\n<center><h1>" + title +
                             "</h1></center>\r\n<hr><center>nginx/1.22.1</center>\r\n</body>\r\n"
                             "</html>\r\n";
    EXPECT_EQ(BuildStationHeader(config, true, 784111777),
              std::string(c.status_line) +
                  "\r\nServer: nginx/1.22.1\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                  "Content-Type: text/html\r\nContent-Length: " +
                  std::to_string(page.size()) +
                  "\r\nConnection: close\r\nLocation: http://127.0.0.1:8000/texas-country\r\n"
                  "\r\n" +
                  page)
        << c.status;
  }
  StationConfig moved;
  moved.dialect = Dialect::kNginx;
  moved.status = 301;
  EXPECT_NE(BuildStationHeader(moved, false).find("\r\nContent-Length: 169\r\n"), std::string::npos)
      << "nginx's own length for its 301 page";
}

TEST(StationHeaderTest, MetadataBlocks) {
  struct Case {
    std::string text;
    std::size_t length_byte;
    std::size_t size;
  };
  const Case cases[] = {
      {"", 0, 1},
      {"StreamTitle='A';", 1, 17},
      {"StreamTitle='AB';", 2, 33},
      {std::string(255 * 16, 'x'), 255, 1 + 255 * 16},
      {std::string(255 * 16 + 5, 'x'), 255, 1 + 255 * 16},
  };
  for (const Case& c : cases) {
    std::string block = BuildMetadataBlock(c.text);
    ASSERT_EQ(block.size(), c.size);
    EXPECT_EQ(static_cast<unsigned char>(block[0]), c.length_byte);
    std::size_t kept = std::min(c.text.size(), std::size_t{255 * 16});
    EXPECT_EQ(block.substr(1, kept), c.text.substr(0, kept));
    EXPECT_EQ(block.find_first_not_of('\0', 1 + kept), std::string::npos);
  }
}

TEST(StationHeaderTest, TitlesInLatin1AndUtf8) {
  StationConfig config;
  config.stream_url = "http://x/";
  EXPECT_EQ(BuildMetadataText(config, "Bj\xC3\xB6rk"),
            "StreamTitle='Bj\xC3\xB6rk';StreamUrl='http://x/';");
  config.latin1_titles = true;
  EXPECT_EQ(BuildMetadataText(config, "Bj\xC3\xB6rk"),
            "StreamTitle='Bj\xF6rk';StreamUrl='http://x/';");
  EXPECT_EQ(Utf8ToLatin1("\xE2\x80\x93 \xC3\xA9\xFF"), "? \xE9?");
}

}  // namespace
}  // namespace kestrune::testbed
