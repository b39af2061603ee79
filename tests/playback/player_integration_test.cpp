// The whole road from an address to decoded audio: real sockets against the test bed's stations,
// the stream session, the real GStreamer pipeline with the program's own source element. Also
// listening for a long time: how soon a station at line rate starts, that it then plays on
// without pausing, and what happens when its connection drops, resets or falls silent.

#include <arpa/inet.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "stream/player_progress.h"
#include "playback/stream_error.h"
#include "recording_player_view.h"
#include "scoped_environment.h"
#include "stream/reconnect_policy.h"
#include "stream/station_address.h"
#include "stream/stream_connection.h"
#include "stream/stream_session.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

using RecordingView = testing::RecordingPlayerView;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFiveSeconds = 5 * 16000;  // of 128 kbit/s audio

class PlayerIntegrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(RegisterIcySourceElement());
    testbed::TestBedConfig config = testbed::PlayAtOnceTestBedConfig();
    testbed::StationConfig stall;  // fast enough that a short stall empties the pool
    stall.path = "/test/stall";
    stall.audio.bitrate_kbps = 320;
    stall.audio.tone_hz = 610;
    stall.burst_bytes = 0;
    stall.stall_at = 160000;
    stall.stall_seconds = 4.5;
    config.stations.push_back(stall);
    // Metadata intervals too large for one chunk each: split evenly, or counted apart.
    for (const int metaint : {131072, 100001}) {
      testbed::StationConfig large;
      large.path = "/test/metaint-" + std::to_string(metaint);
      large.metaint = metaint;
      large.burst_bytes = 300000;
      large.titles = {"Large Interval"};
      config.stations.push_back(large);
    }
    // Bytes of no audio format at all, more at once than the format is looked for in.
    testbed::StationConfig not_audio;
    not_audio.path = "/test/not-audio";
    not_audio.garbage_bytes = std::size_t{1} << 20;
    not_audio.burst_bytes = 300000;
    config.stations.push_back(not_audio);
    // For reconnection: line rate from the first byte (the slowest start there is), a title, and
    // a drop, a reset or a silence after 5 s.
    const auto station = [&](const std::string& path, double tone) -> testbed::StationConfig& {
      testbed::StationConfig s;
      s.path = path;
      s.burst_bytes = 0;
      s.audio.tone_hz = tone;
      s.titles = {"Still Here"};
      config.stations.push_back(s);
      return config.stations.back();
    };
    station("/reconnect/steady", 440);
    station("/reconnect/drop", 450).close_after = kFiveSeconds;
    testbed::StationConfig& reset = station("/reconnect/reset", 460);
    reset.close_after = kFiveSeconds;
    reset.reset_on_close = true;
    for (const char* path : {"/reconnect/gone", "/reconnect/gone-while-stopped"}) {
      testbed::StationConfig& gone = station(path, 470);
      gone.close_after = kFiveSeconds;
      gone.answers = 1;
    }
    // Plays at once from a 3 s burst, then drops after 1 s more, every time.
    testbed::StationConfig& flaky = station("/reconnect/flaky", 490);
    flaky.burst_bytes = 3 * 16000;
    flaky.close_after = 4 * 16000;
    testbed::StationConfig& silent = station("/reconnect/stall", 480);
    silent.stall_at = kFiveSeconds;
    silent.stall_seconds = 60;
    // Closes after its header and a few audio bytes, long before it could play.
    station("/test/close-early", 500).close_after = 2000;
    // A load balancer in front of the station that drops.
    testbed::StationConfig balancer;
    balancer.path = "/test/redirect-to-drop";
    balancer.dialect = testbed::Dialect::kNginx;
    balancer.status = 302;
    balancer.location = "http://{host}/reconnect/drop";
    config.stations.push_back(balancer);
    std::string error;
    bed_ = testbed::TestBed::Start(config, &error).release();
    ASSERT_NE(bed_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete bed_;
    bed_ = nullptr;
  }

  void SetUp() override {
    ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
    player_ = std::make_unique<Player>(GstGraphThread(), nullptr);
  }
  void TearDown() override { player_.reset(); }

  void Start(const std::string& address) {
    const auto split = SplitStationAddress(address);
    ASSERT_TRUE(split.has_value());
    player_->SetStation(*split);
    ASSERT_TRUE(player_->StartPlayer(view_));
  }
  // Handles messages as the main window does until `done` holds or `limit` passes.
  template <typename Done>
  bool PumpUntil(Done done, std::chrono::milliseconds limit = 30s) {
    return view_.PumpUntil(*player_, done, limit);
  }
  bool PumpUntilStatus(const std::string& status, std::chrono::milliseconds limit = 30s) {
    return PumpUntil([&] { return !view_.statuses.empty() && view_.statuses.back() == status; },
                     limit);
  }
  bool PumpUntilEnded() {
    return PumpUntil([&] { return !player_->IsRunning(); });
  }
  // Statuses shown since the first "Playing...".
  std::vector<std::string> StatusesAfterStart() const {
    const auto playing = std::find(view_.statuses.begin(), view_.statuses.end(), kStatusPlaying);
    return {playing == view_.statuses.end() ? playing : playing + 1, view_.statuses.end()};
  }
  static bool IsBuffering(const std::string& status) { return status.rfind("Buffering", 0) == 0; }
  // The paths the test bed was asked for since it last forgot its requests, in order.
  static std::vector<std::string> RequestedPaths() {
    std::vector<std::string> paths;
    for (const testbed::RecordedRequest& request : bed_->Requests()) {
      paths.push_back(request.path);
    }
    return paths;
  }

  static testbed::TestBed* bed_;
  RecordingView view_;
  std::unique_ptr<Player> player_;
};

testbed::TestBed* PlayerIntegrationTest::bed_ = nullptr;

TEST_F(PlayerIntegrationTest, FailuresEndWithTheirCodeAndText) {
  // A port nobody listens on: bound, noted and closed again.
  std::uint16_t closed_port = 0;
  {
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    closed_port = ntohs(address.sin_port);
  }
  struct Case {
    std::string address;
    int code;
  };
  // 302 used to end the session with 20; a redirect is followed now, and 20 is left for one that
  // cannot be: the sixth in a row, a loop, no Location.
  const Case cases[] = {
      {bed_->Url("/redirect/chain-6"), 20},
      {bed_->Url("/redirect/loop-a"), 20},
      {bed_->Url("/redirect/no-location"), 20},
      // The CA of the https station it leads to is not trusted here.
      {bed_->Url("/redirect/to-https"), 24},
      {bed_->Url("/quirk/404"), 11},
      {bed_->Url("/quirk/500"), 12},
      {bed_->Url("/quirk/400"), 9},
      // The bytes decide the format, not the content type: only bytes of none are refused.
      {bed_->Url("/test/not-audio"), 19},
      {bed_->Url("/quirk/not-audio"), 19},
      {bed_->Url("/quirk/close-after"), 6},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", 2},
      {"http://no-such-host.invalid/", 1},
  };
  for (const Case& c : cases) {
    view_.boxes.clear();
    const auto started = Clock::now();
    Start(c.address);
    ASSERT_TRUE(PumpUntilEnded()) << c.address;
    // Before "Playing..." nothing is reconnected: the failure shows at once (the closing
    // station closes within its connect burst).
    EXPECT_LT(Clock::now() - started, 5s) << c.address;
    ASSERT_EQ(view_.boxes.size(), 1u) << c.address;
    EXPECT_EQ(view_.boxes[0], DescribeStreamError(c.code).box) << c.address;
    EXPECT_EQ(view_.statuses.back(), kStatusStopped);
  }
  view_.boxes.clear();
  Start(bed_->Url("/quirk/401"));
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_TRUE(view_.boxes.empty()) << "401 goes to the message line";
  EXPECT_EQ(view_.message_line, "Service unavailable");
}

// Stream hosts hand listeners on to an edge server with a redirect: each kind is followed, a
// relative Location resolved against the address that sent it.
TEST_F(PlayerIntegrationTest, RedirectsAreFollowedToTheStation) {
  struct Case {
    std::string path;
    std::vector<std::string> requests;
  };
  std::vector<std::string> chain = {"/redirect/chain-5"};
  for (int hop = 2; hop <= 5; ++hop) {
    chain.push_back("/redirect/chain-5/" + std::to_string(hop));
  }
  chain.push_back("/texas-country");
  std::vector<Case> cases;
  for (const char* code : {"301", "302", "303", "307", "308"}) {
    cases.push_back({std::string("/redirect/") + code, {}});
  }
  cases.push_back({"/quirk/302", {}});  // SHOUTcast's own words
  for (Case& c : cases) {
    c.requests = {c.path, "/texas-country"};
  }
  cases.push_back({"/redirect/relative", {"/redirect/relative", "/chicago-fusion"}});
  cases.push_back({"/redirect/dir/relative", {"/redirect/dir/relative", "/espn-wwnb"}});
  cases.push_back({"/redirect/chain-5", chain});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    view_.statuses.clear();
    view_.boxes.clear();
    bed_->ClearRequests();
    Start(bed_->Url(c.path));
    EXPECT_TRUE(PumpUntilStatus(kStatusPlaying));
    player_->StopPlayer(view_);
    EXPECT_TRUE(view_.boxes.empty());
    EXPECT_EQ(RequestedPaths(), c.requests);
  }
}

// The station behind a redirect is often an edge server that is gone by the next connection:
// a reconnection asks the address given again.
TEST_F(PlayerIntegrationTest, ReconnectionFollowsTheRedirectAnew) {
  bed_->ClearRequests();
  Start(bed_->Url("/test/redirect-to-drop"));
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 10s));
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  player_->StopPlayer(view_);
  EXPECT_EQ(RequestedPaths(),
            (std::vector<std::string>{"/test/redirect-to-drop", "/reconnect/drop",
                                      "/test/redirect-to-drop", "/reconnect/drop"}));
}

// Stop ends a session at once in the hop under way, as in its first connection.
TEST_F(PlayerIntegrationTest, StopEndsTheHopUnderWay) {
  // A test bed of its own, stopped should the session not end, so the others are not held up.
  testbed::TestBedConfig config = testbed::PlayAtOnceTestBedConfig();
  testbed::StationConfig balancer;
  balancer.path = "/test/redirect-to-silence";
  balancer.dialect = testbed::Dialect::kNginx;
  balancer.status = 302;
  balancer.location = "http://{host}/quirk/never-answer";
  config.stations.push_back(balancer);
  std::string error;
  std::unique_ptr<testbed::TestBed> bed = testbed::TestBed::Start(config, &error);
  ASSERT_NE(bed, nullptr) << error;
  const auto address = SplitStationAddress(bed->Url(balancer.path));
  ASSERT_TRUE(address.has_value());
  StreamSession session;
  session.SetAddress(*address);
  auto run = std::async(std::launch::async, [&session] { return RunStreamSession(session); });
  const auto deadline = Clock::now() + 10s;
  while (bed->CountRequests("/quirk/never-answer") == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(bed->CountRequests("/quirk/never-answer"), 1u);
  session.stop.Signal();
  const bool ended = run.wait_for(2s) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the stop ended the second hop";
  if (!ended) {
    bed->Stop();  // the station closes, and the session with it
  }
  EXPECT_EQ(run.get(), ended ? StreamResult::kStopped : StreamResult::kConnectionClosed);
}

// Mislabelled and unlabelled MP3 plays: the bytes decide (a blank or another audio type used to
// be refused).
TEST_F(PlayerIntegrationTest, QuirkyStationsPlay) {
  for (const char* path :
       {"/quirk/no-content-type", "/quirk/empty-content-type", "/quirk/blank-content-type",
        "/quirk/aacp", "/quirk/split-blank-line", "/quirk/split-header", "/quirk/lf-only",
        "/quirk/garbage", "/quirk/mpeg2", "/quirk/mono", "/quirk/http"}) {
    view_.statuses.clear();
    Start(bed_->Url(path));
    EXPECT_TRUE(PumpUntilStatus(kStatusPlaying)) << path;
    player_->StopPlayer(view_);
  }
}

TEST_F(PlayerIntegrationTest, LargeMetadataIntervalsPlay) {
  for (const char* path : {"/test/metaint-131072", "/test/metaint-100001"}) {
    view_.titles.clear();
    Start(bed_->Url(path));
    EXPECT_TRUE(PumpUntilStatus(kStatusPlaying)) << path;
    EXPECT_TRUE(PumpUntil([&] { return !view_.titles.empty(); })) << path;
    player_->StopPlayer(view_);
    ASSERT_FALSE(view_.titles.empty()) << path;
    EXPECT_EQ(view_.titles.front(), "Large Interval") << path;
  }
}

// Every format a station may send plays, whatever its server calls it, and shows its titles: the
// ICY titles of AAC as of MP3, and an Ogg stream's own, one logical stream per song. Three titles
// of an Ogg station mean the decoder went on from one logical stream to the next twice.
TEST_F(PlayerIntegrationTest, EveryFormatPlaysWithItsTitles) {
  struct Case {
    const char* path;
    std::vector<std::string> titles;  // the first titles shown, in order
  };
  const std::string salt = "Nadia Reyes - Salt Road";
  const std::string lantern = "The Marrow - Lantern";
  const std::string ninefold = "Ode Kalu - Ninefold";
  const Case cases[] = {
      {"/formats/aac", {salt}},
      {"/formats/aac-48k", {"Lea Brandt - Harbour Lights"}},
      {"/formats/vorbis", {salt, lantern, ninefold}},
      {"/formats/opus", {salt, lantern, ninefold}},
      {"/quirk/aac-as-mpeg", {salt}},
      {"/quirk/ogg-as-mpeg", {"Labelled Wrong - Vorbis As MPEG"}},
      {"/quirk/ogg-mid-stream", {"Midway - Next In Line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    view_.titles.clear();
    view_.statuses.clear();
    view_.boxes.clear();
    Start(bed_->Url(c.path));
    // A title may show while the decoder prerolls, before "Playing...".
    const auto played = [&] {
      return std::find(view_.statuses.begin(), view_.statuses.end(), kStatusPlaying) !=
             view_.statuses.end();
    };
    EXPECT_TRUE(PumpUntil([&] { return view_.titles.size() >= c.titles.size() && played(); }));
    EXPECT_TRUE(player_->IsRunning());
    player_->StopPlayer(view_);
    EXPECT_TRUE(view_.boxes.empty());
    view_.titles.resize(std::min(view_.titles.size(), c.titles.size()));
    EXPECT_EQ(view_.titles, c.titles);
  }
  // And MP3 under another format's name.
  view_.statuses.clear();
  Start(bed_->Url("/quirk/mp3-as-aac"));
  EXPECT_TRUE(PumpUntilStatus(kStatusPlaying));
  player_->StopPlayer(view_);
}

TEST_F(PlayerIntegrationTest, TitlesComeOutRightAndInOrder) {
  struct Case {
    const char* path;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"/quirk/semicolon-title",
       {"AC;DC - Back in Black", "Sigur R\xC3\xB3s \xE2\x80\x93 Hopp\xC3\xADpolla"}},
      {"/quirk/latin1-title", {"Bj\xC3\xB6rk - J\xC3\xB3ga", "Caf\xC3\xA9 del Mar - Se\xC3\xB1or"}},
  };
  for (const Case& c : cases) {
    view_.titles.clear();
    Start(bed_->Url(c.path));
    ASSERT_TRUE(PumpUntil([&] { return view_.titles.size() >= 3; })) << c.path;
    player_->StopPlayer(view_);
    EXPECT_EQ(view_.titles[0], c.titles[0]) << c.path;
    EXPECT_EQ(view_.titles[1], c.titles[1]) << c.path;
    EXPECT_EQ(view_.titles[2], c.titles[0]) << c.path << ": the titles go round";
  }
}

// Stations that real servers resemble, each of which once played without a title or not at all.
TEST_F(PlayerIntegrationTest, QuirkyStationsPlayWithTheirTitles) {
  struct Case {
    const char* path;
    std::vector<std::string> titles;  // the first titles shown, in order
  };
  const Case cases[] = {
      // kilobytes of notices before icy-metaint and the content type
      {"/quirk/long-notices", {"Behind The Notices"}},
      // CR LF CR LF in the body after an LF-only header
      {"/quirk/lf-only-crlf-audio", {"After The Blank Line"}},
      // a server that matches the request's header name letter for letter
      {"/quirk/exact-metadata-header", {"Spelled Exactly"}},
      // chunks smaller than one frame
      {"/quirk/metaint-1024-320k", {"Small Interval Big Frames"}},
      // many metadata blocks to a chunk
      {"/quirk/metaint-500", {"Half K One", "Half K Two", "Half K Three"}},
      // the title only in the first block, whose chunk the pool drops
      {"/quirk/title-once", {"Sent Only Once"}},
  };
  for (const Case& c : cases) {
    view_.statuses.clear();
    view_.titles.clear();
    Start(bed_->Url(c.path));
    EXPECT_TRUE(PumpUntilStatus(kStatusPlaying, 15s)) << c.path << ": " << view_.Status();
    EXPECT_TRUE(PumpUntil([&] { return view_.titles.size() >= c.titles.size(); }, 15s)) << c.path;
    player_->StopPlayer(view_);
    EXPECT_EQ(view_.titles, c.titles) << c.path;
  }
}

// The dominant frequency of 16-bit PCM in a WAV file, from its zero crossings.
double ToneOfWav(const std::filesystem::path& path, int* channels_out) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes || bytes->size() < 44) {
    return 0;
  }
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at])) |
           static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 1])) << 8;
  };
  const int channels = static_cast<int>(u16(22));
  const double rate = static_cast<double>(u16(24) | u16(26) << 16);
  *channels_out = channels;
  const std::size_t data = bytes->find("data");
  if (data == std::string::npos || channels <= 0) {
    return 0;
  }
  std::vector<double> samples;
  for (std::size_t at = data + 8; at + 2 * channels <= bytes->size(); at += 2 * channels) {
    samples.push_back(static_cast<std::int16_t>(u16(at)));
  }
  // Skip the first half second: decoders start with silence.
  const std::size_t start = static_cast<std::size_t>(rate / 2);
  int crossings = 0;
  for (std::size_t i = start + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      ++crossings;
    }
  }
  const double seconds =
      static_cast<double>(samples.size() - std::min(start, samples.size())) / rate;
  return seconds > 0 ? crossings / seconds : 0;
}

TEST_F(PlayerIntegrationTest, DecodedAudioHasTheStationsTone) {
  struct Case {
    const char* path;
    double tone;
  };
  for (const Case& c : {Case{"/texas-country", 440.0}, Case{"/chicago-fusion", 659.25}}) {
    const std::filesystem::path wav = std::filesystem::temp_directory_path() /
                                      ("kestrune-tone-" + std::to_string(::getpid()) + ".wav");
    ::setenv("KESTRUNE_AUDIO_SINK", ("wavenc ! filesink location=" + wav.string()).c_str(), 1);
    Start(bed_->Url(c.path));
    ASSERT_TRUE(PumpUntilStatus(kStatusPlaying)) << c.path;
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    player_->StopPlayer(view_);
    int channels = 0;
    const double tone = ToneOfWav(wav, &channels);
    std::filesystem::remove(wav);
    EXPECT_EQ(channels, 2);
    EXPECT_NEAR(tone, c.tone, 5.0) << c.path;
  }
}

TEST_F(PlayerIntegrationTest, StallPausesThenResumes) {
  Start(bed_->Url("/test/stall"));
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying));
  EXPECT_EQ(view_.statuses.front().rfind("Buffering ", 0), 0u) << "buffers before it plays";
  ASSERT_TRUE(PumpUntil([&] { return view_.statuses.back().rfind("Buffering", 0) == 0; }))
      << "the stall drains the pool and playback pauses";
  EXPECT_TRUE(PumpUntilStatus(kStatusPlaying)) << "and resumes when the station goes on";
  EXPECT_TRUE(player_->IsRunning());
}

TEST_F(PlayerIntegrationTest, StopEndsTheSessionSilently) {
  for (const char* path : {"/quirk/never-answer", "/quirk/stall-after-header", "/espn-wwnb"}) {
    Start(bed_->Url(path));
    if (std::string(path) == "/espn-wwnb") {
      ASSERT_TRUE(PumpUntilStatus(kStatusPlaying));
    } else {
      PumpUntil([] { return false; }, 300ms);
    }
    player_->StopPlayer(view_);
    EXPECT_FALSE(player_->IsRunning());
    EXPECT_EQ(view_.statuses.back(), kStatusStopped);
    EXPECT_FALSE(view_.target.WaitFor(UM_STREAM_ENDED, 0ms).has_value()) << path;
  }
}

// https stations, with the test bed's CA trusted as tests and scripts trust it.
class SecurePlayerTest : public PlayerIntegrationTest {
 protected:
  testbed::ScopedEnvironment trust_{"SSL_CERT_FILE", bed_->CaFile().string()};
};

TEST_F(SecurePlayerTest, RedirectToAnHttpsStationPlays) {
  bed_->ClearRequests();
  Start(bed_->Url("/redirect/to-https"));
  EXPECT_TRUE(PumpUntilStatus(kStatusPlaying)) << view_.Status();
  player_->StopPlayer(view_);
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/redirect/to-https", "/texas-country"}));
}

TEST_F(SecurePlayerTest, SecureStationPlaysWithItsTitles) {
  // By address (no SNI, the certificate's IP entry) and by name (SNI, its DNS entry).
  const std::string by_name = "https://localhost:" + std::to_string(bed_->TlsPort());
  for (const std::string& address : {bed_->SecureUrl("/quirk/icy"), by_name + "/quirk/icy"}) {
    view_.statuses.clear();
    view_.titles.clear();
    Start(address);
    EXPECT_TRUE(PumpUntilStatus(kStatusPlaying)) << address << ": " << view_.Status();
    EXPECT_TRUE(PumpUntil([&] { return view_.titles.size() >= 2; })) << address;
    player_->StopPlayer(view_);
    EXPECT_TRUE(view_.boxes.empty()) << address << ": " << view_.boxes.front().text;
    for (const std::string& title : view_.titles) {
      EXPECT_TRUE(title == "First Title" || title == "Second Title" || title == "Third Title")
          << title;
    }
  }
}

TEST_F(SecurePlayerTest, BadSecureServersEndWithTheirCodeAndNeverPlay) {
  using testbed::TlsQuirk;
  struct Case {
    std::string address;
    StreamResult result;
  };
  const Case cases[] = {
      {bed_->TlsQuirkUrl(TlsQuirk::kOtherHost, "/texas-country"),
       StreamResult::kCertificateUntrusted},
      {bed_->TlsQuirkUrl(TlsQuirk::kSelfSigned, "/texas-country"),
       StreamResult::kCertificateUntrusted},
      {bed_->TlsQuirkUrl(TlsQuirk::kCloseInHandshake, "/"), StreamResult::kSecureChannelFailed},
      {bed_->TlsQuirkUrl(TlsQuirk::kStallInHandshake, "/"), StreamResult::kSecureChannelFailed},
      {bed_->TlsQuirkUrl(TlsQuirk::kGarbage, "/"), StreamResult::kSecureChannelFailed},
      // The name only in the subject's CN, no subjectAltName.
      {"https://localhost:" + std::to_string(bed_->TlsQuirkPort(TlsQuirk::kCommonNameOnly)) +
           "/texas-country",
       StreamResult::kCertificateUntrusted},
  };
  for (const Case& c : cases) {
    view_.boxes.clear();
    view_.statuses.clear();
    const auto started = std::chrono::steady_clock::now();
    Start(c.address);
    ASSERT_TRUE(PumpUntilEnded()) << c.address;
    EXPECT_LT(std::chrono::steady_clock::now() - started, kTlsHandshakeLimit + 5s) << c.address;
    ASSERT_EQ(view_.boxes.size(), 1u) << c.address;
    EXPECT_EQ(view_.boxes[0].text, DescribeStreamError(ToCode(c.result)).box.text) << c.address;
    EXPECT_EQ(std::count(view_.statuses.begin(), view_.statuses.end(), kStatusPlaying), 0)
        << c.address;
  }
  // The bed's own certificate, once its CA is no longer trusted.
  testbed::ScopedEnvironment distrust("SSL_CERT_FILE", std::nullopt);
  view_.boxes.clear();
  Start(bed_->SecureUrl("/texas-country"));
  ASSERT_TRUE(PumpUntilEnded());
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, "The station's certificate can't be trusted!");
}

// A server that closes without TLS's close_notify has closed the connection all the same: the
// same end as over http, not a socket error.
TEST_F(SecurePlayerTest, CloseWithoutCloseNotifyEndsAsAClosedConnection) {
  for (const std::string& address :
       {bed_->Url("/test/close-early"), bed_->SecureUrl("/test/close-early"),
        bed_->TlsQuirkUrl(testbed::TlsQuirk::kNoCloseNotify, "/test/close-early")}) {
    view_.boxes.clear();
    view_.statuses.clear();
    Start(address);
    ASSERT_TRUE(PumpUntilEnded()) << address;
    ASSERT_EQ(view_.boxes.size(), 1u) << address;
    EXPECT_EQ(view_.boxes[0], DescribeStreamError(ToCode(StreamResult::kConnectionClosed)).box)
        << address << ": " << view_.boxes[0].text;
    EXPECT_EQ(std::count(view_.statuses.begin(), view_.statuses.end(), kStatusPlaying), 0)
        << address;
  }
}

// "localhost." is "localhost" written with the root's dot: it plays against the certificate for
// "localhost", and the name it sends (SNI) has no dot. The lookup gets the name as typed; it is
// the session's own here, because a resolver that reads only /etc/hosts knows no "localhost.".
TEST_F(SecurePlayerTest, TrailingDotNamePlaysAndIsSentWithoutTheDot) {
  std::mutex mutex;
  std::vector<std::string> looked_up;  // guarded by `mutex`: the lookup runs on a helper thread
  StreamSession session;
  const auto address =
      SplitStationAddress("https://localhost.:" + std::to_string(bed_->TlsPort()) + "/quirk/icy");
  ASSERT_TRUE(address.has_value());
  session.SetAddress(*address);
  session.lookup = [&](const std::string& host, in_addr& out) {
    std::lock_guard lock(mutex);
    looked_up.push_back(host);
    out.s_addr = htonl(INADDR_LOOPBACK);
    return host == "localhost." ? 0 : EAI_NONAME;
  };
  RecordingMessageTarget target;
  session.notify = &target;
  session.graph_thread = GstGraphThread();
  bed_->ClearRequests();
  auto run = std::async(std::launch::async, [&session] { return RunStreamSession(session); });
  bool playing = false;
  for (const auto deadline = Clock::now() + 30s; !playing && Clock::now() < deadline;) {
    const std::optional<Message> message = target.Next(20ms);
    playing = message && message->id == UM_PLAYER_PROGRESS && message->wparam == kProgressPlaying;
    if (message && message->id == UM_STREAM_ENDED) {
      break;
    }
  }
  session.stop.Signal();
  const StreamResult result = run.get();
  EXPECT_TRUE(playing) << "ended with " << ToCode(result);
  EXPECT_EQ(result, StreamResult::kStopped);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(looked_up, std::vector<std::string>{"localhost."});
  }
  const std::vector<testbed::RecordedRequest> requests = bed_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/quirk/icy");
  EXPECT_EQ(requests[0].server_name, "localhost");
}

TEST_F(SecurePlayerTest, StopDuringAStalledHandshakeIsQuick) {
  Start(bed_->TlsQuirkUrl(testbed::TlsQuirk::kStallInHandshake, "/"));
  PumpUntil([] { return false; }, 300ms);  // the hello has been sent; no answer comes
  const auto asked = std::chrono::steady_clock::now();
  player_->StopPlayer(view_);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_FALSE(player_->IsRunning());
  EXPECT_EQ(view_.Status(), kStatusStopped);
  EXPECT_FALSE(view_.target.WaitFor(UM_STREAM_ENDED, 0ms).has_value());
}

TEST_F(PlayerIntegrationTest, LineRateStationStartsSoonAndDoesNotPause) {
  Start(bed_->Url("/reconnect/steady"));
  const auto started = Clock::now();
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  // The mark is 1.5 s of audio; the benchmark has the exact figures.
  EXPECT_LT(Clock::now() - started, 4s);
  EXPECT_TRUE(IsBuffering(view_.statuses.front()));
  PumpUntil([] { return false; }, 30s);
  EXPECT_TRUE(StatusesAfterStart().empty()) << "paused: " << view_.Status();
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(PlayerIntegrationTest, DroppedOrResetStreamPlaysOnAfterReconnecting) {
  for (const char* path : {"/reconnect/drop", "/reconnect/reset"}) {
    SCOPED_TRACE(path);
    view_.statuses.clear();
    Start(bed_->Url(path));
    ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
    ASSERT_TRUE(PumpUntil([&] { return !view_.song_line.empty(); }, 10s));
    ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 10s));
    EXPECT_EQ(view_.song_line, "Still Here") << "the title stays while reconnecting";
    ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
    // The pool covered the gap: no pause, no box, and the session still runs.
    EXPECT_EQ(StatusesAfterStart(),
              (std::vector<std::string>{kStatusReconnecting, kStatusPlaying}));
    EXPECT_TRUE(view_.boxes.empty());
    EXPECT_TRUE(player_->IsRunning());
    player_->StopPlayer(view_);
  }
}

TEST_F(PlayerIntegrationTest, SilentConnectionIsReconnected) {
  Start(bed_->Url("/reconnect/stall"));
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 5s + kStallLimit + 5s));
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(PlayerIntegrationTest, StationGoneForGoodGivesTheBoxAfterEveryTry) {
  bed_->ClearRequests();
  Start(bed_->Url("/reconnect/gone"));
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 15s));
  const auto dropped = Clock::now();
  ASSERT_TRUE(PumpUntil([&] { return !player_->IsRunning(); }, 60s));
  // 1 + 2 + 4 + 8 s of back-off between the five tries.
  EXPECT_GE(Clock::now() - dropped, 14s);
  EXPECT_EQ(bed_->CountRequests("/reconnect/gone"), 1u + kReconnectTries);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], DescribeStreamError(ToCode(StreamResult::kConnectionClosed)).box);
  EXPECT_EQ(view_.Status(), kStatusStopped);
}

// A station that answers and drops again at once uses up the tries of the first drop.
TEST_F(PlayerIntegrationTest, StationThatKeepsDroppingIsGivenUp) {
  bed_->ClearRequests();
  Start(bed_->Url("/reconnect/flaky"));
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 15s));
  ASSERT_TRUE(PumpUntil([&] { return !player_->IsRunning(); }, 60s));
  EXPECT_EQ(bed_->CountRequests("/reconnect/flaky"), 1u + kReconnectTries);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], DescribeStreamError(ToCode(StreamResult::kConnectionClosed)).box);
}

TEST_F(PlayerIntegrationTest, StopDuringTheBackOffIsPrompt) {
  Start(bed_->Url("/reconnect/gone-while-stopped"));
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 15s));
  PumpUntil([] { return false; }, 1500ms);  // past the first try, into a back-off
  const auto asked = Clock::now();
  player_->StopPlayer(view_);
  EXPECT_LT(Clock::now() - asked, 500ms);
  EXPECT_FALSE(player_->IsRunning());
  EXPECT_EQ(view_.Status(), kStatusStopped);
  EXPECT_TRUE(view_.boxes.empty());
}

}  // namespace
}  // namespace kestrune
