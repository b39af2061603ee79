// Sessions that cannot play: a playback graph that never starts, and resources the session cannot
// have. Each must end the session with its result code and tell the window, never leave it
// buffering for ever or end the program.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <system_error>

#include "platform/recording_message_target.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "playback/stream_error.h"
#include "recording_player_view.h"
#include "stream/chunk_pool.h"
#include "stream/session_link.h"
#include "stream/station_address.h"
#include "stream/stream_session.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SessionFailuresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(RegisterIcySourceElement());
    testbed::TestBedConfig config = testbed::PlayAtOnceTestBedConfig();
    std::string error;
    bed_ = testbed::TestBed::Start(config, &error).release();
    ASSERT_NE(bed_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete bed_;
    bed_ = nullptr;
  }

  // Plays `path` with `graph_thread` until the session ends by itself (false after 30 s).
  static bool PlayUntilEnded(GraphThreadProc graph_thread, const std::string& path,
                             testing::RecordingPlayerView& view) {
    Player player(std::move(graph_thread), nullptr);
    const auto address = SplitStationAddress(bed_->Url(path));
    if (!address) {
      return false;
    }
    player.SetStation(*address);
    if (!player.StartPlayer(view)) {
      return false;
    }
    const bool ended = view.PumpUntil(
        player, [&] { return !player.IsRunning(); }, 30s);
    player.StopPlayer(view);
    return ended;
  }

  static testbed::TestBed* bed_;
};

testbed::TestBed* SessionFailuresTest::bed_ = nullptr;

void ExpectTheAudioCouldNotBePlayed(const testing::RecordingPlayerView& view) {
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0], DescribeStreamError(ToCode(StreamResult::kPlaybackFailed)).box);
  EXPECT_EQ(view.boxes[0].text, "The audio could not be played!");
  EXPECT_EQ(view.Status(), kStatusStopped);
  EXPECT_EQ(std::count(view.statuses.begin(), view.statuses.end(), kStatusPlaying), 0);
}

TEST_F(SessionFailuresTest, AGraphThreadThatEndsOnItsOwnEndsTheSession) {
  struct Case {
    const char* how;
    GraphThreadProc graph_thread;
  };
  const Case cases[] = {
      {"render failed", [](const GraphThreadParams&) { return kGraphRenderFailed; }},
      {"exception", [](const GraphThreadParams&) -> int { throw std::bad_alloc(); }},
  };
  // A station that keeps sending, and one that sends nothing after its header.
  for (const char* path : {"/texas-country", "/quirk/stall-after-header"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + ", " + c.how);
      testing::RecordingPlayerView view;
      ASSERT_TRUE(PlayUntilEnded(c.graph_thread, path, view)) << "the session ended by itself";
      ExpectTheAudioCouldNotBePlayed(view);
    }
  }
}

TEST_F(SessionFailuresTest, AudioSinkThatCannotPlayIsReported) {
  const char* sinks[] = {
      "wavenc ! filesink location=/nonexistent-kestrune-dir/out.wav",  // cannot open
      "kestrune-no-such-sink",                                         // no such element
      "capsfilter caps=video/x-raw ! fakesink",                        // takes no audio
      "valve drop=true ! fakesink",                                    // never prerolls
  };
  for (const char* sink : sinks) {
    SCOPED_TRACE(sink);
    ::setenv("KESTRUNE_AUDIO_SINK", sink, 1);
    testing::RecordingPlayerView view;
    ASSERT_TRUE(PlayUntilEnded(GstGraphThread(1500ms), "/texas-country", view));
    ExpectTheAudioCouldNotBePlayed(view);
  }
  ::unsetenv("KESTRUNE_AUDIO_SINK");
}

TEST_F(SessionFailuresTest, ResourcesTheSessionCannotHaveEndItWithTheirCodes) {
  struct Case {
    SessionResource resource;
    StreamResult result;
    bool system;  // a system resource refused rather than memory
  };
  const Case cases[] = {
      {SessionResource::kReceiveBuffer, StreamResult::kNoReceiveBuffer, false},
      {SessionResource::kHeader, StreamResult::kNoHeaderMemory, false},
      {SessionResource::kChunkPool, StreamResult::kNoChunkPool, false},
      {SessionResource::kChunkBuffer, StreamResult::kNoChunkBuffer, false},
      {SessionResource::kPlaybackEvents, StreamResult::kNoPlaybackEvent, true},
      {SessionResource::kGraphThread, StreamResult::kNoGraphThread, true},
  };
  const auto address = SplitStationAddress(bed_->Url("/texas-country"));
  ASSERT_TRUE(address.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(ToCode(c.result));
    RecordingMessageTarget window;
    StreamSession session;
    session.notify = &window;
    session.SetAddress(*address);
    session.graph_thread = [](const GraphThreadParams& params) {
      params.stop->Wait(std::chrono::hours(1));
      return 0;
    };
    session.before_acquire = [&c](SessionResource resource) {
      if (resource != c.resource) {
        return;
      }
      if (c.system) {
        throw std::system_error(EMFILE, std::generic_category());
      }
      throw std::bad_alloc();
    };
    EXPECT_EQ(RunStreamSession(session), c.result);
    std::optional<Message> last;
    while (auto message = window.Next(0ms)) {
      last = std::move(message);
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->id, UM_STREAM_ENDED) << "the end is the last message";
    EXPECT_EQ(last->wparam, ToCode(c.result));
  }
}

// A station that never gets to play ends the session as a closed connection once it has sent
// nothing for the silence limit (no header, or no audio after it) or nothing playable for the
// frame limit (bytes that never make a frame); a station that plays is not cut.
TEST_F(SessionFailuresTest, AStationThatNeverPlaysEndsTheSessionWithinTheLimit) {
  struct Case {
    const char* path;
    StreamResult result;
    std::chrono::milliseconds at_least;
  };
  constexpr auto kSilence = 2500ms;  // above the slow station's 2 s between writes
  constexpr auto kNoFrame = 5000ms;
  const Case cases[] = {
      {"/quirk/never-answer", StreamResult::kConnectionClosed, kSilence},
      {"/quirk/stall-after-header", StreamResult::kConnectionClosed, kSilence},
      {"/quirk/not-audio-slow", StreamResult::kConnectionClosed, kNoFrame},
      // Plays within the limits (its graph reports playing), then is stopped by the test.
      {"/texas-country", StreamResult::kStopped, kNoFrame + 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto address = SplitStationAddress(bed_->Url(c.path));
    ASSERT_TRUE(address.has_value());
    RecordingMessageTarget window;
    StreamSession session;
    session.notify = &window;
    session.SetAddress(*address);
    session.silence_limit = kSilence;
    session.no_frame_limit = kNoFrame;
    session.graph_thread = [](const GraphThreadParams& params) {
      // Playing as soon as there is audio to play.
      while (params.pool->Fill().stored == 0.0) {
        if (params.stop->Wait(20ms)) {
          return 0;
        }
      }
      params.link->playing.store(true);
      params.stop->Wait(std::chrono::hours(1));
      return 0;
    };
    const auto start = Clock::now();
    auto run = std::async(std::launch::async, [&session] { return RunStreamSession(session); });
    // A failed check still ends the session before the future waits for it.
    const std::unique_ptr<StreamSession, void (*)(StreamSession*)> stop_at_exit(
        &session, [](StreamSession* s) { s->stop.Signal(); });
    if (c.result == StreamResult::kStopped) {
      ASSERT_EQ(run.wait_for(c.at_least), std::future_status::timeout);
      session.stop.Signal();
    }
    ASSERT_EQ(run.wait_for(c.at_least + 5s), std::future_status::ready);
    const auto took = Clock::now() - start;
    EXPECT_EQ(run.get(), c.result);
    EXPECT_GE(took, c.at_least);
    if (c.result != StreamResult::kStopped) {
      std::optional<Message> last;
      while (auto message = window.Next(0ms)) {
        last = std::move(message);
      }
      ASSERT_TRUE(last.has_value());
      EXPECT_EQ(last->id, UM_STREAM_ENDED);
      EXPECT_EQ(last->wparam, ToCode(StreamResult::kConnectionClosed));
    }
  }
}

}  // namespace
}  // namespace kestrune
