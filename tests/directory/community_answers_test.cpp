// The community directory's answers and queries, without a network.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/community_answers.h"
#include "directory/directory_choice.h"

namespace kestrune {
namespace {

// Each rating spans one power of ten: 1 to 9 votes give 1, 10 to 99 give 2, and so on up to 5 from
// 10000. Zero and negative counts give 0, and the largest 64-bit count stays at 5.
TEST(CommunityAnswers, RatingBucketsAtTheirEdges) {
  const struct {
    std::int64_t votes;
    std::int32_t rating;
  } cases[] = {{-5, 0},  {0, 0},    {1, 1},    {9, 1},     {10, 2},    {99, 2},       {100, 3},
               {999, 3}, {1000, 4}, {9999, 4}, {10000, 5}, {99999, 5}, {INT64_MAX, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(RatingFromVotes(c.votes), c.rating) << c.votes;
  }
}

// The first station has its attributes filled in; the second has empty, missing or unreadable ones
// and shows what each falls back to. A station whose last check failed is still parsed.
TEST(CommunityAnswers, StationBecomesARecord) {
  const std::string answer = R"(<?xml version="1.0" encoding="UTF-8"?>
<result>
<station stationuuid="a-1" name="Caf&#233; Lounge" url="http://example.test/pls" url_resolved="http://stream.test:8000/live" homepage="https://cafe.test/" tags=" jazz , lounge" codec="AAC+" bitrate="128" hls="0" votes="10" lastcheckok="1"/>
<station stationuuid="b-2" name="Broken" url="https://only.test/url" url_resolved="" homepage="" tags="" bitrate="x" votes="9999" lastcheckok="0"/>
</result>)";
  const std::optional<std::vector<CommunityStation>> stations = ParseCommunityStations(answer);
  ASSERT_TRUE(stations);
  ASSERT_EQ(stations->size(), 2u);
  const StationFields& first = (*stations)[0].fields;
  EXPECT_EQ(first.uuid, "a-1");
  EXPECT_EQ(first.name, "Caf\xC3\xA9 Lounge");
  EXPECT_EQ(first.url, "http://stream.test:8000/live");
  // Only the first tag becomes the genre, trimmed: " jazz , lounge" gives "jazz".
  EXPECT_EQ(first.genre, "jazz");
  EXPECT_EQ(first.web, "https://cafe.test/");
  EXPECT_EQ(first.bitrate, 128);
  EXPECT_EQ(first.codec, "AAC+");
  EXPECT_FALSE((*stations)[0].hls);
  // The last check is a yes or no, mapped to 100 or 0.
  EXPECT_EQ(first.reliability, 100);
  // Ten votes are the lower edge of rating 2.
  EXPECT_EQ(first.rating, 2);
  EXPECT_FALSE(first.shoutcast);
  EXPECT_FALSE(first.phone);
  const StationFields& second = (*stations)[1].fields;
  EXPECT_EQ(second.uuid, "b-2");
  EXPECT_EQ(second.url, "https://only.test/url");  // no resolved address: the listed one
  // Empty tags give an empty genre, whereas the empty homepage below gives no web address at all.
  EXPECT_EQ(second.genre, "");
  EXPECT_FALSE(second.web);
  // A bitrate that is not a number reads as 0.
  EXPECT_EQ(second.bitrate, 0);
  EXPECT_EQ(second.codec, std::nullopt);
  EXPECT_EQ(second.reliability, 0);
  EXPECT_EQ(second.rating, 4);
}

// The player plays MP3, AAC, AAC+ and Ogg (Vorbis, Opus), never HLS; the directory names a stream
// with video by both its codecs.
TEST(CommunityAnswers, OnlyStationsThePlayerPlaysAreKept) {
  // Codec names match in any case and after trimming, but as a whole, so "AAC,H.264" fails even
  // with hls="0". An empty or missing codec is refused, while a missing hls attribute counts as no
  // HLS. The ".m3u8" ending is looked for in any case and before a query or fragment, so
  // "INDEX.M3U8?token=1" is refused.
  const struct {
    const char* codec;  // none: no attribute
    const char* hls;
    const char* address;
    bool kept;
  } cases[] = {
      {"MP3", "0", "http://s.test/live", true},
      {"mp3", "0", "http://s.test/live", true},
      {" AAC ", "0", "http://s.test/live", true},
      {"AAC+", "0", "http://s.test/live", true},
      {"aac+", "0", "http://s.test/live", true},
      {"OGG", "0", "http://s.test/live", true},
      {"OPUS", "0", "http://s.test/live", true},
      {"Opus", "0", "http://s.test/live", true},
      {"MP3", nullptr, "http://s.test/live", true},
      {"MP3", "0", "http://s.test/m3u8/live.m3u", true},  // ".m3u8" only at the path's end
      {"AAC,H.264", "1", "http://s.test/tv/master.m3u8", false},
      {"AAC,H.264", "0", "http://s.test/tv", false},
      {"MP3,H.264", "0", "http://s.test/tv", false},
      {"FLAC", "0", "http://s.test/live", false},
      {"UNKNOWN", "0", "http://s.test/live", false},
      {"FLV", "0", "http://s.test/live", false},
      {"", "0", "http://s.test/live", false},
      {nullptr, "0", "http://s.test/live", false},
      {"AAC", "1", "http://s.test/live", false},
      {"AAC", "0", "http://s.test/live/index.m3u8", false},
      {"AAC", "0", "http://s.test/live/INDEX.M3U8?token=1", false},
      {"AAC", "0", "http://s.test/live/index.m3u8#start", false},
  };
  for (const auto& c : cases) {
    std::string element =
        std::string("<result><station name=\"S\" url=\"\" url_resolved=\"") + c.address + "\"";
    // A null codec leaves the attribute out, which is a different input from the row that writes
    // it empty.
    if (c.codec != nullptr) {
      element += std::string(" codec=\"") + c.codec + "\"";
    }
    if (c.hls != nullptr) {
      element += std::string(" hls=\"") + c.hls + "\"";
    }
    element += "/></result>";
    const std::optional<std::vector<CommunityStation>> stations = ParseCommunityStations(element);
    // Parsing keeps every one of these stations; whether one is playable is decided separately by
    // PlaysCommunityStation. The size check also makes front() valid.
    ASSERT_TRUE(stations && stations->size() == 1u) << element;
    EXPECT_EQ(PlaysCommunityStation(stations->front()), c.kept) << element;
  }
}

// Of the entries of one address (most voted first), the first that works, else the first.
TEST(CommunityAnswers, PreferredEntryIsTheFirstThatWorks) {
  // Each character stands for one station, so "0110" is four entries of which the second is the
  // first working one, index 1. With "000" nothing works and the first entry is taken; only an
  // empty answer gives none.
  const struct {
    const char* checks;  // each entry's lastcheckok
    int preferred;       // -1: none
  } cases[] = {{"", -1}, {"0", 0}, {"1", 0}, {"001", 2}, {"0110", 1}, {"000", 0}};
  for (const auto& c : cases) {
    std::string answer = "<result>";
    for (const char* check = c.checks; *check != '\0'; ++check) {
      answer += std::string("<station lastcheckok=\"") + *check + "\"/>";
    }
    const std::optional<std::vector<CommunityStation>> stations =
        ParseCommunityStations(answer + "</result>");
    ASSERT_TRUE(stations) << c.checks;
    const CommunityStation* preferred = PreferredCommunityStation(*stations);
    // The result points into the vector, so subtracting its start gives the index. The vector has
    // to stay alive and unchanged while the pointer is used.
    EXPECT_EQ(preferred == nullptr ? -1 : preferred - stations->data(), c.preferred) << c.checks;
  }
}

// The directory writes control characters, NUL, U+FFFE and U+FFFF into attributes as they are:
// they are dropped, the rest of the answer stands, and names and tags keep no control character.
TEST(CommunityAnswers, CharactersXmlDoesNotAllowAreDropped) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs, where a conversion from a plain literal would stop at
  // the first. The tab row ends with a space because XML turns a tab in an attribute value into
  // one. EF BF BE and EF BF BF are U+FFFE and U+FFFF; the near miss EF BF BD is U+FFFD, which XML
  // allows.
  const struct {
    std::string name;  // as written
    std::string read;
  } cases[] = {
      {"Night\x01 Owl"s, "Night Owl"},
      {"\0Night Owl\0"s, "Night Owl"},
      {"Night\x1F\x0B\x0C Owl"s, "Night Owl"},
      {"Night \xEF\xBF\xBEOwl\xEF\xBF\xBF"s, "Night Owl"},
      {"Night\tOwl"s, "Night Owl"},
      {"Night\xC2\x85 Owl\x7F"s, "Night Owl"},                    // C1 and DEL: allowed, not kept
      {"Caf\xC3\xA9 \xEF\xBF\xBD"s, "Caf\xC3\xA9 \xEF\xBF\xBD"},  // near misses stay
  };
  for (const auto& c : cases) {
    // The same text serves as name and as first tag, so both fields go through the cleaning. The
    // second station shows that parsing goes on past the dropped characters, a NUL included.
    const std::string answer = "<result>\n  <station stationuuid=\"a\" name=\"" + c.name +
                               "\" tags=\"" + c.name +
                               ",x\"></station>\n  <station "
                               "stationuuid=\"b\" name=\"After\"></station></result>";
    const std::optional<std::vector<CommunityStation>> stations = ParseCommunityStations(answer);
    ASSERT_TRUE(stations) << c.read;
    ASSERT_EQ(stations->size(), 2u) << c.read;
    EXPECT_EQ((*stations)[0].fields.name, c.read);
    EXPECT_EQ((*stations)[0].fields.genre, c.read);
    EXPECT_EQ((*stations)[1].fields.name, "After");
    // The tag list is a separate parser and must clean names in the same way.
    std::optional<GenreList> tags =
        ParseCommunityTags("<result><tag name=\"" + c.name + "\"></tag></result>", 5);
    ASSERT_TRUE(tags) << c.read;
    EXPECT_EQ(tags->Next(), c.read);
  }
}

// Neither another format nor XML cut off inside an attribute may pass as an empty result.
TEST(CommunityAnswers, NotXmlIsRefused) {
  EXPECT_FALSE(ParseCommunityStations("[{\"name\":\"json\"}]"));
  EXPECT_FALSE(ParseCommunityTags("<result><tag name=", 100));
}

// The limit counts the tags kept: the blank one is skipped without using a place, so "rock" still
// fits as the second and "jazz" falls outside.
TEST(CommunityAnswers, TagsInAnswerOrderUpToTheLimit) {
  std::optional<GenreList> tags = ParseCommunityTags(
      R"(<result><tag name="pop" stationcount="9"/><tag name=" " stationcount="5"/>)"
      R"(<tag name="rock" stationcount="4"/><tag name="jazz" stationcount="1"/></result>)",
      2);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->Next(), "pop");
  EXPECT_EQ(tags->Next(), "rock");
  EXPECT_EQ(tags->Next(), std::nullopt);
}

// Empty or absent text leaves out the name parameter, and "All genres" or no genre leaves out the
// tag. Pages count from 1 with 20 entries each, so page 2 starts at offset 20; page 0 is treated
// like page 1. The ampersand in the text has to become %26, or it would start a new parameter.
TEST(CommunityAnswers, SearchPaths) {
  const struct {
    OptionalText text;
    OptionalText genre;
    std::int32_t page;
    std::string path;
  } cases[] = {
      {"rock & roll", "All genres", 1,
       "/xml/stations/search?name=rock%20%26%20roll&hidebroken=true&order=votes&"
       "reverse=true&offset=0&limit=20"},
      {"", "Jazz", 2,
       "/xml/stations/search?tag=Jazz&hidebroken=true&order=votes&reverse=true&"
       "offset=20&limit=20"},
      {std::nullopt, std::nullopt, 0,
       "/xml/stations/search?hidebroken=true&order=votes&reverse=true&offset=0&"
       "limit=20"},
  };
  for (const auto& c : cases) {
    SearchQuery query;
    query.text = c.text;
    query.genre = c.genre;
    query.page = c.page;
    EXPECT_EQ(CommunitySearchPath(query), c.path);
  }
  EXPECT_EQ(CommunityByUrlPath("host:8000/live"),
            "/xml/stations/byurl?url=http%3A%2F%2Fhost%3A8000%2Flive&order=votes&reverse=true");
  EXPECT_EQ(CommunityByUrlPath("https://host/live"),
            "/xml/stations/byurl?url=https%3A%2F%2Fhost%2Flive&order=votes&reverse=true");
  EXPECT_EQ(CommunityByUuidPath("96062a7b-0601-11e8"),
            "/xml/stations/byuuid?uuids=96062a7b-0601-11e8");
  // The id is part of the path here and is percent-encoded as well.
  EXPECT_EQ(CommunityClickPath("a b"), "/xml/url/a%20b");
}

// A bare "community" names no server, so that field stays empty. A server after "=" must be https
// with a host and no path; a single trailing slash is accepted and dropped. The other values shown
// are taken as a service host, unchanged.
TEST(DirectoryChoice, Values) {
  using Kind = DirectoryChoice::Kind;
  const struct {
    const char* value;
    bool parses;
    Kind kind;
    const char* service;
    const char* community;
  } cases[] = {
      {"community", true, Kind::kCommunity, "", ""},
      {"community=https://127.0.0.1:8443", true, Kind::kCommunity, "", "https://127.0.0.1:8443"},
      {"community=https://de1.api.example/", true, Kind::kCommunity, "", "https://de1.api.example"},
      {"community=http://127.0.0.1:8000", false, Kind::kCommunity, "", ""},
      {"community=https://", false, Kind::kCommunity, "", ""},
      {"community=https://host/path", false, Kind::kCommunity, "", ""},
      {"127.0.0.1:8000", true, Kind::kService, "127.0.0.1:8000", ""},
      {"directory.example", true, Kind::kService, "directory.example", ""},
  };
  for (const auto& c : cases) {
    const std::optional<DirectoryChoice> choice = ParseDirectoryChoice(c.value);
    ASSERT_EQ(choice.has_value(), c.parses) << c.value;
    // Refused values pass the assertion above without a choice, so their kind and host columns are
    // not compared.
    if (choice) {
      EXPECT_EQ(choice->kind, c.kind) << c.value;
      EXPECT_EQ(choice->service_host, c.service) << c.value;
      EXPECT_EQ(choice->community_server, c.community) << c.value;
    }
  }
}

}  // namespace
}  // namespace kestrune
