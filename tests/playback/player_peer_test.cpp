// Plays a real Icecast 2 mount through the whole player and changes its title through Icecast's
// admin interface.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "icecast_peer.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "recording_player_view.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

TEST(PlayerPeerTest, PlaysAnIcecastMountAndFollowsItsTitle) {
  if (!testbed::IcecastPeer::Available()) {
    GTEST_SKIP() << "icecast2 is not installed (Debian package icecast2)";
  }
  testbed::IcecastPeer peer;
  std::string error;
  testbed::AudioFormat audio;
  audio.tone_hz = 700;
  ASSERT_EQ(peer.Start(audio, "Peer - First Song", &error),
            testbed::IcecastPeer::StartResult::kStarted)
      << error;

  gst_init(nullptr, nullptr);
  ASSERT_TRUE(RegisterIcySourceElement());
  ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
  testing::RecordingPlayerView view;
  Player player(GstGraphThread(), nullptr);
  const auto address = SplitStationAddress(peer.MountUrl());
  ASSERT_TRUE(address.has_value());
  player.SetStation(address->host, address->port, address->path);
  ASSERT_TRUE(player.StartPlayer(view));

  const auto pump_until = [&](auto done) { return view.PumpUntil(player, done, 40s); };
  ASSERT_TRUE(pump_until([&] { return view.Status() == kStatusPlaying; })) << view.Status();
  EXPECT_TRUE(pump_until([&] { return view.Title() == "Peer - First Song"; })) << view.Title();
  ASSERT_TRUE(peer.SetTitle("Peer - Second Song \xC3\xA9t\xC3\xA9", &error)) << error;
  EXPECT_TRUE(pump_until([&] { return view.Title() == "Peer - Second Song \xC3\xA9t\xC3\xA9"; }))
      << view.Title();
  EXPECT_EQ(view.Status(), kStatusPlaying);
  EXPECT_TRUE(view.boxes.empty());
  player.StopPlayer(view);
}

}  // namespace
}  // namespace kestrune
