#include "testbed_config.h"

#include <gtest/gtest.h>

#include "catalogue.h"
#include "embedded_data.h"
#include "kestrune/build_config.h"

namespace kestrune::testbed {
namespace {

TEST(TestBedConfigTest, DefaultsServeTheBuildsStationAddressesOnPort8000) {
  TestBedConfig config = DefaultTestBedConfig();
  EXPECT_EQ(config.port, 8000);
  EXPECT_EQ(config.bind_address, "127.0.0.1");
  EXPECT_EQ(config.directory_path, "/search_links/API1.6/");
  for (const auto& station : build_config::kDefaultStations) {
    const StationConfig* found = config.FindStation(PathOfAddress(station.url));
    ASSERT_NE(found, nullptr) << station.url;
    EXPECT_FALSE(found->path_is_prefix);
    EXPECT_EQ(found->name, station.name);
    EXPECT_EQ(found->status, 200);
  }
  for (const auto& feed : build_config::kDefaultFeeds) {
    std::string path = PathOfAddress(feed.url);
    ASSERT_TRUE(path.starts_with(config.feeds_path)) << path;
    EXPECT_FALSE(EmbeddedFile("feeds/" + path.substr(config.feeds_path.size())).empty()) << path;
  }
  CatalogueResult catalogue = ParseCatalogue(config.catalogue_text);
  ASSERT_TRUE(catalogue) << catalogue.error;
  EXPECT_GT(catalogue.catalogue.stations.size(), 60u);
}

TEST(TestBedConfigTest, EveryDefaultStationHasItsOwnTone) {
  TestBedConfig config = DefaultTestBedConfig();
  std::vector<double> tones;
  for (const StationConfig& station : config.stations) {
    if (station.status == 200 && !station.never_answer && !station.stall_after_header &&
        !station.not_audio) {
      tones.push_back(station.audio.tone_hz);
    }
  }
  std::sort(tones.begin(), tones.end());
  EXPECT_EQ(std::adjacent_find(tones.begin(), tones.end()), tones.end());
}

TEST(TestBedConfigTest, FormatStationsOfTheDefaults) {
  struct Case {
    const char* path;
    Codec codec;
    int sample_rate;
    int bitrate;
    std::string content_type;
    std::size_t titles;
  };
  const Case cases[] = {
      {"/formats/aac", Codec::kAac, 44100, 128, "audio/aacp", 3},
      {"/formats/aac-48k", Codec::kAac, 48000, 96, "audio/aac", 1},
      {"/formats/vorbis", Codec::kVorbis, 44100, 128, "application/ogg", 3},
      {"/formats/opus", Codec::kOpus, 48000, 96, "audio/ogg", 3},
      {"/quirk/aac-as-mpeg", Codec::kAac, 44100, 128, "audio/mpeg", 3},
      {"/quirk/mp3-as-aac", Codec::kMp3, 44100, 128, "audio/aac", 0},
      {"/quirk/ogg-as-mpeg", Codec::kVorbis, 44100, 128, "audio/mpeg", 1},
      {"/quirk/ogg-mid-stream", Codec::kVorbis, 44100, 128, "application/ogg", 2},
  };
  TestBedConfig config = DefaultTestBedConfig();
  for (const Case& c : cases) {
    const StationConfig* station = config.FindStation(c.path);
    ASSERT_NE(station, nullptr) << c.path;
    EXPECT_EQ(station->audio.codec, c.codec) << c.path;
    EXPECT_EQ(station->audio.sample_rate, c.sample_rate) << c.path;
    EXPECT_EQ(station->audio.bitrate_kbps, c.bitrate) << c.path;
    EXPECT_EQ(station->ContentType(), c.content_type) << c.path;
    EXPECT_EQ(station->titles.size(), c.titles) << c.path;
  }
  EXPECT_TRUE(config.FindStation("/quirk/ogg-mid-stream")->start_mid_stream);
  EXPECT_TRUE(config.FindStation("/quirk/not-audio")->not_audio);
}

TEST(TestBedConfigTest, PrefixStationsAndExactPaths) {
  ConfigResult result = ParseTestBedConfig(
      "[station /a]\n[station /dir/]\nprefix=1\n[station /dir/deeper/]\nprefix=1\n");
  ASSERT_TRUE(result) << result.error;
  const TestBedConfig& config = result.config;
  EXPECT_EQ(config.FindStation("/a")->path, "/a");
  EXPECT_EQ(config.FindStation("/a/b"), nullptr);
  EXPECT_EQ(config.FindStation("/dir/7")->path, "/dir/");
  EXPECT_EQ(config.FindStation("/dir/deeper/1")->path, "/dir/deeper/");
}

TEST(TestBedConfigTest, StationSettings) {
  ConfigResult result = ParseTestBedConfig(
      "[server]\nport=0\nbind=0.0.0.0\n"
      "[station /s]\ndialect=http\nstatus=302\nlocation=http://x/\ncontent_type=blank\n"
      "tone=1000\nsample_rate=22050\nchannels=1\nbitrate=32\nmetaint=0\ntitle=A\ntitle=B\n"
      "title_encoding=latin1\nsplit_header_at=-2\nlf_only=yes\ngarbage=10\nclose_after=5\n"
      "stall_at=7\nstall_seconds=0.5\nnever_answer=0\nheader=X-Test: 1\ncodec=aac\n"
      "start_mid_stream=1\nnot_audio=yes\n");
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.config.port, 0);
  EXPECT_EQ(result.config.bind_address, "0.0.0.0");
  const StationConfig& s = result.config.stations.at(0);
  EXPECT_EQ(s.dialect, Dialect::kHttp);
  EXPECT_EQ(s.status, 302);
  EXPECT_EQ(s.location, "http://x/");
  EXPECT_EQ(s.content_type_line, ContentTypeLine::kBlank);
  EXPECT_EQ(s.audio, (AudioFormat{1000.0, 22050, 1, 32, Codec::kAac}));
  EXPECT_TRUE(s.start_mid_stream);
  EXPECT_TRUE(s.not_audio);
  EXPECT_EQ(s.metaint, 0);
  EXPECT_EQ(s.titles, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(s.latin1_titles);
  EXPECT_EQ(s.split_header_at, -2);
  EXPECT_TRUE(s.lf_only);
  EXPECT_EQ(s.garbage_bytes, 10u);
  EXPECT_EQ(s.close_after, 5u);
  EXPECT_EQ(s.stall_at, 7u);
  EXPECT_DOUBLE_EQ(s.stall_seconds, 0.5);
  EXPECT_EQ(s.extra_headers, (std::vector<std::string>{"X-Test: 1"}));
  const ConfigResult nginx =
      ParseTestBedConfig("[station /r]\ndialect=nginx\nstatus=308\nlocation=http://{host}/s\n");
  ASSERT_TRUE(nginx) << nginx.error;
  EXPECT_EQ(nginx.config.stations.at(0).dialect, Dialect::kNginx);
}

TEST(TestBedConfigTest, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[station /s]\nbogus=1\n", "line 2: unknown station setting \"bogus\""},
      {"[station /s]\nstatus=abc\n", "line 2: bad value for \"status\""},
      {"[station s]\n", "line 1: a station needs a path starting with '/'"},
      {"[server]\nport=70000\n", "line 2: bad server setting \"port\""},
      {"[nothing]\n", "line 1: unknown section \"nothing\""},
      {"k=v\n", "line 1: entry outside a section"},
      {"[station]\ndefault_station=5\n", "line 2: default_station must be 1 to 4"},
      {"[station /s]\ndialect=gopher\n", "line 2: bad value for \"dialect\""},
      // nginx's answer is a redirect's; the stream behind it is another station's.
      {"[station /s]\ndialect=nginx\n",
       "line 1: dialect=nginx needs status 301, 302, 303, 307 or 308"},
      {"[station /s]\ndialect=nginx\nstatus=404\n",
       "line 1: dialect=nginx needs status 301, 302, 303, 307 or 308"},
      {"[station /s]\ncodec=flac\n", "line 2: bad value for \"codec\""},
  };
  for (const Case& c : cases) {
    ConfigResult result = ParseTestBedConfig(c.text);
    EXPECT_EQ(result.error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace kestrune::testbed
