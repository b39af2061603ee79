// Plays a real Icecast 2 mount through the whole player and changes its title through Icecast's
// admin interface.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "icecast_peer.h"
#include "platform/recording_message_target.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

class PeerView final : public PlayerView {
 public:
  MessageTarget& Target() override { return target; }
  bool IsMainWindow() const override { return true; }
  void SetStatusLine(const std::string& text) override { status = text; }
  void SetSongLine(const std::string& text) override {
    if (!text.empty()) {
      title = text;
    }
  }
  void SetMessageLine(const std::string&) override {}
  void ShowBox(const MessageBoxSpec& box) override { boxes.push_back(box.text); }

  RecordingMessageTarget target;
  std::string status;
  std::string title;
  std::vector<std::string> boxes;
};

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
  PeerView view;
  Player player(
      [](const GraphThreadParams& params) {
        return RunPlaybackGraph(params, &GstPlaybackPipeline::Create);
      },
      nullptr);
  const auto address = SplitStationAddress(peer.MountUrl());
  ASSERT_TRUE(address.has_value());
  player.SetStation(address->host, address->port, address->path);
  ASSERT_TRUE(player.StartPlayer(view));

  IcyMetadata metadata;
  const auto pump_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (auto message = view.target.Next(50ms)) {
        HandlePlayerMessage(player, view, metadata, *message);
      }
    }
    return done();
  };
  ASSERT_TRUE(pump_until([&] { return view.status == kStatusPlaying; })) << view.status;
  EXPECT_TRUE(pump_until([&] { return view.title == "Peer - First Song"; })) << view.title;
  ASSERT_TRUE(peer.SetTitle("Peer - Second Song \xC3\xA9t\xC3\xA9", &error)) << error;
  EXPECT_TRUE(pump_until([&] { return view.title == "Peer - Second Song \xC3\xA9t\xC3\xA9"; }))
      << view.title;
  EXPECT_EQ(view.status, kStatusPlaying);
  EXPECT_TRUE(view.boxes.empty());
  player.StopPlayer(view);
}

}  // namespace
}  // namespace kestrune
