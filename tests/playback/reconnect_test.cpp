// Listening for a long time: how soon a station at line rate starts, that it then plays on
// without pausing, and what happens when its connection drops, resets or falls silent. Real
// sockets against the test bed, the real pipeline into a synced fake sink.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "playback/stream_error.h"
#include "recording_player_view.h"
#include "stream/station_address.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFiveSeconds = 5 * 16000;  // of 128 kbit/s audio

class ReconnectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(RegisterIcySourceElement());
    testbed::TestBedConfig config;
    config.port = 0;
    const auto station = [&](const std::string& path, int tone) -> testbed::StationConfig& {
      testbed::StationConfig s;
      s.path = path;
      s.burst_bytes = 0;  // line rate from the first byte: the slowest start there is
      s.audio.tone_hz = tone;
      s.titles = {"Still Here"};
      config.stations.push_back(s);
      return config.stations.back();
    };
    station("/steady", 440);
    station("/drop", 450).close_after = kFiveSeconds;
    testbed::StationConfig& reset = station("/reset", 460);
    reset.close_after = kFiveSeconds;
    reset.reset_on_close = true;
    for (const char* path : {"/gone", "/gone-while-stopped"}) {
      testbed::StationConfig& gone = station(path, 470);
      gone.close_after = kFiveSeconds;
      gone.answers = 1;
    }
    // Plays at once from a 3 s burst, then drops after 1 s more, every time.
    testbed::StationConfig& flaky = station("/flaky", 490);
    flaky.burst_bytes = 3 * 16000;
    flaky.close_after = 4 * 16000;
    testbed::StationConfig& stall = station("/stall", 480);
    stall.stall_at = kFiveSeconds;
    stall.stall_seconds = 60;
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

  void Start(const std::string& path) {
    const auto split = SplitStationAddress(bed_->Url(path));
    ASSERT_TRUE(split.has_value());
    player_->SetStation(split->host, split->port, split->path);
    ASSERT_TRUE(player_->StartPlayer(view_));
  }
  template <typename Done>
  bool PumpUntil(Done done, std::chrono::milliseconds limit) {
    return view_.PumpUntil(*player_, done, limit);
  }
  bool PumpUntilStatus(const std::string& status, std::chrono::milliseconds limit) {
    return PumpUntil([&] { return view_.Status() == status; }, limit);
  }
  // Statuses shown since the first "Playing...".
  std::vector<std::string> StatusesAfterStart() const {
    const auto playing = std::find(view_.statuses.begin(), view_.statuses.end(), kStatusPlaying);
    return {playing == view_.statuses.end() ? playing : playing + 1, view_.statuses.end()};
  }
  static bool IsBuffering(const std::string& status) { return status.rfind("Buffering", 0) == 0; }

  static testbed::TestBed* bed_;
  testing::RecordingPlayerView view_;
  std::unique_ptr<Player> player_;
};

testbed::TestBed* ReconnectTest::bed_ = nullptr;

TEST_F(ReconnectTest, LineRateStationStartsSoonAndDoesNotPause) {
  Start("/steady");
  const auto started = Clock::now();
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  // The mark is 1.5 s of audio; the benchmark has the exact figures.
  EXPECT_LT(Clock::now() - started, 4s);
  EXPECT_TRUE(IsBuffering(view_.statuses.front()));
  PumpUntil([] { return false; }, 30s);
  EXPECT_TRUE(StatusesAfterStart().empty()) << "paused: " << view_.Status();
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(ReconnectTest, DroppedOrResetStreamPlaysOnAfterReconnecting) {
  for (const char* path : {"/drop", "/reset"}) {
    SCOPED_TRACE(path);
    view_.statuses.clear();
    Start(path);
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

TEST_F(ReconnectTest, SilentConnectionIsReconnected) {
  Start("/stall");
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 5s + kStallLimit + 5s));
  ASSERT_TRUE(PumpUntilStatus(kStatusPlaying, 10s));
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(ReconnectTest, StationGoneForGoodGivesTheBoxAfterEveryTry) {
  bed_->ClearRequests();
  Start("/gone");
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 15s));
  const auto dropped = Clock::now();
  ASSERT_TRUE(PumpUntil([&] { return !player_->IsRunning(); }, 60s));
  // 1 + 2 + 4 + 8 s of back-off between the five tries.
  EXPECT_GE(Clock::now() - dropped, 14s);
  EXPECT_EQ(bed_->CountRequests("/gone"), 1u + kReconnectTries);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], DescribeStreamError(ToCode(StreamResult::kConnectionClosed)).box);
  EXPECT_EQ(view_.Status(), kStatusStopped);
}

// A station that answers and drops again at once uses up the tries of the first drop.
TEST_F(ReconnectTest, StationThatKeepsDroppingIsGivenUp) {
  bed_->ClearRequests();
  Start("/flaky");
  ASSERT_TRUE(PumpUntilStatus(kStatusReconnecting, 15s));
  ASSERT_TRUE(PumpUntil([&] { return !player_->IsRunning(); }, 60s));
  EXPECT_EQ(bed_->CountRequests("/flaky"), 1u + kReconnectTries);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0], DescribeStreamError(ToCode(StreamResult::kConnectionClosed)).box);
}

TEST_F(ReconnectTest, StopDuringTheBackOffIsPrompt) {
  Start("/gone-while-stopped");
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
