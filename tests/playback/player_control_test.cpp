#include <gtest/gtest.h>

#include <memory>

#include "no_spare_descriptors.h"
#include "playback/player.h"
#include "recording_player_view.h"

namespace kestrune {
namespace {

TEST(PlayerControlTest, NoStopEventRefusesToStart) {
  std::unique_ptr<Player> player;
  {
    testing::NoSpareDescriptors limit;
    ASSERT_TRUE(limit.Active());
    player = std::make_unique<Player>(nullptr, nullptr);
  }
  player->SetStation(StationAddress{"127.0.0.1", 9, "/"});
  testing::RecordingPlayerView view;
  EXPECT_FALSE(player->StartPlayer(view));
  EXPECT_FALSE(player->IsRunning());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0], (MessageBoxSpec{"Hasn't created a synchronization event!", "Error",
                                           BoxIcon::kError, BoxButtons::kOk}));
  player->StopPlayer(view);  // harmless
  EXPECT_EQ(view.Status(), kStatusStopped);
}

}  // namespace
}  // namespace kestrune
