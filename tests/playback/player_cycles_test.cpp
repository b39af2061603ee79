// Starts and stops the player at random moments (connecting, waiting for a header, buffering,
// playing, after the session failed by itself) against the test bed's stations, so sanitizers
// can watch the session, pool, graph thread and consumer interleave. The pipeline is a stand-in
// whose consumer thread takes chunks as the source element's streaming thread would.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "playback/playback_graph.h"
#include "playback/player.h"
#include "recording_player_view.h"
#include "stream/chunk_pool.h"
#include "stream/station_address.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

class ConsumingPipeline final : public PlaybackPipeline {
 public:
  ~ConsumingPipeline() override { Stop(); }
  bool AddSource(const std::shared_ptr<ChunkPool>& pool) override {
    pool_ = pool;
    return true;
  }
  int Render(const StopEvent&) override { return 0; }
  int Run() override {
    paused_.store(false);
    if (!consumer_.joinable()) {
      consumer_ = std::thread([this] { Consume(); });
    }
    return 0;
  }
  void Pause() override { paused_.store(true); }
  void Stop() override {
    if (consumer_.joinable()) {
      pool_->CancelWaits();
      stop_.Signal();
      consumer_.join();
      pool_->AllowWaits();
    }
  }

 private:
  void Consume() {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pool_->ChunkSize()));
    while (!stop_.IsSignalled()) {
      if (paused_.load()) {
        stop_.Wait(5ms);
      } else if (pool_->WaitForChunk(20ms)) {
        pool_->TakeChunk(buffer);
      }
    }
  }

  std::shared_ptr<ChunkPool> pool_;
  std::atomic<bool> paused_{false};
  StopEvent stop_;
  std::thread consumer_;
};

TEST(PlayerCyclesTest, StartAndStopAtRandomMoments) {
  testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
  config.port = 0;
  std::string error;
  auto bed = testbed::TestBed::Start(config, &error);
  ASSERT_NE(bed, nullptr) << error;

  testing::RecordingPlayerView view;
  Player player(
      [](const GraphThreadParams& params) {
        return RunPlaybackGraph(params, [] { return std::make_unique<ConsumingPipeline>(); });
      },
      nullptr);
  const char* paths[] = {"/texas-country",          "/quirk/icy",
                         "/quirk/never-answer",     "/quirk/404",
                         "/quirk/close-after",      "/quirk/stall-after-header",
                         "/quirk/split-meta-length"};
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> pick(0, std::size(paths) - 1);
  std::uniform_int_distribution<int> wait_ms(0, 250);
  for (int cycle = 0; cycle < 200; ++cycle) {
    const auto address = SplitStationAddress(bed->Url(paths[pick(random)]));
    ASSERT_TRUE(address.has_value());
    player.SetStation(address->host, address->port, address->path);
    ASSERT_TRUE(player.StartPlayer(view)) << "cycle " << cycle;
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
}

}  // namespace
}  // namespace kestrune
