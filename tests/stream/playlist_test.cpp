#include "stream/playlist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using Entries = std::vector<PlaylistEntry>;

TEST(IsPlaylistAnswerTest, ContentTypeOrPathWithAnAnswerThatIsNotAudio) {
  struct Case {
    std::optional<std::string> content_type;
    const char* path;
    bool playlist;
  };
  const Case cases[] = {
      {"audio/x-scpls", "/listen", true},
      {"audio/scpls", "/", true},
      {"AUDIO/X-MPEGURL", "/", true},
      {"audio/mpegurl; charset=utf-8", "/", true},
      {"application/pls+xml", "/", true},
      {"application/xspf+xml", "/", true},
      {" audio/x-scpls ", "/", true},
      {"text/plain", "/radio/station.pls", true},
      {"text/html", "/STATION.M3U", true},
      {"application/octet-stream", "/list.xspf?session=1", true},
      {"audio/mpeg", "/stream.pls", false},  // audio: it is a stream, whatever its name
      {"audio/aacp", "/stream.m3u", false},
      {std::nullopt, "/stream.pls", false},  // no type plays as MPEG audio
      {"text/plain", "/live.m3u8", false},   // HLS is not read
      {"text/plain", "/playlist", false},
      {"text/plain", "/stream.pls/other", false},
      {"text/plain", "/list?name=a.pls", false},  // the query is not the path
      {"audio/mpeg", "/", false},
      {"application/vnd.apple.mpegurl", "/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlaylistAnswer(c.content_type, c.path), c.playlist)
        << c.content_type.value_or("(none)") << " " << c.path;
  }
}

TEST(ParsePlaylistTest, Kinds) {
  struct Case {
    const char* name;
    std::string body;
    Entries entries;
    std::size_t refused;  // entries that are no station address
  };
  const Case cases[] = {
      {"pls in number order, titles by number",
       "[playlist]\r\nNumberOfEntries=2\r\nFile2=http://b.example:8000/two\r\nTitle1=One\r\n"
       "File1=http://a.example/one\r\nTitle2=Two\r\nLength1=-1\r\nVersion=2\r\n",
       {{"http://a.example/one", "One"}, {"http://b.example:8000/two", "Two"}},
       0},
      {"pls keys without letter case, blanks around",
       "\xEF\xBB\xBF  [Playlist]\nfile1= http://a.example/ \ntitle1= Padded Title \n",
       {{"http://a.example/", "Padded Title"}},
       0},
      {"pls with https entries only",
       "[playlist]\nFile1=https://a.example/\nFile2=HTTPS://b.example:8443/x\n",
       {{"https://a.example/", ""}, {"https://b.example:8443/x", ""}},
       0},
      {"pls without numbers",
       "[playlist]\nFile=http://a.example/\nFileX=http://b.example/\n",
       {},
       0},
      {"m3u with extinf",
       "#EXTM3U\n#EXTINF:-1,Station, with comma\nhttp://a.example/live\n"
       "http://b.example/plain\n",
       {{"http://a.example/live", "Station, with comma"}, {"http://b.example/plain", ""}},
       0},
      {"m3u of bare lines and comments",
       "# comment\r\n\r\nhttp://a.example/x\r\nrelative.mp3\r\nftp://c.example/y\r\n",
       {{"http://a.example/x", ""}},
       2},
      {"m3u scheme in capitals", "HTTP://A.example/Up\n", {{"http://A.example/Up", ""}}, 0},
      {"empty m3u", "#EXTM3U\n", {}, 0},
      {"nothing", "", {}, 0},
      {"xspf",
       "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
       "<trackList><track><location>rtsp://s.example/</location>"
       "<location>http://a.example/x?a=1&amp;b=2</location><title>A &amp; B</title></track>"
       "<track><title>Second</title><location> https://b.example/ </location></track>"
       "</trackList></playlist>",
       {{"http://a.example/x?a=1&b=2", "A & B"}, {"https://b.example/", "Second"}},
       1},
      {"xspf that is not well-formed", "<playlist><trackList><track><location>http://a/", {}, 0},
      {"html page", "<html><body><a href=\"http://a.example/\">x</a></body></html>", {}, 0},
  };
  for (const Case& c : cases) {
    const PlaylistReading reading = ParsePlaylist(c.body);
    EXPECT_TRUE(reading.is_text) << c.name;
    EXPECT_EQ(reading.entries, c.entries) << c.name;
    EXPECT_EQ(reading.refused, c.refused) << c.name;
  }
}

TEST(ParsePlaylistTest, RefusesWhatNoStationAddressCanBe) {
  // Each body holds entries that are no station address (https ones included); none is kept.
  struct Case {
    const char* body;
    std::size_t refused;
  };
  const Case cases[] = {
      {"https://\n", 1},
      {"https://a.example/with blank\n", 1},
      {"https://user@a.example/\n", 1},
      {"http://a.example/with blank\n", 1},
      {"http://a.example/\x01x\n", 1},
      {"http://a.example/\x7F\n", 1},
      {"http://a.example/caf\xC3\xA9\n", 1},
      {"http://\n", 1},
      {"http:///path\n", 1},
      {"relative/stream.mp3\n", 1},
      {"/absolute/path.mp3\n", 1},
      {"ftp://a.example/x\n", 1},
      {"not a url at all\n", 1},
      {"http://user:password@a.example:8000/\n", 1},
      {"http://user@a.example/\n", 1},
      {"[playlist]\nFile1=ftp://a.example/\nFile2=stream.mp3\n", 2},
  };
  for (const Case& c : cases) {
    const PlaylistReading reading = ParsePlaylist(c.body);
    EXPECT_TRUE(reading.entries.empty()) << c.body;
    EXPECT_EQ(reading.refused, c.refused) << c.body;
  }
  // An "@" in the path or query is no user name.
  EXPECT_EQ(ParsePlaylist("http://a.example/x?mail=a@b\n").entries.size(), 1u);
}

TEST(ParsePlaylistTest, TitlesWithoutControlCharacters) {
  // C0 and C1 controls go wherever they come from; a tab is a blank.
  struct Case {
    const char* name;
    std::string body;
    std::string title;
  };
  const Case cases[] = {
      {"escape and bell",
       "#EXTINF:-1,A\x1B[1mB\x07"
       "C\nhttp://a.example/\n",
       "A[1mBC"},
      {"tab", "#EXTINF:-1,Jazz\tFM\nhttp://a.example/\n", "Jazz FM"},
      {"c1 in utf-8", "#EXTINF:-1,One\xC2\x85Two\xC2\x9F\nhttp://a.example/\n", "OneTwo"},
      {"c1 from a byte that windows-1252 leaves undefined",
       "#EXTINF:-1,Caf\xE9\x81\nhttp://a.example/\n", "Caf\xC3\xA9"},
      {"delete", "[playlist]\nFile1=http://a.example/\nTitle1=X\x7FY\n", "XY"},
      {"no-break space and accents stay", "#EXTINF:-1,\xC2\xA0\xC3\xA9\xC2\xA0x\nhttp://a/\n",
       "\xC2\xA0\xC3\xA9\xC2\xA0x"},
      {"xspf",
       "<playlist><trackList><track><title>\tA&#x85;B&#x9;C</title>"
       "<location>http://a.example/</location></track></trackList></playlist>",
       "AB C"},
  };
  for (const Case& c : cases) {
    const PlaylistReading reading = ParsePlaylist(c.body);
    ASSERT_EQ(reading.entries.size(), 1u) << c.name;
    EXPECT_EQ(reading.entries[0].title, c.title) << c.name;
  }
}

TEST(ParsePlaylistTest, EachTitleIsDecodedOnItsOwn) {
  // One Latin-1 title does not turn the UTF-8 titles of the same file into mojibake.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"m3u",
       "#EXTM3U\n#EXTINF:-1,Sigur R\xC3\xB3s\nhttp://a.example/\n#EXTINF:-1,Caf\xE9\n"
       "http://b.example/\n#EXTINF:-1,\xE2\x80\x9CQuoted\xE2\x80\x9D\nhttp://c.example/\n",
       {"Sigur R\xC3\xB3s", "Caf\xC3\xA9", "\xE2\x80\x9CQuoted\xE2\x80\x9D"}},
      {"pls",
       "[playlist]\r\nFile1=http://a.example/\r\nTitle1=Caf\xE9\r\nFile2=http://b.example/\r\n"
       "Title2=Sigur R\xC3\xB3s\r\n",
       {"Caf\xC3\xA9", "Sigur R\xC3\xB3s"}},
      {"xspf",
       "<playlist><trackList><track><title>Sigur R\xC3\xB3s</title><location>http://a.example/"
       "</location></track><track><title>Caf\xE9</title><location>http://b.example/</location>"
       "</track></trackList></playlist>",
       {"Sigur R\xC3\xB3s", "Caf\xC3\xA9"}},
      {"m3u all latin-1",
       "#EXTINF:-1,Caf\xE9 \x93Live\x94\nhttp://a.example/\n",
       {"Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D"}},
  };
  for (const Case& c : cases) {
    const PlaylistReading reading = ParsePlaylist(c.body);
    std::vector<std::string> titles;
    for (const PlaylistEntry& entry : reading.entries) {
      titles.push_back(entry.title);
    }
    EXPECT_EQ(titles, c.titles) << c.name;
  }
}

TEST(ParsePlaylistTest, IllFormedXspfGivesNothing) {
  // A character reference to a lone surrogate or a control character makes the document
  // ill-formed: nothing of it is taken, so no invalid text gets through.
  const PlaylistReading reading = ParsePlaylist(
      "<playlist><trackList><track><location>http://a.example/</location>"
      "<title>x&#xD800;&#1;y</title></track></trackList></playlist>");
  EXPECT_TRUE(reading.entries.empty());
}

TEST(ParsePlaylistTest, BytesThatAreNoTextGiveNothing) {
  const std::string body("http://a.example/\n\0\x01\x02", 21);
  const PlaylistReading reading = ParsePlaylist(body);
  EXPECT_FALSE(reading.is_text);
  EXPECT_TRUE(reading.entries.empty());
}

}  // namespace
}  // namespace kestrune
