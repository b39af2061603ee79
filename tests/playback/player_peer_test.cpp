// Plays real streaming servers that nobody here wrote through the whole player, and follows
// their titles: an Icecast 2 mount (title changed through Icecast's admin interface), MPD's httpd
// output (titles from the songs' tags, changing with the song) and Liquidsoap's harbor (titles
// from the source's metadata). Each test skips with a message where its server is missing.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "icecast_peer.h"
#include "liquidsoap_peer.h"
#include "mpd_peer.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "recording_player_view.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

class PlayerPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(RegisterIcySourceElement());
    ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
  }

  // The player stops before the server goes, unless an assertion ended the test early.
  void TearDown() override { Stop(); }

  void Stop() {
    if (started_) {
      player_.StopPlayer(view_);
      started_ = false;
    }
  }

  // Starts the player on `url` and waits until it plays.
  void Play(const std::string& url) {
    const auto address = SplitStationAddress(url);
    ASSERT_TRUE(address.has_value()) << url;
    player_.SetStation(*address);
    ASSERT_TRUE(player_.StartPlayer(view_));
    started_ = true;
    ASSERT_TRUE(PumpUntil([&] { return view_.Status() == kStatusPlaying; })) << view_.Status();
  }

  // Handles the player's messages until the song line shows `title`.
  bool ShowsTitle(const std::string& title) {
    return PumpUntil([&] { return view_.Title() == title; });
  }

  template <typename Done>
  bool PumpUntil(Done done) {
    return view_.PumpUntil(player_, done, 40s);
  }

  testing::RecordingPlayerView view_;
  Player player_{GstGraphThread(), nullptr};
  bool started_ = false;
};

TEST_F(PlayerPeerTest, PlaysAnIcecastMountAndFollowsItsTitle) {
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

  Play(peer.MountUrl());
  EXPECT_TRUE(ShowsTitle("Peer - First Song")) << view_.Title();
  ASSERT_TRUE(peer.SetTitle("Peer - Second Song \xC3\xA9t\xC3\xA9", &error)) << error;
  EXPECT_TRUE(ShowsTitle("Peer - Second Song \xC3\xA9t\xC3\xA9")) << view_.Title();
  EXPECT_EQ(view_.Status(), kStatusPlaying);
  EXPECT_TRUE(view_.boxes.empty());
  Stop();
}

TEST_F(PlayerPeerTest, PlaysMpdsHttpdOutputAndFollowsTheSongs) {
  if (!testbed::MpdPeer::Available()) {
    GTEST_SKIP() << "mpd is not installed (Debian package mpd)";
  }
  testbed::MpdPeer peer;
  std::string error;
  testbed::AudioFormat audio;
  audio.tone_hz = 500;
  ASSERT_EQ(peer.Start(audio, {"MPD Song One", "MPD Song Two \xC3\xA9t\xC3\xA9"}, &error),
            testbed::MpdPeer::StartResult::kStarted)
      << error;

  Play(peer.StreamUrl());
  EXPECT_TRUE(ShowsTitle("MPD Song One")) << view_.Title();
  ASSERT_TRUE(peer.NextSong(&error)) << error;
  EXPECT_TRUE(ShowsTitle("MPD Song Two \xC3\xA9t\xC3\xA9")) << view_.Title();
  EXPECT_EQ(view_.Status(), kStatusPlaying);
  EXPECT_TRUE(view_.boxes.empty());
  Stop();
}

TEST_F(PlayerPeerTest, PlaysALiquidsoapHarborAndFollowsItsTitle) {
  if (!testbed::LiquidsoapPeer::Available()) {
    GTEST_SKIP() << "liquidsoap is not installed (Debian package liquidsoap)";
  }
  testbed::LiquidsoapPeer peer;
  std::string error;
  testbed::AudioFormat audio;
  audio.tone_hz = 600;
  ASSERT_EQ(peer.Start(audio, "Harbor First", &error),
            testbed::LiquidsoapPeer::StartResult::kStarted)
      << error;

  // The harbor sends titles only to a listener that asked for them with the header spelled
  // exactly "Icy-MetaData".
  Play(peer.MountUrl());
  EXPECT_TRUE(ShowsTitle("Harbor First")) << view_.Title();
  ASSERT_TRUE(peer.SetTitle("Harbor Second \xC3\xA9t\xC3\xA9", &error)) << error;
  EXPECT_TRUE(ShowsTitle("Harbor Second \xC3\xA9t\xC3\xA9")) << view_.Title();
  EXPECT_EQ(view_.Status(), kStatusPlaying);
  EXPECT_TRUE(view_.boxes.empty());
  Stop();
}

}  // namespace
}  // namespace kestrune
