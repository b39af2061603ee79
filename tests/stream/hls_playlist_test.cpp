/*
 * Checks the reading of HLS playlists on texts built in the code, first the attribute lists that
 * tags carry, then ParseHlsPlaylist on whole master and media playlists. Many tests walk a table
 * of cases, feed each text to the reader and compare what comes back, with SCOPED_TRACE naming the
 * case that failed. For segments, View flattens a parsed HlsSegment into a SegmentView, so that
 * whole lists can be compared with ones built by Seg, Aes and a few lambdas. Refused texts are
 * compared by problem and line. The tests share nothing but constants and helpers, so they can run
 * in any order.
 */
#include "stream/hls_playlist.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "stream/hls_attributes.h"

namespace kestrune {
namespace {

constexpr std::string_view kBase = "https://radio.example/live/index.m3u8";
// 2^64 - 1, or 18446744073709551615, the largest sequence number a playlist can state. The texts
// spell the number out, as they are string literals.
constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

using Iv = std::array<std::uint8_t, 16>;

// Spaces around a name or value and one comma at the end are let through, while an empty item
// between commas, a name given twice, a lower case name or a quote that is not closed refuses the
// list as a whole. An empty text is a valid list with no attributes.
TEST(HlsAttributesTest, ReadsListsAndRefusesWhatIsNone) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value as given
    bool expect_fail = false;
  };
  // Rows without a third value keep expect_fail at false. A comma inside quotes belongs to the
  // value, so the first row holds two attributes and not three.
  const Case cases[] = {
      {R"(BANDWIDTH=96000,CODECS="mp4a.40.2,mp4a.40.5")",
       {{"BANDWIDTH", "96000"}, {"CODECS", "mp4a.40.2,mp4a.40.5"}}},
      {R"( A=1 , B="x y" ,)", {{"A", "1"}, {"B", "x y"}}},
      {R"(URI="",X-1=YES)", {{"URI", ""}, {"X-1", "YES"}}},
      {"", {}},
      {"a=1", {}, true},
      {"A", {}, true},
      {"=1", {}, true},
      {"A=", {}, true},
      {"A=1,,B=2", {}, true},
      {R"(A="x)", {}, true},
      {R"(A="x"y)", {}, true},
      {R"(A=x"y")", {}, true},
      {"A=1,A=2", {}, true},
      {"A B=1", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<HlsAttributes> list = HlsAttributes::Read(c.text);
    // ASSERT leaves the whole test at the first wrong case, which also keeps the code below from
    // using an empty optional.
    ASSERT_EQ(list.has_value(), !c.expect_fail);
    if (c.expect_fail) {
      continue;
    }
    for (const auto& [name, value] : c.attributes) {
      EXPECT_TRUE(list->Has(name)) << name;
      // A getter of the wrong form gives nothing, so trying both finds the value whether or not it
      // was quoted. Quotes are stripped: B="x y" is expected as x y. An empty quoted value still
      // counts as present, so URI="" gives "" and not "(none)".
      const auto quoted = list->QuotedString(name);
      const auto unquoted = list->EnumeratedString(name);
      EXPECT_EQ(quoted.value_or(unquoted.value_or("(none)")), value) << name;
    }
    EXPECT_FALSE(list->Has("MISSING"));
  }
}

// Read accepts any well-formed list without knowing which form a value should have; only the typed
// getter can tell. A mismatch gives no value and also marks the list as malformed, which is why
// the getters here take the list by non-const reference.
TEST(HlsAttributesTest, ValuesOfEachForm) {
  using Getter = std::function<std::optional<std::string>(HlsAttributes&)>;
  // The result is turned back into text so that getters of different types fit one table. The
  // upper limit is 18446744073709551615; one more is refused and not wrapped to 0. The number of
  // digits is limited too, so 1 written with 21 digits is refused.
  const auto integer = [](HlsAttributes& a) -> std::optional<std::string> {
    const auto v = a.DecimalInteger("V");
    return v ? std::optional(std::to_string(*v)) : std::nullopt;
  };
  // Writes the 16 bytes as decimal numbers, each followed by a dot. Short values are aligned to
  // the right and filled with zeros on the left: 0xABC becomes thirteen zero bytes more than its
  // last two and ends in 10.188, since 0x0A is 10 and 0xBC is 188.
  const auto hex = [](HlsAttributes& a) -> std::optional<std::string> {
    const auto v = a.Hex128("V");
    if (!v) {
      return std::nullopt;
    }
    std::string bytes;
    for (const std::uint8_t b : *v) {
      bytes += std::to_string(b) + ".";
    }
    return bytes;
  };
  // Width and height are joined with a slash, not the x of the input, so the expected text can't
  // be met by passing the value through unparsed.
  const auto resolution = [](HlsAttributes& a) -> std::optional<std::string> {
    const auto v = a.DecimalResolution("V");
    return v ? std::optional(std::to_string(v->width) + "/" + std::to_string(v->height))
             : std::nullopt;
  };
  const auto quoted = [](HlsAttributes& a) -> std::optional<std::string> {
    const auto v = a.QuotedString("V");
    return v ? std::optional(std::string(*v)) : std::nullopt;
  };
  struct Case {
    std::string list;
    Getter getter;
    std::optional<std::string> expected;  // none: malformed
  };
  // Every list here is well formed as a list, even where the value is wrong for the getter,
  // because the loop asserts that Read succeeds.
  const Case cases[] = {
      {"V=0", integer, "0"},
      {"V=18446744073709551615", integer, "18446744073709551615"},
      {"V=18446744073709551616", integer, std::nullopt},
      {"V=000000000000000000001", integer, std::nullopt},  // 21 digits
      {"V=-1", integer, std::nullopt},
      {"V=1.5", integer, std::nullopt},
      {R"(V="5")", integer, std::nullopt},
      {"V=0x000102030405060708090A0b0c0d0e0f", hex, "0.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15."},
      {"V=0X1", hex, "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1."},
      {"V=0xABC", hex, "0.0.0.0.0.0.0.0.0.0.0.0.0.0.10.188."},
      {"V=0x", hex, std::nullopt},
      {"V=0x" + std::string(33, '1'), hex, std::nullopt},
      {"V=0xG1", hex, std::nullopt},
      {"V=12", hex, std::nullopt},
      {"V=1280x720", resolution, "1280/720"},
      {"V=1280X720", resolution, std::nullopt},
      {"V=x720", resolution, std::nullopt},
      {"V=1280x", resolution, std::nullopt},
      {R"(V="a,b")", quoted, "a,b"},
      {"V=ab", quoted, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::optional<HlsAttributes> list = HlsAttributes::Read(c.list);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(c.getter(*list), c.expected);
    // Must come after the getter has run, as it is the getter that finds the mismatch. A value and
    // the malformed mark exclude each other: exactly one of them is expected in each case.
    EXPECT_EQ(list->malformed(), !c.expected.has_value());
  }
}

// Digits may be missing on one side of the point but not on both, so "10." and ".5" are read and
// "." is not. Signs, exponents, hex, spaces and names such as inf, which the standard library's
// own number parsing may accept, are refused.
TEST(HlsAttributesTest, DecimalFloats) {
  const struct {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"9.97", 9.97}, {"10", 10.0}, {"10.", 10.0}, {".5", 0.5}, {"", {}},     {".", {}},
      {"-1", {}},     {"1e3", {}},  {"1.2.3", {}}, {" 1", {}},  {"0x10", {}}, {"inf", {}},
  };
  for (const auto& c : cases) {
    // Compares doubles exactly, without a tolerance, so 9.97 has to come out as the same double
    // the compiler makes of the literal.
    EXPECT_EQ(ReadHlsDecimalFloat(c.text), c.value) << c.text;
  }
}

// What the tests compare of a segment; the key and map by value.
struct SegmentView {
  std::string uri;
  double duration = 0;
  std::string title;
  std::uint64_t sequence = 0;
  std::uint64_t discontinuity_sequence = 0;
  bool discontinuity = false;
  std::optional<HlsByteRange> byte_range;
  // A copy of what the segment points to. Comparing pointers would tell two equal keys apart.
  std::optional<HlsKey> key;
  std::optional<std::string> map_uri;
  // Empty both when there is no map and when the map is a whole resource; map_uri tells the two
  // apart.
  std::optional<HlsByteRange> map_range;
  // Compares member by member, durations exactly. A field added to this struct takes part at once,
  // so View has to fill it as well.
  bool operator==(const SegmentView&) const = default;
};

void PrintTo(const SegmentView& s, std::ostream* out) {
  *out << "{" << s.uri << " " << s.duration << "s \"" << s.title << "\" #" << s.sequence << " d"
       << s.discontinuity_sequence << (s.discontinuity ? " DISCONT" : "");
  if (s.byte_range) {
    *out << " " << s.byte_range->length << "@" << s.byte_range->offset;
  }
  if (s.key) {
    *out << " key " << (s.key->method == HlsKeyMethod::kAes128 ? "AES-128 " : "unsupported ")
         << s.key->uri << (s.key->iv ? " iv" : "");
  }
  if (s.map_uri) {
    *out << " map " << *s.map_uri;
  }
  if (s.map_range) {
    *out << " " << s.map_range->length << "@" << s.map_range->offset;
  }
  *out << "}";
}

// The braces fill SegmentView by position, so their order must follow the order of its fields. The
// last three start empty and are set below only if the segment has a key or a map. The key of the
// map is not carried over; EncryptedMapTakesTheKeyInForce looks at that one directly.
SegmentView View(const HlsSegment& s) {
  SegmentView view{s.uri,           s.duration,   s.title, s.sequence, s.discontinuity_sequence,
                   s.discontinuity, s.byte_range, {},      {},         {}};
  if (s.key) {
    view.key = *s.key;
  }
  if (s.map) {
    view.map_uri = s.map->uri;
    view.map_range = s.map->byte_range;
  }
  return view;
}

// Keeps the order of the playlist, which matters because vectors are compared element by element.
std::vector<SegmentView> Views(const HlsMedia& media) {
  std::vector<SegmentView> views;
  for (const HlsSegment& s : media.segments) {
    views.push_back(View(s));
  }
  return views;
}

// Builds an expected segment with the fields nearly every case needs. The rest stays at its
// default: no title, discontinuity sequence 0, no range, key or map. Callers pass the full
// address, as the parser is expected to return resolved ones.
SegmentView Seg(std::string uri, double duration, std::uint64_t sequence) {
  SegmentView view;
  view.uri = std::move(uri);
  view.duration = duration;
  view.sequence = sequence;
  return view;
}

// With no IV given the key holds none, which is what the parser should report when the tag has no
// IV attribute. The fallback to the sequence number is left to HlsSegmentIv.
HlsKey Aes(std::string uri, std::optional<Iv> iv = std::nullopt) {
  return HlsKey{HlsKeyMethod::kAes128, std::move(uri), iv};
}

const HlsKey kUnsupportedKey{HlsKeyMethod::kUnsupported, "", std::nullopt};

// One text mixes what should be kept with what should be passed over. The unknown tag, the I-frame
// variant, the broken session data and the subtitles with an ftp address must neither fail the
// parse nor show up in the result. Comments, blank lines and a CRLF ending may stand between or
// after a variant's tag and its address.
TEST(ParseHlsPlaylistTest, MasterPlaylist) {
  const std::string text =
      "#EXTM3U\n"
      "#EXT-X-VERSION:4\n"
      "#EXT-X-INDEPENDENT-SEGMENTS\n"
      "#EXT-X-SESSION-DATA:DATA-ID=\"com.example.other\",VALUE=\"Not the name\"\n"
      "#EXT-X-SESSION-DATA:broken\n"
      "#EXT-X-SESSION-DATA:DATA-ID=\"com.apple.hls.title\",VALUE=\" Radio\x01 Kestrel \"\n"
      "#EXT-X-SESSION-DATA:DATA-ID=\"com.apple.hls.title\",VALUE=\"Second title\",LANGUAGE=\"fr\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,"
      "AUTOSELECT=YES,URI=\"audio/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"Described\",URI=\"//alt.example/d.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"Later\",DEFAULT=MAYBE\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",URI=\"ftp://x/subs\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=56000,AVERAGE-BANDWIDTH=52000,CODECS=\"mp4a.40.5\"\n"
      "low/index.m3u8\r\n"
      "# a comment between the tag and its address\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"avc1.4d401e,mp4a.40.2\","
      "RESOLUTION=1280x720,AUDIO=\"aac\",FRAME-RATE=25.000\n"
      "\n"
      "# another\n"
      "../video/720.m3u8\n"
      "#EXT-X-SOMETHING-NEW:X=1\n"
      "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=86000,URI=\"iframe.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=128000,VIDEO=\"cams\"\n"
      "https://cdn.example:8443/high.m3u8?token=a,b\n";
  const HlsParseResult result = ParseHlsPlaylist(text, kBase);
  // Prints the problem and its line if the text is refused. Being a fatal check, it also keeps the
  // pointer use below from running on a failed parse.
  ASSERT_TRUE(result) << HlsProblemText(result.problem) << " line " << result.line;
  ASSERT_NE(result.master(), nullptr);
  EXPECT_EQ(result.media(), nullptr);
  const HlsMaster& master = *result.master();
  // Addresses come out resolved: "../video/720.m3u8" leaves /live/, and the comma in the query of
  // the last one stays, since an address line is not an attribute list. A missing CODECS gives no
  // value, a missing AUDIO an empty string. The last field is true for the variant with a
  // RESOLUTION and for the one with a VIDEO group, and false for the audio-only one.
  const std::vector<HlsVariant> variants = {
      {"https://radio.example/live/low/index.m3u8", 56000, 52000, "mp4a.40.5", "", false},
      {"https://radio.example/video/720.m3u8", 2000000, std::nullopt, "avc1.4d401e,mp4a.40.2",
       "aac", true},
      {"https://cdn.example:8443/high.m3u8?token=a,b", 128000, std::nullopt, std::nullopt, "",
       true},
  };
  EXPECT_EQ(master.variants, variants);
  // The rendition "Later" is absent because DEFAULT=MAYBE is not a known value, so its tag is
  // ignored. A missing URI would not be the reason, as CountsAreLimited expects renditions without
  // one to be kept. "//alt.example/d.m3u8" takes its https from the base.
  const std::vector<HlsRendition> audio = {
      {"aac", "English", true, true, "https://radio.example/live/audio/en.m3u8"},
      {"aac", "Described", false, false, "https://alt.example/d.m3u8"},
  };
  EXPECT_EQ(master.audio, audio);
  // Taken from the first title, not the French one after it, with the control byte and the outer
  // spaces removed.
  EXPECT_EQ(master.name, "Radio Kestrel");
}

// A title of one space is empty once trimmed. That has to give no name at all, not an empty one,
// so that a caller can tell by the optional alone.
TEST(ParseHlsPlaylistTest, MasterWithoutName) {
  const HlsParseResult result = ParseHlsPlaylist(
      "#EXTM3U\n#EXT-X-SESSION-DATA:DATA-ID=\"com.apple.hls.title\",VALUE=\" \"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n",
      kBase);
  ASSERT_NE(result.master(), nullptr);
  EXPECT_EQ(result.master()->name, std::nullopt);
}

// The header fields of a media playlist.
TEST(ParseHlsPlaylistTest, MediaPlaylistFields) {
  struct Case {
    std::string name;
    std::string body;  // after #EXTM3U
    std::uint64_t target_duration;
    std::uint64_t media_sequence;
    std::uint64_t discontinuity_sequence;
    HlsPlaylistType type;
    bool ended;
  };
  // Each body has a target duration, since a media playlist is refused without one, but it may
  // stand anywhere in the text. The largest numbers pass only because no segment follows that
  // would need the number after them. A type that is not known leaves kLive, and a repeated end
  // tag does no harm.
  const Case cases[] = {
      {"defaults", "#EXT-X-TARGETDURATION:6\n", 6, 0, 0, HlsPlaylistType::kLive, false},
      {"live", "#EXT-X-MEDIA-SEQUENCE:2680\n#EXT-X-TARGETDURATION:8\n", 8, 2680, 0,
       HlsPlaylistType::kLive, false},
      {"largest numbers",
       "#EXT-X-TARGETDURATION:86400\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n"
       "#EXT-X-DISCONTINUITY-SEQUENCE:18446744073709551615\n",
       86400, kMaxNumber, kMaxNumber, HlsPlaylistType::kLive, false},
      {"event", "#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-TARGETDURATION:2\n", 2, 0, 0,
       HlsPlaylistType::kEvent, false},
      {"vod ended", "#EXT-X-TARGETDURATION:10\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-ENDLIST\n", 10, 0,
       0, HlsPlaylistType::kVod, true},
      {"unknown type passed over", "#EXT-X-TARGETDURATION:10\n#EXT-X-PLAYLIST-TYPE:LIVE\n", 10, 0,
       0, HlsPlaylistType::kLive, false},
      {"endlist anywhere, twice", "#EXT-X-ENDLIST\n#EXT-X-TARGETDURATION:4\n#EXT-X-ENDLIST\n", 4, 0,
       0, HlsPlaylistType::kLive, true},
      {"discontinuity sequence", "#EXT-X-DISCONTINUITY-SEQUENCE:7\n#EXT-X-TARGETDURATION:4\n", 4, 0,
       7, HlsPlaylistType::kLive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsParseResult result = ParseHlsPlaylist("#EXTM3U\n" + c.body, kBase);
    ASSERT_NE(result.media(), nullptr) << HlsProblemText(result.problem) << " line " << result.line;
    EXPECT_EQ(result.master(), nullptr);
    const HlsMedia& media = *result.media();
    EXPECT_EQ(media.target_duration, c.target_duration);
    EXPECT_EQ(media.media_sequence, c.media_sequence);
    EXPECT_EQ(media.discontinuity_sequence, c.discontinuity_sequence);
    EXPECT_EQ(media.type, c.type);
    EXPECT_EQ(media.ended, c.ended);
    // A playlist without segments is still valid; the cases rely on that to test the header fields
    // alone.
    EXPECT_TRUE(media.segments.empty());
  }
}

TEST(ParseHlsPlaylistTest, MediaSegments) {
  // The directory of kBase, which the parser puts before the relative addresses in the cases.
  const std::string k = "https://radio.example/live/";
  SegmentView titled = Seg(k + "a.aac", 10, 0);
  // Only the first comma after the duration separates; later ones belong to the title.
  titled.title = "Artist - Title, with comma";
  SegmentView latin1 = Seg(k + "b.aac", 9.5, 1);
  // The text holds the single byte E9, which is not valid UTF-8 there. It is expected to be read
  // as Latin-1 and turned into the two UTF-8 bytes C3 A9, with the control byte and the outer
  // spaces removed.
  latin1.title = "Caf\xC3\xA9 del Mar";
  SegmentView no_comma = Seg(k + "c.aac", 10, 2);

  // The playlist starts at discontinuity sequence 7. Each discontinuity tag raises the number by
  // one for its segment and those after it, so the four segments have 7, 8, 8 and 9. The flag is
  // set only on the segment right after the tag, hence 1.ts and 3.ts but not 2.ts. For 3.ts the
  // tag stands between #EXTINF and the address and still counts.
  SegmentView d0 = Seg(k + "0.ts", 4, 30);
  d0.discontinuity_sequence = 7;
  SegmentView d1 = Seg(k + "1.ts", 4, 31);
  d1.discontinuity_sequence = 8;
  d1.discontinuity = true;
  SegmentView d2 = Seg(k + "2.ts", 4, 32);
  d2.discontinuity_sequence = 8;
  SegmentView d3 = Seg(k + "3.ts", 4, 33);
  d3.discontinuity_sequence = 9;
  d3.discontinuity = true;

  // Fixes the duration at 4 seconds, as in the bodies that use it. The offset is always given
  // here, even where the tag leaves it out, because the parser is expected to work it out.
  const auto ranged = [&](std::string uri, std::uint64_t sequence, std::uint64_t length,
                          std::uint64_t offset) {
    SegmentView view = Seg(k + uri, 4, sequence);
    view.byte_range = HlsByteRange{length, offset};
    return view;
  };

  // Takes the map's address relative to the same directory as the segment. The duration is 2
  // seconds, as in the "maps" body.
  const auto mapped = [&](std::string uri, std::uint64_t sequence, std::string map,
                          std::optional<HlsByteRange> range) {
    SegmentView view = Seg(k + uri, 2, sequence);
    view.map_uri = k + map;
    view.map_range = range;
    return view;
  };

  // Passing no key states that the segment is in the clear; the comparison then fails if a key
  // from an earlier tag leaks through.
  const auto keyed = [&](std::string uri, std::uint64_t sequence, std::optional<HlsKey> key) {
    SegmentView view = Seg(k + uri, 4, sequence);
    view.key = std::move(key);
    return view;
  };
  // Bytes 0 to 15, the value written as IV=0x000102030405060708090a0b0c0d0e0f in the "keys" body.
  Iv iv{};
  for (std::size_t i = 0; i < iv.size(); ++i) {
    iv[i] = static_cast<std::uint8_t>(i);
  }

  struct Case {
    std::string name;
    std::string body;  // after #EXTM3U and #EXT-X-TARGETDURATION:10
    std::vector<SegmentView> segments;
  };
  // Ranges without an offset go on where the last one ended: 500 starts at 0 + 1000, and 10 starts
  // at 4000 + 700 = 4700. The last range ends exactly at 18446744073709551615 and so still fits.
  // Maps and keys hold for the segments after them until replaced; METHOD=NONE drops the DRM key
  // along with the identity key. With no usable identity key left, the segment is marked
  // unsupported, not clear, so that a player won't take encrypted bytes for audio.
  const Case cases[] = {
      {"titles",
       "#EXTINF:10,Artist - Title, with comma\na.aac\n#EXTINF:9.5, Caf\xE9 del\x02 Mar \nb.aac\n"
       "#EXTINF:10\nc.aac\n",
       {titled, latin1, no_comma}},
      {"live window with sequence numbers",
       "#EXT-X-MEDIA-SEQUENCE:2680\n#EXTINF:7.975,\nhttps://priv.example/s2680.ts\n"
       "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\n#EXTINF:7.941,\n"
       "https://priv.example/s2681.ts\n#EXTINF:0,\nhttps://priv.example/s2682.ts\n"
       "#EXTINF:3,\n",  // a last #EXTINF still waiting for its address
       {Seg("https://priv.example/s2680.ts", 7.975, 2680),
        Seg("https://priv.example/s2681.ts", 7.941, 2681),
        Seg("https://priv.example/s2682.ts", 0, 2682)}},
      {"discontinuities",
       "#EXT-X-MEDIA-SEQUENCE:30\n#EXT-X-DISCONTINUITY-SEQUENCE:7\n#EXTINF:4,\n0.ts\n"
       "#EXT-X-DISCONTINUITY\n#EXTINF:4,\n1.ts\n#EXTINF:4,\n2.ts\n#EXTINF:4,\n"
       "#EXT-X-DISCONTINUITY\n3.ts\n",
       {d0, d1, d2, d3}},
      {"byte ranges",
       "#EXT-X-BYTERANGE:1000@0\n#EXTINF:4,\nall.aac\n#EXT-X-BYTERANGE:500\n#EXTINF:4,\nall.aac\n"
       "#EXT-X-BYTERANGE:700@4000\n#EXTINF:4,\nall.aac\n#EXTINF:4,\n#EXT-X-BYTERANGE:10\n"
       "all.aac\n#EXTINF:4,\nwhole.aac\n#EXT-X-BYTERANGE:5@18446744073709551610\n#EXTINF:4,\n"
       "all.aac\n",
       {ranged("all.aac", 0, 1000, 0), ranged("all.aac", 1, 500, 1000),
        ranged("all.aac", 2, 700, 4000), ranged("all.aac", 3, 10, 4700), Seg(k + "whole.aac", 4, 4),
        ranged("all.aac", 5, 5, 18446744073709551610u)}},
      {"maps",
       "#EXTINF:2,\nplain.aac\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n#EXTINF:2,\n"
       "f1.m4s\n#EXTINF:2,\nf2.m4s\n#EXT-X-MAP:URI=\"init2.mp4\"\n#EXTINF:2,\nf3.m4s\n",
       {Seg(k + "plain.aac", 2, 0), mapped("f1.m4s", 1, "init.mp4", HlsByteRange{720, 0}),
        mapped("f2.m4s", 2, "init.mp4", HlsByteRange{720, 0}),
        mapped("f3.m4s", 3, "init2.mp4", std::nullopt)}},
      {"keys",
       "#EXT-X-MEDIA-SEQUENCE:5\n#EXTINF:4,\nclear.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"key1.bin\"\n#EXTINF:4,\nenc1.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k2\","
       "IV=0x000102030405060708090a0b0c0d0e0f,KEYFORMAT=\"identity\",KEYFORMATVERSIONS=\"1\"\n"
       "#EXTINF:4,\nenc2.ts\n"
       // A DRM key beside an identity key that still applies: the identity key is used.
       "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
       "#EXTINF:4,\nenc3.ts\n"
       "#EXT-X-KEY:METHOD=NONE\n#EXTINF:4,\nclear4.ts\n"
       "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k5\"\n#EXTINF:4,\nsample5.ts\n"
       "#EXT-X-KEY:METHOD=NONE\n"
       "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
       "#EXTINF:4,\ndrm6.ts\n"
       "#EXT-X-KEY:METHOD=AES-256,URI=\"k7\"\n#EXTINF:4,\nodd7.ts\n",
       {keyed("clear.ts", 5, std::nullopt), keyed("enc1.ts", 6, Aes(k + "key1.bin")),
        keyed("enc2.ts", 7, Aes("https://keys.example/k2", iv)),
        keyed("enc3.ts", 8, Aes("https://keys.example/k2", iv)),
        keyed("clear4.ts", 9, std::nullopt), keyed("sample5.ts", 10, kUnsupportedKey),
        keyed("drm6.ts", 11, kUnsupportedKey), keyed("odd7.ts", 12, kUnsupportedKey)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsParseResult result =
        ParseHlsPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:10\n" + c.body, kBase);
    ASSERT_NE(result.media(), nullptr) << HlsProblemText(result.problem) << " line " << result.line;
    // Compares the lists as a whole, so a segment too many fails as well, such as one made of the
    // #EXTINF that never got its address.
    EXPECT_EQ(Views(*result.media()), c.segments);
  }
}

// The map takes the key that holds at its own line, not the one that holds at the segment.
// METHOD=NONE after the map clears the segment's key and must leave the map's alone. The key
// states an IV because a map has no sequence number to derive one from; RefusesBadInput has the
// case without it.
TEST(ParseHlsPlaylistTest, EncryptedMapTakesTheKeyInForce) {
  const HlsParseResult result = ParseHlsPlaylist(
      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x1\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:2,\nf.m4s\n",
      kBase);
  ASSERT_NE(result.media(), nullptr);
  const HlsSegment& segment = result.media()->segments.at(0);
  EXPECT_EQ(segment.key, nullptr);
  ASSERT_NE(segment.map, nullptr);
  ASSERT_NE(segment.map->key, nullptr);
  EXPECT_EQ(segment.map->key->uri, "https://radio.example/live/k");
}

// Without an IV of its own, a segment uses its sequence number as a big-endian 128-bit number:
// 0x0102030405060708 fills the last eight bytes as 1 to 8, after eight zeros. That holds both with
// no key and with a key that has no IV. An IV in the key replaces the number entirely.
TEST(ParseHlsPlaylistTest, SegmentIvIsTheKeysOrTheSequenceNumber) {
  HlsSegment segment;
  segment.sequence = 0x0102030405060708u;
  EXPECT_EQ(HlsSegmentIv(segment), (Iv{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  segment.key = std::make_shared<const HlsKey>(Aes("https://k/"));
  EXPECT_EQ(HlsSegmentIv(segment), (Iv{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const Iv own{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  segment.key = std::make_shared<const HlsKey>(Aes("https://k/", own));
  EXPECT_EQ(HlsSegmentIv(segment), own);
}

// Line breaks and a byte order mark do not change what is read.
TEST(ParseHlsPlaylistTest, LineEndingsAndByteOrderMark) {
  // Ends without a line break on purpose, so the last address has to be taken at the end of the
  // text as well.
  const std::string lf =
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:9.9,One\n1.aac\n#EXTINF:9.9,Two\n2.aac";
  std::string crlf;
  for (const char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  // The plain reading is the yardstick for the variants. Views copies the strings out, so nothing
  // refers to the parse result once this statement has ended.
  const std::vector<SegmentView> expected = Views(*ParseHlsPlaylist(lf, kBase).media());
  // Guards the yardstick itself: if it came out empty, variants that lose their segments would
  // compare as equal.
  ASSERT_EQ(expected.size(), 2u);
  // The variants are CRLF endings, a UTF-8 byte order mark, a space after the header, and blank
  // lines at the end. substr(8) cuts off "#EXTM3U" and its line break, 7 + 1 characters, so the
  // header is not there twice.
  for (const std::string& text :
       {crlf, "\xEF\xBB\xBF" + lf, "#EXTM3U \r\n" + lf.substr(8), crlf + "\r\n\r\n"}) {
    const HlsParseResult result = ParseHlsPlaylist(text, kBase);
    ASSERT_NE(result.media(), nullptr) << text;
    EXPECT_EQ(Views(*result.media()), expected) << text;
  }
}

TEST(ParseHlsPlaylistTest, ResolvesUris) {
  struct Case {
    std::string base;
    std::string uri;
    std::optional<std::string> expected;  // none: kBadAddress
  };
  // Resolving drops the base's query and any fragment, stops ".." at the root, lowers the scheme
  // and leaves out its default port, but keeps the case of the host. Spaces and bytes outside
  // ASCII are percent-encoded in the path, so a space becomes %20, and refused in the host. An
  // absolute address needs no usable base, while a relative one does. Refused too are schemes
  // other than http and https, user names, IPv6 literals, port 0 and addresses that are too long.
  const Case cases[] = {
      {"https://radio.example/live/index.m3u8", "seg.ts", "https://radio.example/live/seg.ts"},
      {"https://radio.example/live/index.m3u8?token=1", "seg.ts?x=2",
       "https://radio.example/live/seg.ts?x=2"},
      {"https://radio.example/a/b/index.m3u8", "../../up/seg.ts",
       "https://radio.example/up/seg.ts"},
      {"https://radio.example/a/index.m3u8", "../../../../seg.ts", "https://radio.example/seg.ts"},
      {"https://radio.example/a/index.m3u8", "./x/./y/../seg.ts",
       "https://radio.example/a/x/seg.ts"},
      {"https://radio.example/a/index.m3u8", "/root/seg.ts", "https://radio.example/root/seg.ts"},
      {"https://radio.example:8443/a/index.m3u8", "seg.ts", "https://radio.example:8443/a/seg.ts"},
      {"HTTP://Radio.example:80/a/index.m3u8", "seg.ts", "http://Radio.example/a/seg.ts"},
      {"https://radio.example/a/index.m3u8", "//cdn.example/seg.ts", "https://cdn.example/seg.ts"},
      {"http://radio.example/a/index.m3u8", "//cdn.example:81/seg.ts",
       "http://cdn.example:81/seg.ts"},
      {"https://radio.example/a/index.m3u8", "http://other.example/s.ts",
       "http://other.example/s.ts"},
      {"http://radio.example/a/index.m3u8", "HTTPS://other.example:443/s.ts",
       "https://other.example/s.ts"},
      {"https://radio.example/a/index.m3u8", "seg.ts#part", "https://radio.example/a/seg.ts"},
      {"https://radio.example/a/index.m3u8", "caf\xC3\xA9 1.ts",
       "https://radio.example/a/caf%C3%A9%201.ts"},
      {"", "https://radio.example/x.ts", "https://radio.example/x.ts"},
      {"ftp://radio.example/a/", "https://radio.example/x.ts", "https://radio.example/x.ts"},
      {"", "seg.ts", std::nullopt},
      {"", "//cdn.example/seg.ts", std::nullopt},
      {"ftp://radio.example/a/index.m3u8", "seg.ts", std::nullopt},
      {"https://radio.example/a/index.m3u8", "ftp://radio.example/seg.ts", std::nullopt},
      {"https://radio.example/a/index.m3u8", "file:///etc/passwd", std::nullopt},
      {"https://radio.example/a/index.m3u8", "data:audio/aac;base64,AAAA", std::nullopt},
      {"https://radio.example/a/index.m3u8", "skd://key", std::nullopt},
      {"https://radio.example/a/index.m3u8", "http://user:pw@cdn.example/s.ts", std::nullopt},
      {"https://radio.example/a/index.m3u8", "http://[::1]/s.ts", std::nullopt},
      {"https://radio.example/a/index.m3u8", "http://ex\xC3\xA4mple/s.ts", std::nullopt},
      {"https://radio.example/a/index.m3u8", "http://cdn.example:0/s.ts", std::nullopt},
      {"https://radio.example/a/index.m3u8", "/" + std::string(1100, 'p'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.uri);
    // The same rule for a segment, a variant, a rendition, a key and a map.
    const std::string quoted = "\"" + c.uri + "\"";
    const std::string texts[] = {
        "#EXTM3U\n#EXTINF:1,\n" + c.uri + "\n#EXT-X-TARGETDURATION:10\n",
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + c.uri + "\n",
        "#EXTM3U\n# renditions\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"a\",URI=" + quoted +
            "\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttps://x/a.m3u8\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-KEY:METHOD=AES-128,URI=" + quoted +
            "\n#EXTINF:1,\nhttps://x/s.ts\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MAP:URI=" + quoted +
            "\n#EXTINF:1,\nhttps://x/s.ts\n",
    };
    for (const std::string& text : texts) {
      const HlsParseResult result = ParseHlsPlaylist(text, c.base);
      // A bad address refuses the whole playlist, it does not just drop the entry. There is no
      // result to look into then, so the loop goes on with the next text.
      if (!c.expected) {
        EXPECT_EQ(result.problem, HlsProblem::kBadAddress) << text;
        EXPECT_EQ(result.line, 3u) << text;
        continue;
      }
      ASSERT_TRUE(result) << text;
      std::string uri;
      // Picks the address under test out of the result. The more special entry goes first, because
      // the rendition text also has a variant, and the key and map texts also have a segment,
      // whose fixed address would otherwise be compared.
      if (const HlsMaster* master = result.master()) {
        uri = master->audio.empty() ? master->variants.at(0).uri : master->audio.at(0).uri;
      } else {
        const HlsSegment& segment = result.media()->segments.at(0);
        uri = segment.key ? segment.key->uri : segment.map ? segment.map->uri : segment.uri;
      }
      EXPECT_EQ(uri, *c.expected) << text;
    }
  }
}

TEST(ParseHlsPlaylistTest, RefusesBadInput) {
  struct Case {
    std::string name;
    std::string text;
    HlsProblem problem;
    std::size_t line;
  };
  const std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";  // lines 1 and 2
  const std::string segment = "#EXTINF:4,\ns.ts\n";
  const Case cases[] = {
      {"empty", "", HlsProblem::kNotAPlaylist, 0},
      {"an address", "http://radio.example/stream.mp3\n", HlsProblem::kNotAPlaylist, 1},
      {"blank line first", "\n#EXTM3U\n", HlsProblem::kNotAPlaylist, 1},
      {"header with more", "#EXTM3Ux\n", HlsProblem::kNotAPlaylist, 1},
      {"lower case header", "#extm3u\n", HlsProblem::kNotAPlaylist, 1},
      {"web page", "<html><body>Not found</body></html>", HlsProblem::kNotAPlaylist, 1},
      {"header only", "#EXTM3U\n", HlsProblem::kNoTargetDuration, 0},
      {"plain m3u", "#EXTM3U\n#EXTINF:-1,Radio\nhttp://radio.example/stream\n", HlsProblem::kBadTag,
       2},
      {"segment without extinf", media + "s.ts\n", HlsProblem::kUriWithoutTag, 3},
      {"tags are case sensitive", media + "#extinf:4,\ns.ts\n", HlsProblem::kUriWithoutTag, 4},
      {"address after a variant's", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\nb.m3u8\n",
       HlsProblem::kUriWithoutTag, 4},
      {"master and media", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n" + segment,
       HlsProblem::kMixedKinds, 4},
      {"media and master", media + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"a\"\n",
       HlsProblem::kMixedKinds, 3},
      {"variant without bandwidth", "#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"mp4a.40.2\"\na.m3u8\n",
       HlsProblem::kBadTag, 2},
      {"bandwidth quoted", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=\"1\"\na.m3u8\n",
       HlsProblem::kBadTag, 2},
      {"bandwidth past 64 bits",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=18446744073709551616\na.m3u8\n", HlsProblem::kBadTag,
       2},
      {"codecs unquoted", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=mp4a.40.2\na.m3u8\n",
       HlsProblem::kBadTag, 2},
      {"bad resolution", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=big\na.m3u8\n",
       HlsProblem::kBadTag, 2},
      {"attribute list broken", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"mp4a\na.m3u8\n",
       HlsProblem::kBadTag, 2},
      {"attribute twice", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,BANDWIDTH=2\na.m3u8\n",
       HlsProblem::kBadTag, 2},
      {"variant without address", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", HlsProblem::kBadTag,
       2},
      {"two variant tags in a row",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\na.m3u8\n",
       HlsProblem::kBadTag, 3},
      {"renditions only", "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"a\"\n",
       HlsProblem::kNoVariants, 0},
      {"rendition without name", "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\"\n",
       HlsProblem::kBadTag, 2},
      {"rendition without type", "#EXTM3U\n#EXT-X-MEDIA:GROUP-ID=\"a\",NAME=\"a\"\n",
       HlsProblem::kBadTag, 2},
      {"version twice", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-VERSION:3\n", HlsProblem::kBadTag, 3},
      {"version not a number", "#EXTM3U\n#EXT-X-VERSION:three\n", HlsProblem::kBadTag, 2},
      {"target 0", "#EXTM3U\n#EXT-X-TARGETDURATION:0\n", HlsProblem::kBadTag, 2},
      {"target past a day", "#EXTM3U\n#EXT-X-TARGETDURATION:86401\n", HlsProblem::kBadTag, 2},
      {"target with decimals", "#EXTM3U\n#EXT-X-TARGETDURATION:9.5\n", HlsProblem::kBadTag, 2},
      {"target twice", media + "#EXT-X-TARGETDURATION:10\n", HlsProblem::kBadTag, 3},
      {"sequence past 64 bits", media + "#EXT-X-MEDIA-SEQUENCE:18446744073709551616\n",
       HlsProblem::kBadTag, 3},
      {"sequence numbers past 64 bits",
       media + "#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n" + segment + segment,
       HlsProblem::kBadTag, 7},
      {"sequence after a segment", media + segment + "#EXT-X-MEDIA-SEQUENCE:5\n",
       HlsProblem::kBadTag, 5},
      {"sequence twice", media + "#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-MEDIA-SEQUENCE:5\n",
       HlsProblem::kBadTag, 4},
      {"discontinuity sequence after a discontinuity",
       media + "#EXT-X-DISCONTINUITY\n#EXT-X-DISCONTINUITY-SEQUENCE:3\n", HlsProblem::kBadTag, 4},
      {"discontinuity sequence after a segment",
       media + segment + "#EXT-X-DISCONTINUITY-SEQUENCE:3\n", HlsProblem::kBadTag, 5},
      {"discontinuity sequence numbers past 64 bits",
       media + "#EXT-X-DISCONTINUITY-SEQUENCE:18446744073709551615\n#EXT-X-DISCONTINUITY\n" +
           segment,
       HlsProblem::kBadTag, 6},
      {"type twice", media + "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-PLAYLIST-TYPE:VOD\n",
       HlsProblem::kBadTag, 4},
      {"negative duration", media + "#EXTINF:-1,\ns.ts\n", HlsProblem::kBadTag, 3},
      {"duration past a day", media + "#EXTINF:86400.5,\ns.ts\n", HlsProblem::kBadTag, 3},
      {"duration with exponent", media + "#EXTINF:1e3,\ns.ts\n", HlsProblem::kBadTag, 3},
      {"duration missing", media + "#EXTINF:,title\ns.ts\n", HlsProblem::kBadTag, 3},
      {"empty range", media + "#EXT-X-BYTERANGE:0@0\n" + segment, HlsProblem::kBadTag, 3},
      {"range past 64 bits", media + "#EXT-X-BYTERANGE:2@18446744073709551615\n" + segment,
       HlsProblem::kBadTag, 3},
      {"range not a number", media + "#EXT-X-BYTERANGE:10@x\n" + segment, HlsProblem::kBadTag, 3},
      {"range without offset first", media + "#EXT-X-BYTERANGE:10\n" + segment, HlsProblem::kBadTag,
       5},
      {"range without offset after another resource",
       media + "#EXT-X-BYTERANGE:10@0\n#EXTINF:4,\na.ts\n#EXT-X-BYTERANGE:10\n#EXTINF:4,\nb.ts\n",
       HlsProblem::kBadTag, 8},
      {"range without offset after a whole resource",
       media + "#EXTINF:4,\na.ts\n#EXT-X-BYTERANGE:10\n#EXTINF:4,\na.ts\n", HlsProblem::kBadTag, 7},
      {"continued range past 64 bits",
       media + "#EXT-X-BYTERANGE:5@18446744073709551610\n#EXTINF:4,\na.ts\n"
               "#EXT-X-BYTERANGE:1\n#EXTINF:4,\na.ts\n",
       HlsProblem::kBadTag, 8},
      {"map without address", media + "#EXT-X-MAP:BYTERANGE=\"10@0\"\n", HlsProblem::kBadTag, 3},
      {"map range without offset", media + "#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"10\"\n",
       HlsProblem::kBadTag, 3},
      {"map range unquoted", media + "#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=10@0\n",
       HlsProblem::kBadTag, 3},
      {"encrypted map without iv",
       media + "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=\"i.mp4\"\n",
       HlsProblem::kBadTag, 4},
      {"key without method", media + "#EXT-X-KEY:URI=\"k\"\n", HlsProblem::kBadTag, 3},
      {"aes key without address", media + "#EXT-X-KEY:METHOD=AES-128\n", HlsProblem::kBadTag, 3},
      {"iv too long",
       media + "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x" + std::string(33, 'f') + "\n",
       HlsProblem::kBadTag, 3},
      {"iv quoted", media + "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=\"0x01\"\n",
       HlsProblem::kBadTag, 3},
      {"line too long", media + "#" + std::string(kMaxHlsLineBytes, 'x') + "\n",
       HlsProblem::kTooLarge, 3},
      {"text too long", media + std::string(kMaxHlsPlaylistBytes, '\n'), HlsProblem::kTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsParseResult result = ParseHlsPlaylist(c.text, kBase);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(result.line, c.line);
    // A refused text gives no partial playlist of either kind, so callers can't go on with the
    // entries read before the fault.
    EXPECT_EQ(result.master(), nullptr);
    EXPECT_EQ(result.media(), nullptr);
    // Also makes sure that each problem that occurs in the table has a text to show.
    EXPECT_FALSE(HlsProblemText(result.problem).empty());
  }
}

// Tests each limit from both sides: exactly as many entries as allowed are read, and one more
// refuses the playlist instead of cutting it short.
TEST(ParseHlsPlaylistTest, CountsAreLimited) {
  // The text grows with the count, and too many bytes are reported as kTooLarge too. That the
  // largest count parses shows that its text fits within the byte limit, so a higher
  // kMaxHlsSegments may need a higher kMaxHlsPlaylistBytes.
  const auto media_with = [](std::size_t segments) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (std::size_t i = 0; i < segments; ++i) {
      text += "#EXTINF:2,\ns" + std::to_string(i) + ".ts\n";
    }
    return text;
  };
  // Renditions come first and have no address, which is allowed. The variants share one address
  // and differ only in bandwidth, counted from 1; equal addresses are not merged, or the sizes
  // below would not match.
  const auto master_with = [](std::size_t variants, std::size_t renditions) {
    std::string text = "#EXTM3U\n";
    for (std::size_t i = 0; i < renditions; ++i) {
      text += "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"" + std::to_string(i) + "\"\n";
    }
    for (std::size_t i = 0; i < variants; ++i) {
      text += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(i + 1) + "\nv.m3u8\n";
    }
    return text;
  };
  const HlsParseResult most = ParseHlsPlaylist(media_with(kMaxHlsSegments), kBase);
  ASSERT_NE(most.media(), nullptr);
  EXPECT_EQ(most.media()->segments.size(), kMaxHlsSegments);
  EXPECT_EQ(ParseHlsPlaylist(media_with(kMaxHlsSegments + 1), kBase).problem,
            HlsProblem::kTooLarge);
  // Both lists are full at once, which shows that variants and renditions are counted apart
  // although they share the limit kMaxHlsVariants. The two checks after it go over the limit in
  // one list at a time.
  const HlsParseResult most_variants =
      ParseHlsPlaylist(master_with(kMaxHlsVariants, kMaxHlsVariants), kBase);
  ASSERT_NE(most_variants.master(), nullptr);
  EXPECT_EQ(most_variants.master()->variants.size(), kMaxHlsVariants);
  EXPECT_EQ(most_variants.master()->audio.size(), kMaxHlsVariants);
  EXPECT_EQ(ParseHlsPlaylist(master_with(kMaxHlsVariants + 1, 1), kBase).problem,
            HlsProblem::kTooLarge);
  EXPECT_EQ(ParseHlsPlaylist(master_with(1, kMaxHlsVariants + 1), kBase).problem,
            HlsProblem::kTooLarge);
  // The longest line let through.
  EXPECT_TRUE(ParseHlsPlaylist(
      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#" + std::string(kMaxHlsLineBytes - 1, 'x') + "\n",
      kBase));
}

}  // namespace
}  // namespace kestrune
