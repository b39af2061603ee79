#include "stream/hls_choice.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrune {

void PrintTo(const HlsVariantChoice& choice, std::ostream* out) {
  *out << "variant " << choice.variant << " playing " << choice.playlist_uri;
}

namespace {

TEST(LooksLikeHlsTest, BodyThenPathAndType) {
  struct Case {
    std::string path;
    std::string content_type;
    std::string first_bytes;
    bool hls;
  };
  const Case cases[] = {
      // Nothing read yet: the path or the content type.
      {"/live/radio.m3u8", "", "", true},
      {"/live/RADIO.M3U8?token=1.mp3", "", "", true},
      {"/live/radio.m3u8#top", "", "", true},
      {"/list?name=a.m3u8", "", "", false},
      {"/live/radio.m3u", "", "", false},
      {"/m3u8", "", "", false},
      {"/live", "application/vnd.apple.mpegurl", "", true},
      {"/live", "Application/X-MpegURL; charset=utf-8", "", true},
      {"/live", " audio/mpegurl ", "", true},
      {"/live", "audio/x-mpegurl", "", false},
      {"/live", "audio/mpeg", "", false},
      {"/live", "", "", false},
      // The body decides when it can.
      {"/live", "", "#EXTM3U\n#EXT-X-VERSION:3\n", true},
      {"/live", "text/plain", "\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-TARGETDURATION:6\r\n", true},
      {"/live", "audio/mpeg", "#EXTM3U\n# made by hand\n\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", true},
      {"/live", "", "#EXTM3U\n#EXT-X-", true},
      {"/radio.m3u8", "audio/mpegurl", "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a.example/stream\n",
       false},
      {"/radio.m3u8", "application/vnd.apple.mpegurl", "http://a.example/stream\n", false},
      {"/radio.m3u8", "", "ID3\x04\x00\x00\x00\x00\x00\x00", false},
      {"/radio.m3u8", "", "<html><body>", false},
      {"/radio.m3u8", "", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", true},
      // Bytes that cannot tell yet leave it to the path and type.
      {"/radio.m3u8", "", "#EXTM3U\n#EXTINF:-1,Radio\n", true},
      {"/radio", "", "#EXTM3U\n#EXTINF:-1,Radio\n", false},
      {"/radio", "application/x-mpegurl", "#EXTM", true},
      {"/radio", "", "#EXTM", false},
      {"/radio.m3u8", "", "#EXTM3U\nhttp://a.exam", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksLikeHls(c.path, c.content_type, c.first_bytes), c.hls)
        << c.path << " | " << c.content_type << " | " << c.first_bytes;
  }
}

HlsVariant Variant(std::uint64_t bandwidth, std::optional<std::string> codecs,
                   std::string audio_group = "", bool has_video = false) {
  return HlsVariant{"https://radio.example/" + std::to_string(bandwidth) + ".m3u8",
                    bandwidth,
                    std::nullopt,
                    std::move(codecs),
                    std::move(audio_group),
                    has_video};
}

std::optional<HlsVariantChoice> Chose(std::size_t index, std::uint64_t bandwidth) {
  return HlsVariantChoice{index, "https://radio.example/" + std::to_string(bandwidth) + ".m3u8"};
}

TEST(ChooseVariantTest, HighestDecodableAudioTheRateSustains) {
  const HlsDecoders all;
  const HlsMaster ladder{
      {Variant(96000, "mp4a.40.2"), Variant(48000, "mp4a.40.5"), Variant(320000, "mp4a.40.2")},
      {},
      {}};
  struct Case {
    std::string name;
    HlsMaster master;
    HlsDecoders decoders;
    std::uint64_t rate;
    std::optional<HlsVariantChoice> expected;
  };
  const Case cases[] = {
      {"no rate yet: the lowest", ladder, all, 0, Chose(1, 48000)},
      {"rate between", ladder, all, 100000, Chose(0, 96000)},
      {"rate equal", ladder, all, 96000, Chose(0, 96000)},
      {"rate above all", ladder, all, 1000000, Chose(2, 320000)},
      {"rate below all: the lowest", ladder, all, 40000, Chose(1, 48000)},
      {"pictures passed over for audio",
       {{Variant(2000000, "avc1.4d401e,mp4a.40.2"), Variant(64000, "mp4a.40.2")}, {}, {}},
       all,
       10000000,
       Chose(1, 64000)},
      {"pictures by RESOLUTION or VIDEO without CODECS",
       {{Variant(500000, std::nullopt, "", true), Variant(64000, std::nullopt)}, {}, {}},
       all,
       1000000,
       Chose(1, 64000)},
      {"pictures only: the variants with pictures",
       {{Variant(1000000, "avc1.4d401e,mp4a.40.2", "", true),
         Variant(2000000, "hvc1.1.6.L93.B0,mp4a.40.2"), Variant(3000000, "avc1.64001f")},
        {},
        {}},
       all,
       1500000,
       Chose(0, 1000000)},
      {"formats it cannot decode",
       {{Variant(384000, "ac-3"), Variant(500000, "mp4a.40.2,ec-3"), Variant(200000, "opus"),
         Variant(150000, "mp4a.40.42"), Variant(140000, "flac"), Variant(64000, "mp4a.40.29")},
        {},
        {}},
       all,
       1000000,
       Chose(5, 64000)},
      {"mp3",
       {{Variant(128000, "mp4a.40.34"), Variant(256000, "mp3")}, {}, {}},
       all,
       300000,
       Chose(1, 256000)},
      {"no AAC decoder",
       {{Variant(256000, "mp4a.40.2"), Variant(128000, "mp4a.40.34")}, {}, {}},
       HlsDecoders{false, true},
       1000000,
       Chose(1, 128000)},
      {"no MP3 decoder",
       {{Variant(256000, "mp3"), Variant(128000, "MP4A.40.5")}, {}, {}},
       HlsDecoders{true, false},
       1000000,
       Chose(1, 128000)},
      {"written with blanks, a leading zero and a text codec",
       {{Variant(96000, " mp4a.40.02 , wvtt ")}, {}, {}},
       all,
       0,
       Chose(0, 96000)},
      {"empty CODECS", {{Variant(96000, "")}, {}, {}}, all, 0, Chose(0, 96000)},
      {"equal bandwidths: the first",
       {{Variant(96000, "mp4a.40.2"), Variant(96000, std::nullopt)}, {}, {}},
       all,
       100000,
       Chose(0, 96000)},
      {"nothing decodable",
       {{Variant(384000, "ac-3"), Variant(3000000, "avc1.64001f")}, {}, {}},
       all,
       10000000,
       std::nullopt},
      {"no variants", {}, all, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseVariant(c.master, c.decoders, c.rate), c.expected) << c.name;
  }
}

TEST(ChooseVariantTest, PlaysTheAudioRenditionOfTheGroup) {
  const auto rendition = [](std::string group, std::string name, bool is_default, bool autoselect,
                            std::string uri) {
    return HlsRendition{std::move(group), std::move(name), is_default, autoselect, std::move(uri)};
  };
  const HlsRendition other_group = rendition("x", "X", true, true, "https://r/x.m3u8");
  const HlsRendition first = rendition("aac", "First", false, false, "https://r/first.m3u8");
  const HlsRendition autoselect = rendition("aac", "Auto", false, true, "https://r/auto.m3u8");
  const HlsRendition chosen = rendition("aac", "Main", true, true, "https://r/main.m3u8");
  const HlsRendition in_variant = rendition("aac", "Main", true, true, "");
  struct Case {
    std::string name;
    std::vector<HlsRendition> audio;
    std::string group;
    std::string expected_uri;
  };
  const std::string own = "https://radio.example/96000.m3u8";
  const Case cases[] = {
      {"the default", {other_group, first, autoselect, chosen}, "aac", "https://r/main.m3u8"},
      {"else autoselect", {other_group, first, autoselect}, "aac", "https://r/auto.m3u8"},
      {"else the first", {other_group, first}, "aac", "https://r/first.m3u8"},
      {"audio in the variant's own stream", {first, in_variant}, "aac", own},
      {"no such group", {other_group}, "aac", own},
      {"no group", {first, chosen}, "", own},
  };
  for (const Case& c : cases) {
    const HlsMaster master{{Variant(96000, "avc1.4d401e,mp4a.40.2", c.group, true)}, c.audio, {}};
    EXPECT_EQ(ChooseVariant(master, HlsDecoders{}, 0), (HlsVariantChoice{0, c.expected_uri}))
        << c.name;
  }
}

HlsMedia MediaOf(std::uint64_t target, const std::vector<double>& durations,
                 std::uint64_t first_sequence = 0) {
  HlsMedia media;
  media.target_duration = target;
  media.media_sequence = first_sequence;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    HlsSegment segment;
    segment.uri = "https://radio.example/" + std::to_string(first_sequence + i) + ".ts";
    segment.duration = durations[i];
    segment.sequence = first_sequence + i;
    media.segments.push_back(segment);
  }
  return media;
}

TEST(LiveStartIndexTest, ThreeTargetDurationsFromTheEnd) {
  const std::vector<double> six_of_ten(6, 10.0);
  struct Case {
    std::string name;
    HlsMedia media;
    HlsPlaylistType type;
    bool ended;
    std::size_t expected;
  };
  const Case cases[] = {
      {"live", MediaOf(10, six_of_ten), HlsPlaylistType::kLive, false, 3},
      {"live, shorter segments", MediaOf(7, std::vector<double>(10, 6.4)), HlsPlaylistType::kLive,
       false, 6},
      {"a sum of decimals just short of 3 targets", MediaOf(3, {1.0, 0.6, 2.7, 2.8, 2.9}),
       HlsPlaylistType::kLive, false, 1},
      {"a longer last segment", MediaOf(10, {10, 10, 10, 10, 10, 30}), HlsPlaylistType::kLive,
       false, 5},
      {"shorter than 3 targets", MediaOf(10, {10, 10}), HlsPlaylistType::kLive, false, 0},
      {"no segments", MediaOf(10, {}), HlsPlaylistType::kLive, false, 0},
      {"event still growing: from its start", MediaOf(10, six_of_ten), HlsPlaylistType::kEvent,
       false, 0},
      {"event ended", MediaOf(10, six_of_ten), HlsPlaylistType::kEvent, true, 0},
      {"vod", MediaOf(10, six_of_ten), HlsPlaylistType::kVod, false, 0},
      {"live ended", MediaOf(10, six_of_ten), HlsPlaylistType::kLive, true, 0},
  };
  for (const Case& c : cases) {
    HlsMedia media = c.media;
    media.type = c.type;
    media.ended = c.ended;
    EXPECT_EQ(LiveStartIndex(media), c.expected) << c.name;
  }
}

TEST(NewSegmentsTest, WhatAReloadAdds) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const HlsMedia window = MediaOf(6, std::vector<double>(5, 6.0), 100);  // 100 to 104
  struct Case {
    std::string name;
    std::uint64_t previous_last;
    HlsMedia reloaded;
    std::vector<std::uint64_t> sequences;
    bool gap;
  };
  const Case cases[] = {
      {"two new", 102, window, {103, 104}, false},
      {"all new, none missed", 99, window, {100, 101, 102, 103, 104}, false},
      {"no advance", 104, window, {}, false},
      {"went back", 110, window, {}, false},
      {"moved past unseen segments", 97, window, {100, 101, 102, 103, 104}, true},
      {"from the start", 0, MediaOf(6, {6, 6, 6}), {1, 2}, false},
      {"nothing after the largest number", kMax, MediaOf(6, {6}, kMax), {}, false},
      {"the largest number new", kMax - 1, MediaOf(6, {6}, kMax - 1), {}, false},
      {"the largest number next", kMax - 1, MediaOf(6, {6, 6}, kMax - 1), {kMax}, false},
      {"empty playlist", 102, MediaOf(6, {}, 103), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsReloadNews news = NewSegments(c.previous_last, c.reloaded);
    std::vector<std::uint64_t> sequences;
    for (const HlsSegment& segment : news.segments) {
      sequences.push_back(segment.sequence);
      EXPECT_EQ(segment.uri, "https://radio.example/" + std::to_string(segment.sequence) + ".ts");
    }
    EXPECT_EQ(sequences, c.sequences);
    EXPECT_EQ(news.gap, c.gap);
  }
}

}  // namespace
}  // namespace kestrune
