#include "playback/playback_graph.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mp3_fixture.h"
#include "platform/recording_message_target.h"
#include "platform/worker_thread.h"
#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

constexpr int kChunk = 16000;  // 24 slots, low-water mark 6

// Records the controls the graph thread uses, for the test thread to wait on.
class CallLog {
 public:
  void Add(const std::string& call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    changed_.notify_all();
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool WaitFor(const std::string& call, int occurrences = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(
        lock, 10s, [&] { return std::count(calls_.begin(), calls_.end(), call) >= occurrences; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

class FakePipeline final : public PlaybackPipeline {
 public:
  FakePipeline(CallLog& log, int render_result) : log_(log), render_result_(render_result) {}
  bool AddSource(const std::shared_ptr<ChunkPool>&) override {
    log_.Add("add");
    return true;
  }
  int Render(const StopEvent&) override {
    log_.Add("render");
    return render_result_;
  }
  int Run() override {
    log_.Add("run");
    return 0;
  }
  void Pause() override { log_.Add("pause"); }
  void Stop() override { log_.Add("stop"); }

 private:
  CallLog& log_;
  int render_result_;
};

class PlaybackGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ToneSettings tone;
    tone.milliseconds = 30000;
    const std::vector<std::uint8_t> mp3 = testing::EncodeTone(tone);
    for (std::size_t at = 0; at + kChunk <= mp3.size(); at += kChunk) {
      chunks_.emplace_back(mp3.begin() + static_cast<std::ptrdiff_t>(at),
                           mp3.begin() + static_cast<std::ptrdiff_t>(at + kChunk));
    }
    pool_ = ChunkPool::Create(kChunk, nullptr);
  }
  void TearDown() override {
    stop_.Signal();
    thread_.Join();
  }

  void Fill(int count) {
    for (int i = 0; i < count; ++i) {
      pool_->WriteChunk(chunks_.at(next_chunk_++));
    }
  }
  void Drain(int leave) {
    std::vector<std::uint8_t> buffer(kChunk);
    while (pool_->FilledCount() > leave) {
      ASSERT_EQ(pool_->TakeChunk(buffer), kChunk);
    }
  }
  void Start(bool main_window = true, int render_result = 0) {
    params_.stop = &stop_;
    params_.pool = pool_;
    params_.notify = &target_;
    params_.notify_is_main = main_window;
    factory_calls_ = 0;
    thread_.Start([this, render_result] {
      return RunPlaybackGraph(params_, [this, render_result] {
        ++factory_calls_;
        return std::make_unique<FakePipeline>(log_, render_result);
      });
    });
  }
  // The ids and wparams of messages until none came for `quiet`.
  std::vector<std::int64_t> ProgressUntilQuiet(std::chrono::milliseconds quiet) {
    std::vector<std::int64_t> wparams;
    while (auto message = target_.Next(quiet)) {
      EXPECT_EQ(message->id, UM_PLAYER_PROGRESS);
      wparams.push_back(message->wparam);
    }
    return wparams;
  }

  std::vector<std::vector<std::uint8_t>> chunks_;
  std::size_t next_chunk_ = 0;
  std::shared_ptr<ChunkPool> pool_;
  StopEvent stop_;
  RecordingMessageTarget target_;
  CallLog log_;
  GraphThreadParams params_;
  std::atomic<int> factory_calls_{0};
  WorkerThread thread_;
};

TEST_F(PlaybackGraphTest, StopWhileBufferingBuildsNothing) {
  Fill(2);
  Start();
  auto progress = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->wparam, 0);
  EXPECT_EQ(progress->lparam, pool_->FillPercent());
  stop_.Signal();
  EXPECT_EQ(thread_.Join(), 0);
  EXPECT_EQ(factory_calls_.load(), 0);
  for (std::int64_t wparam : ProgressUntilQuiet(0ms)) {
    EXPECT_EQ(wparam, 0) << "no running message after a stop while buffering";
  }
}

TEST_F(PlaybackGraphTest, FullPoolStartsWithTheRunningMessage) {
  Fill(10);
  Start();
  ASSERT_TRUE(log_.WaitFor("run"));
  auto first = target_.Next(5s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id, UM_PLAYER_PROGRESS);
  EXPECT_EQ(first->wparam, -1);
  EXPECT_EQ(first->lparam, 0);
  EXPECT_EQ(log_.Calls(), (std::vector<std::string>{"add", "render", "run"}));
  EXPECT_TRUE(target_.Timers().empty()) << "the main window gets no test-play timer";
}

TEST_F(PlaybackGraphTest, BuffersThenPlaysAndPausesOnlyWhenDry) {
  Fill(3);
  Start(/*main_window=*/false);
  ASSERT_TRUE(target_.WaitFor(UM_PLAYER_PROGRESS, 5s).has_value());
  Fill(5);  // 8 chunks: above the mark of 6
  auto running = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  while (running && running->wparam == 0) {
    running = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  }
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->wparam, -1);
  ASSERT_EQ(target_.Timers().count(kTestPlayTimerId), 1u) << "set before the running message";
  EXPECT_EQ(target_.Timers().at(kTestPlayTimerId), kTestPlayPeriod);

  // Low but not empty: the pipeline keeps playing and nothing is posted.
  Drain(2);
  EXPECT_TRUE(ProgressUntilQuiet(350ms).empty());
  const std::vector<std::string> calls = log_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pause"), 0);

  // Dry: the first empty take wakes the thread, which pauses and reports the percentage.
  Drain(0);
  std::vector<std::uint8_t> buffer(kChunk);
  EXPECT_EQ(pool_->TakeChunk(buffer), 0);
  ASSERT_TRUE(log_.WaitFor("pause"));
  auto buffering = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  ASSERT_TRUE(buffering.has_value());
  EXPECT_EQ(buffering->wparam, 0);
  ASSERT_TRUE(target_.WaitFor(UM_PLAYER_PROGRESS, 5s).has_value()) << "reported while paused";

  Fill(7);
  ASSERT_TRUE(log_.WaitFor("run", 2));
  auto resumed = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  while (resumed && resumed->wparam == 0) {
    resumed = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  }
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(resumed->wparam, -1);

  stop_.Signal();
  EXPECT_EQ(thread_.Join(), 0);
  EXPECT_EQ(log_.Calls().back(), "stop");
}

TEST_F(PlaybackGraphTest, FailedRenderPostsNothingMore) {
  Fill(10);
  Start(/*main_window=*/false, kGraphRenderFailed);
  EXPECT_EQ(thread_.Join(), kGraphRenderFailed);
  EXPECT_EQ(target_.QueuedCount(), 0u);
  EXPECT_TRUE(target_.Timers().empty());
  const std::vector<std::string> calls = log_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "run"), 0);
}

}  // namespace
}  // namespace kestrune
