#include "stream/icy_header.h"
#include "stream/stream_session.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

struct HeaderCase {
  std::string name;
  std::string block;
  IcyHeader expected;
  std::optional<std::size_t> body_offset;
};

std::optional<std::size_t> OffsetOf(const std::string& block, const std::string& marker) {
  return block.find(marker);
}

TEST(IcyHeaderTest, ParsesBlocks) {
  const std::string shoutcast =
      "ICY 200 OK\r\nicy-notice1:<BR>Notice<BR>\r\nicy-notice2:Server/1.9<BR>\r\n"
      "icy-name:Texas Country\r\nicy-genre:Country\r\nicy-url:http://example.test\r\n"
      "content-type:audio/mpeg\r\nicy-pub:1\r\nicy-metaint:16000\r\nicy-br:128\r\n\r\nAUDIO";
  const std::string icecast =
      "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-br: 96\r\nicy-metaint: 8192\r\n"
      "icy-name: Fusion\r\nicy-pub: 1\r\n\r\n";
  const std::string lf_only = "ICY 200 OK\nicy-br:64\n\nxy";
  const std::string web_page =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>nice-weather\r\nicy-name:x\r\n"
      "ICY 500 Oops</p>";
  const std::string lf_first = "ICY 200 OK\nicy-br:32\n\nZ\r\n\r\ncontent-type:text/html\r\n\r\n";
  const std::string crlf_first = "ICY 200 OK\r\nicy-br:32\r\n\r\nZ\n\nicy-name:x\n\n";

  const HeaderCase cases[] = {
      {"shoutcast",
       shoutcast,
       {.status_code = 200,
        .bitrate = 128,
        .meta_interval = 16000,
        .notice1 = "<BR>Notice<BR>",
        .notice2 = "Server/1.9<BR>",
        .name = "Texas Country",
        .genre = "Country",
        .url = "http://example.test",
        .content_type = "audio/mpeg",
        .status_text = "OK",
        .is_public = true},
       OffsetOf(shoutcast, "AUDIO")},
      // Values after "key: " with a blank, as HTTP servers write them; icy-* lines make an
      // HTTP answer a radio station.
      {"icecast style",
       icecast,
       {.status_code = 200,
        .bitrate = 96,
        .meta_interval = 8192,
        .name = "Fusion",
        .content_type = "audio/mpeg",
        .status_text = "OK",
        .is_public = true},
       icecast.size()},
      {"http 1.1 with ice line",
       "HTTP/1.1 200 OK\r\nice-audio-info: bitrate=128\r\n\r\n",
       {.status_code = 200, .status_text = "OK"},
       48},
      {"plain http",
       "HTTP/1.0 200 OK\r\n\r\n",
       {.status_code = 200, .status_text = "OK", .is_plain_http = true},
       19},
      {"unknown icy line counts as a station",
       "HTTP/1.0 200 OK\r\nicy-description:x\r\n\r\n",
       {.status_code = 200, .status_text = "OK"},
       38},
      {"ice line in any case counts as a station",
       "HTTP/1.0 200 OK\r\nIce-Public: 1\r\n\r\n",
       {.status_code = 200, .status_text = "OK"},
       34},
      // Only a line that begins with icy- or ice- marks a station.
      {"ice inside a key is a web page",
       "HTTP/1.1 200 OK\r\nX-Device-Id: 7\r\nX-Service-Name: a\r\nX-Icy-Like: b\r\n\r\n",
       {.status_code = 200, .status_text = "OK", .is_plain_http = true},
       69},
      {"body is not header",
       web_page,
       {.status_code = 200,
        .content_type = "text/html",
        .status_text = "OK",
        .is_plain_http = true},
       OffsetOf(web_page, "<p>")},
      {"status from digits",
       "ICY 401 Service Unavailable\r\n\r\n",
       {.status_code = 401, .status_text = "Service Unavailable"},
       31},
      {"redirect",
       "HTTP/1.0 302 Found\r\n\r\n",
       {.status_code = 302, .status_text = "Found", .is_plain_http = true},
       22},
      {"redirect with its location",
       "HTTP/1.1 301 Moved Permanently\r\nServer: nginx/1.22.1\r\nContent-Type: text/html\r\n"
       "Connection: close\r\nLocation: http://edge.example:8000/live?sid=1\r\n\r\n",
       {.status_code = 301,
        .content_type = "text/html",
        .status_text = "Moved Permanently",
        .location = "http://edge.example:8000/live?sid=1",
        .is_plain_http = true},
       147},
      {"location in any case, blanks around",
       "ICY 302 Found\r\nlocation:   /edge  \r\n\r\n",
       {.status_code = 302, .status_text = "Found", .location = "/edge"},
       38},
      {"content-location is no location",
       "HTTP/1.1 302 Found\r\nContent-Location: /other\r\nX-Location: /x\r\n\r\n",
       {.status_code = 302, .status_text = "Found", .is_plain_http = true},
       64},
      {"trailing blank after status",
       "ICY 200 OK \r\n\r\n",
       {.status_code = 200, .status_text = "OK"},
       15},
      {"known statuses",
       "ICY 404 NOT FOUND\r\n\r\n",
       {.status_code = 404, .status_text = "NOT FOUND"},
       21},
      {"garbage status", "ICY abc\r\n\r\n", {.status_code = 0}, 11},
      {"name with ICY word",
       "ICY 200 OK\r\nicy-name:The ICY Hour\r\n\r\n",
       {.status_code = 200, .name = "The ICY Hour", .status_text = "OK"},
       37},
      {"indented keys",
       "ICY 200 OK\r\n  icy-genre:Jazz\r\n\tx-icy-br:48\r\n\r\n",
       {.status_code = 200, .bitrate = 48, .genre = "Jazz", .status_text = "OK"},
       46},
      {"pub other than 1", "icy-pub:2\r\nicy-pub:0\r\n\r\n", {}, 24},
      {"zero metaint and bitrate keep none", "icy-metaint:0\r\nicy-br:x\r\n\r\n", {}, 27},
      {"empty value keeps, blanks give empty",
       "icy-name:A\r\nicy-name:\r\nicy-genre:   \r\n\r\n",
       {.name = "A", .genre = ""},
       40},
      {"windows-1252 text", "icy-name:Caf\xE9\r\n\r\n", {.name = "Caf\xC3\xA9"}, 17},
      {"lf lf",
       lf_only,
       {.status_code = 200, .bitrate = 64, .status_text = "OK"},
       OffsetOf(lf_only, "xy")},
      // Audio after an LF-only header may hold CR LF CR LF; it is not the end of the header.
      {"lf lf before crlf crlf ends the header",
       lf_first,
       {.status_code = 200, .bitrate = 32, .status_text = "OK"},
       OffsetOf(lf_first, "Z")},
      {"crlf crlf before lf lf ends the header",
       crlf_first,
       {.status_code = 200, .bitrate = 32, .status_text = "OK"},
       OffsetOf(crlf_first, "Z")},
      {"no blank line",
       "ICY 200 OK\r\nicy-br:56\r\n",
       {.status_code = 200, .bitrate = 56, .status_text = "OK"},
       std::nullopt},
      {"nul ends the block",
       std::string("ICY 200 OK\r\n\0\r\n\r\n", 17),
       {.status_code = 200, .status_text = "OK"},
       std::nullopt},
      {"first key in order decides", "icy-name:content-type:x\r\n\r\n", {.content_type = "x"}, 27},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    IcyHeader header;
    EXPECT_EQ(ParseIcyHeader(c.block, header), c.body_offset);
    EXPECT_EQ(header, c.expected);
  }
}

TEST(IcyHeaderTest, LimitsOfWhatIsExamined) {
  IcyHeader header;
  // A line is examined up to 1023 bytes.
  ASSERT_TRUE(ParseIcyHeader("icy-name:" + std::string(2000, 'a') + "\r\n\r\n", header));
  EXPECT_EQ(header.name, std::string(1023 - 9, 'a'));

  // The whole header counts, up to kMaxIcyHeaderBytes: a station with kilobytes of notices
  // before its metadata interval and content type still gives both.
  std::string notices = "ICY 200 OK\r\n";
  for (int i = 0; notices.size() < 5000; ++i) {
    notices += "icy-notice2:<BR>This stream is brought to you by a long list of sponsors " +
               std::to_string(i) + "<BR>\r\n";
  }
  notices += "content-type:audio/mpeg\r\nicy-metaint:8192\r\n\r\nA";
  header.Clear();
  EXPECT_EQ(ParseIcyHeader(notices, header), notices.size() - 1);
  EXPECT_EQ(header.status_code, 200);
  EXPECT_EQ(header.meta_interval, 8192);
  EXPECT_EQ(header.content_type, "audio/mpeg");

  // Beyond that nothing is examined, while the end is still searched in the whole block.
  const std::string long_block =
      "ICY 200 OK\r\nx-pad:" + std::string(kMaxIcyHeaderBytes, 'p') + "\r\nicy-br:64\r\n\r\nA";
  header.Clear();
  EXPECT_EQ(ParseIcyHeader(long_block, header), long_block.size() - 1);
  EXPECT_EQ(header.status_code, 200);
  EXPECT_EQ(header.bitrate, 0);
  const std::string just_fits =
      "ICY 200 OK\r\nx-pad:" + std::string(kMaxIcyHeaderBytes - 12 - 6 - 2 - 9, 'p') +
      "\r\nicy-br:64\r\n\r\n";
  header.Clear();
  EXPECT_EQ(ParseIcyHeader(just_fits, header), just_fits.size());
  EXPECT_EQ(header.bitrate, 64);
}

TEST(IcyHeaderTest, FieldsAccumulateAcrossBlocks) {
  IcyHeader header;
  EXPECT_FALSE(ParseIcyHeader("ICY 200 OK\r\nicy-metaint:8192\r\n", header));
  EXPECT_FALSE(ParseIcyHeader("icy-name:First\r\n", header));
  EXPECT_EQ(ParseIcyHeader("icy-br:128\r\n\r\n", header), 14u);
  EXPECT_EQ(header.status_code, 200);
  EXPECT_EQ(header.meta_interval, 8192);
  EXPECT_EQ(header.name, "First");
  EXPECT_EQ(header.bitrate, 128);
}

TEST(IcyHeaderTest, NameAndGenreLoseControlCharacters) {
  // Shown and stored with the station: C0 and C1 controls go, a tab is a blank, so the name is
  // the same after a restart as when it was added.
  struct Case {
    const char* name;
    std::string line;  // an icy-name value
    std::string shown;
  };
  const Case cases[] = {
      {"escape", "\x1B[31mRed\x1B[0m FM", "[31mRed[0m FM"},
      {"bell", "Alarm\x07 Radio", "Alarm Radio"},
      {"tab", "Jazz\tFM", "Jazz FM"},
      {"tabs at the ends", "\tJazz\t", "Jazz"},
      {"c1 in utf-8", "One\xC2\x80Two\xC2\x9F", "OneTwo"},
      {"c1 from an undefined windows-1252 byte", "Caf\xE9\x8D", "Caf\xC3\xA9"},
      {"windows-1252 quotes stay", "\x93Live\x94", "\xE2\x80\x9CLive\xE2\x80\x9D"},
      {"delete",
       "A\x7F"
       "B",
       "AB"},
      {"only controls", "\x01\x02", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IcyHeader header;
    ASSERT_TRUE(ParseIcyHeader(
        "ICY 200 OK\r\nicy-name:" + c.line + "\r\nicy-genre:" + c.line + "\r\n\r\n", header));
    EXPECT_EQ(header.name, c.shown);
    EXPECT_EQ(header.genre, c.shown);
  }
}

TEST(IcyHeaderTest, CopyKeepsABlankContentType) {
  // The player refuses a blank content type, so a probe's reader must still see it.
  IcyHeader header;
  ASSERT_TRUE(ParseIcyHeader("ICY 200 OK\r\nContent-Type:   \r\n\r\n", header));
  EXPECT_EQ(header.Copy().content_type, std::string());
  EXPECT_FALSE(IsMpegContentType(header.Copy().content_type));
  EXPECT_TRUE(IsMpegContentType(std::nullopt));
  EXPECT_TRUE(IsMpegContentType("Audio/MPEG"));
}

TEST(IcyHeaderTest, CopyTurnsEmptyTextsIntoNoneAndClearResets) {
  IcyHeader header;
  header.status_code = 200;
  header.meta_interval = 16000;
  header.name = "";
  header.genre = "Rock";
  header.is_plain_http = true;
  const IcyHeader copy = header.Copy();
  EXPECT_EQ(copy.status_code, 200);
  EXPECT_EQ(copy.meta_interval, 16000);
  EXPECT_FALSE(copy.name.has_value());
  EXPECT_EQ(copy.genre, "Rock");
  EXPECT_TRUE(copy.is_plain_http);
  header.Clear();
  EXPECT_EQ(header, IcyHeader{});
}

TEST(IcyHeaderTest, DecimalPrefix) {
  const struct {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"16000", 16000},
      {"123abc", 123},
      {"", 0},
      {" 12", 0},
      {"-5", 0},
      {"+5", 0},
      {"\xB5"
       "1",
       0},
      {"4294967297", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimalPrefix(c.text), c.value);
  }
}

}  // namespace
}  // namespace kestrune
