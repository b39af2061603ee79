// Starts and stops the player at random moments (connecting, waiting for a header, buffering,
// prerolling, playing, after the session failed by itself) against the test bed's stations,
// through the program's own GStreamer pipeline (the kestruneicysrc source element, a fake audio
// sink), so sanitizers can watch the session, pool, graph thread and streaming thread interleave.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "recording_player_view.h"
#include "scoped_environment.h"
#include "stream/station_address.h"
#include "test_bed.h"

// GStreamer and GLib are not built with ThreadSanitizer: what they do inside (locks made lazily,
// memory handed between threads through their own atomics, their own lock order) is invisible to
// it and would be reported as races. Only accesses made by this program's own code are checked.
#if defined(__SANITIZE_THREAD__)
#define KESTRUNE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRUNE_TSAN 1
#endif
#endif
#ifdef KESTRUNE_TSAN
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
#endif

namespace kestrune {
namespace {

using namespace std::chrono_literals;

TEST(PlayerCyclesTest, StartAndStopAtRandomMoments) {
  gst_init(nullptr, nullptr);
  ASSERT_TRUE(RegisterIcySourceElement());
  ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
  testbed::TestBedConfig config = testbed::PlayAtOnceTestBedConfig();
  std::string error;
  auto bed = testbed::TestBed::Start(config, &error);
  ASSERT_NE(bed, nullptr) << error;

  testing::RecordingPlayerView view;
  Player player(GstGraphThread(), nullptr);
  // Plain stations and https ones, so a TLS session is also stopped mid-handshake, reset by
  // its server, refused, and stopped while playing.
  testbed::ScopedEnvironment trust("SSL_CERT_FILE", bed->CaFile().string());
  using testbed::TlsQuirk;
  struct Station {
    std::string address;
    bool plays;  // every other stop meets a running pipeline
  };
  const Station stations[] = {
      {bed->Url("/texas-country"), true},
      {bed->Url("/chicago-fusion"), true},
      {bed->Url("/quirk/icy"), false},
      {bed->Url("/quirk/never-answer"), false},
      {bed->Url("/quirk/404"), false},
      {bed->Url("/quirk/close-after"), false},
      {bed->Url("/quirk/stall-after-header"), false},
      {bed->Url("/quirk/split-meta-length"), false},
      {bed->SecureUrl("/chicago-fusion"), true},
      {bed->SecureUrl("/quirk/close-after"), false},
      {bed->TlsQuirkUrl(TlsQuirk::kStallInHandshake, "/"), false},
      {bed->TlsQuirkUrl(TlsQuirk::kCloseInHandshake, "/"), false},
      {bed->TlsQuirkUrl(TlsQuirk::kOtherHost, "/"), false},
      {bed->TlsQuirkUrl(TlsQuirk::kGarbage, "/"), false},
  };
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> pick(0, std::size(stations) - 1);
  std::uniform_int_distribution<int> wait_ms(0, 300);
  for (int cycle = 0; cycle < 80; ++cycle) {
    const Station& station = stations[pick(random)];
    const auto address = SplitStationAddress(station.address);
    ASSERT_TRUE(address.has_value());
    player.SetStation(*address);
    ASSERT_TRUE(player.StartPlayer(view)) << "cycle " << cycle;
    if (cycle % 2 == 0 && station.plays) {
      ASSERT_TRUE(view.PumpUntil(
          player, [&] { return view.Status() == kStatusPlaying; }, 30s))
          << "cycle " << cycle << " " << station.address;
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms(random));
    while (std::chrono::steady_clock::now() < until) {
      if (auto message = view.target.Next(10ms)) {
        HandlePlayerMessage(player, view, view.metadata, *message);
      }
    }
    player.StopPlayer(view);
    EXPECT_FALSE(player.IsRunning());
    EXPECT_EQ(view.Status(), kStatusStopped);
    while (auto message = view.target.Next(0ms)) {
      HandlePlayerMessage(player, view, view.metadata, *message);  // late messages change nothing
    }
    EXPECT_EQ(view.Status(), kStatusStopped);
  }
  for (const MessageBoxSpec& box : view.boxes) {
    EXPECT_NE(box.text, "The audio could not be played!") << "every pipeline could play";
  }
}

}  // namespace
}  // namespace kestrune
