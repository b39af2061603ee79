#include "playback/playback_graph.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "mp3_fixture.h"
#include "platform/recording_message_target.h"
#include "platform/worker_thread.h"
#include "stream/chunk_pool.h"
#include "stream/play_marks.h"
#include "stream/player_progress.h"
#include "stream/reconnect_policy.h"
#include "stream/session_link.h"
#include "stream/test_play_timer.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// A quarter of a second of the 128 kbit/s tone per chunk, as a 16000-byte metadata interval is
// cut: playing starts at 1.25 s held (5 chunks), resumes at 2.5 s after the first underrun (10
// chunks) and at 5 s after the second (20).
constexpr int kChunk = 4000;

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
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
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

// Counts the graph thread's checks of the pool: it keeps the desktop awake once per wake-up,
// right before it looks at the pool.
class CheckCounter {
 public:
  void Add() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  int Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  bool WaitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

class FakePipeline final : public PlaybackPipeline {
 public:
  // `throw_in` names the control that throws std::bad_alloc instead of doing its work.
  FakePipeline(CallLog& log, int render_result, std::string throw_in)
      : log_(log), render_result_(render_result), throw_in_(std::move(throw_in)) {}
  ~FakePipeline() override { log_.Add("released"); }
  bool AddSource(const std::shared_ptr<ChunkPool>&) override {
    Call("add");
    return true;
  }
  int Render(const StopEvent&) override {
    Call("render");
    return render_result_;
  }
  int Run() override {
    Call("run");
    return 0;
  }
  void Pause() override { Call("pause"); }
  void Stop() override { Call("stop"); }

 private:
  void Call(const std::string& control) {
    if (control == throw_in_) {
      throw std::bad_alloc();
    }
    log_.Add(control);
  }

  CallLog& log_;
  int render_result_;
  std::string throw_in_;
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
    // The first chunks go to finding the format; from here on every chunk written is kept.
    while (!pool_->WriteChunk(chunks_.at(next_chunk_++))) {
    }
    Drain(0);
  }
  void TearDown() override {
    stop_.Signal();
    thread_.Join();
  }

  void Fill(int count) {
    for (int i = 0; i < count; ++i) {
      // Round again after the last chunk: nothing here decodes the audio.
      pool_->WriteChunk(chunks_.at(next_chunk_++ % chunks_.size()));
    }
  }
  void Drain(int leave) {
    std::vector<std::uint8_t> buffer(kChunk);
    while (pool_->FilledCount() > leave) {
      ASSERT_GT(pool_->TakeChunk(buffer), 0);
    }
  }
  struct StartOptions {
    bool main_window = true;
    int render_result = 0;
    std::string throw_in;  // a control of the pipeline, or "factory"
    std::chrono::milliseconds playing_poll = kPlayingPoll;
  };
  void Start(bool main_window = true, int render_result = 0) {
    StartOptions options;
    options.main_window = main_window;
    options.render_result = render_result;
    Start(options);
  }
  void Start(const StartOptions& options) {
    params_.stop = &stop_;
    params_.pool = pool_;
    params_.notify = &target_;
    params_.notify_is_main = options.main_window;
    params_.keep_awake = [this] { checks_.Add(); };
    factory_calls_ = 0;
    thread_.Start([this, options] {
      return RunPlaybackGraph(
          params_,
          [this, options]() -> std::unique_ptr<PlaybackPipeline> {
            ++factory_calls_;
            if (options.throw_in == "factory") {
              throw std::bad_alloc();
            }
            return std::make_unique<FakePipeline>(log_, options.render_result, options.throw_in);
          },
          options.playing_poll);
    });
  }
  // The wparams of the messages queued now (all of them progress reports); at most 1000, so a
  // thread that keeps posting cannot hold the test.
  std::vector<std::int64_t> QueuedProgress() {
    std::vector<std::int64_t> wparams;
    while (wparams.size() < 1000) {
      auto message = target_.Next(0ms);
      if (!message) {
        break;
      }
      EXPECT_EQ(message->id, UM_PLAYER_PROGRESS);
      wparams.push_back(message->wparam);
    }
    return wparams;
  }
  // Waits for a progress report with these parameters, skipping others; false after 10 s.
  bool WaitForProgress(std::int64_t wparam, std::int64_t lparam) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto message = target_.WaitFor(UM_PLAYER_PROGRESS, 100ms);
      if (message && message->wparam == wparam && message->lparam == lparam) {
        return true;
      }
    }
    return false;
  }
  // Lets at least one whole check of the pool run after this call: the check begun by the next
  // wake-up has ended once the one after it begins.
  bool WaitForWholeCheck() { return checks_.WaitFor(checks_.Count() + 2); }
  // Takes every chunk, then makes the empty take that counts as the underrun.
  void RunDry() {
    Drain(0);
    std::vector<std::uint8_t> buffer(kChunk);
    EXPECT_EQ(pool_->TakeChunk(buffer), 0);
  }
  int Count(const std::string& call) const {
    const std::vector<std::string> calls = log_.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  std::vector<std::vector<std::uint8_t>> chunks_;
  std::size_t next_chunk_ = 0;
  std::shared_ptr<ChunkPool> pool_;
  StopEvent stop_;
  RecordingMessageTarget target_;
  CallLog log_;
  CheckCounter checks_;
  GraphThreadParams params_;
  SessionLink link_;
  std::atomic<int> factory_calls_{0};
  WorkerThread thread_;
};

TEST_F(PlaybackGraphTest, StopWhileBufferingBuildsNothing) {
  Fill(3);  // and the chunk being completed
  Start();
  auto progress = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->wparam, 0);
  EXPECT_EQ(progress->lparam, MarkPercent(pool_->Fill(), 1.25)) << "1 s of the 1.25 s mark";
  EXPECT_GT(progress->lparam, 60);
  stop_.Signal();
  EXPECT_EQ(thread_.Join(), 0);
  EXPECT_EQ(factory_calls_.load(), 0);
  for (std::int64_t wparam : QueuedProgress()) {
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
  Fill(5);  // 2 s: above the start mark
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
  ASSERT_TRUE(WaitForWholeCheck());
  ASSERT_TRUE(WaitForWholeCheck());
  EXPECT_TRUE(QueuedProgress().empty());
  EXPECT_EQ(Count("pause"), 0);

  // Dry: the first empty take wakes the thread, which pauses and reports the percentage.
  RunDry();
  ASSERT_TRUE(log_.WaitFor("pause"));
  auto buffering = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  ASSERT_TRUE(buffering.has_value());
  EXPECT_EQ(buffering->wparam, 0);
  ASSERT_TRUE(target_.WaitFor(UM_PLAYER_PROGRESS, 5s).has_value()) << "reported while paused";

  Fill(14);
  ASSERT_TRUE(log_.WaitFor("run", 2));
  auto resumed = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  while (resumed && resumed->wparam == 0) {
    resumed = target_.WaitFor(UM_PLAYER_PROGRESS, 5s);
  }
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(resumed->wparam, -1);

  stop_.Signal();
  EXPECT_EQ(thread_.Join(), 0);
  const std::vector<std::string> calls = log_.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "stop");
  EXPECT_EQ(calls.back(), "released");
}

// The resume mark doubles with every underrun: 2.5 s after the first, 5 s after the second. (This
// test fixed the old rule, a quarter of the pool's chunks, and changed with the rule.)
TEST_F(PlaybackGraphTest, ResumesOnlyAtTheResumeMark) {
  Fill(8);
  Start();
  ASSERT_TRUE(log_.WaitFor("run"));
  for (const auto& [underrun, below, to_mark] : {std::tuple{1, 8, 2}, std::tuple{2, 18, 2}}) {
    SCOPED_TRACE(underrun);
    RunDry();
    ASSERT_TRUE(log_.WaitFor("pause", underrun));
    // The tail of the chunk being completed and `below` more: a quarter second short of the mark.
    Fill(below);
    const double mark = 2.5 * underrun;
    EXPECT_TRUE(WaitForProgress(0, MarkPercent(pool_->Fill(), mark))) << "still paused";
    EXPECT_LT(pool_->Fill().held, mark);
    EXPECT_EQ(Count("run"), underrun);
    Fill(to_mark);
    EXPECT_TRUE(WaitForProgress(-1, 0));
    EXPECT_EQ(Count("run"), underrun + 1);
  }
}

TEST_F(PlaybackGraphTest, HoldsTheTestMinuteAndItsReportsWhileReconnecting) {
  params_.link = &link_;
  Fill(8);
  Start(/*main_window=*/false);
  ASSERT_TRUE(WaitForProgress(-1, 0));
  EXPECT_TRUE(link_.playing.load());
  std::this_thread::sleep_for(200ms);  // some of the minute is used
  const auto reconnect = [this](int attempt) {
    link_.reconnect_try.store(attempt);
    link_.changed.Signal();
  };
  reconnect(1);
  ASSERT_TRUE(WaitForWholeCheck());
  EXPECT_EQ(target_.Timers().count(kTestPlayTimerId), 0u) << "the minute stands still";
  reconnect(2);
  ASSERT_TRUE(WaitForWholeCheck());
  // The session tells each try itself: the graph adds nothing of its own.
  EXPECT_TRUE(QueuedProgress().empty());

  // The pool runs dry meanwhile: paused, and no buffering report takes the place of
  // "Reconnecting...".
  RunDry();
  ASSERT_TRUE(log_.WaitFor("pause"));
  ASSERT_TRUE(WaitForWholeCheck());
  ASSERT_TRUE(WaitForWholeCheck());
  EXPECT_TRUE(QueuedProgress().empty());

  // Back: buffering towards the resume mark, the minute running on from where it stood.
  reconnect(0);
  EXPECT_TRUE(WaitForProgress(0, MarkPercent(pool_->Fill(), 2.5)));
  ASSERT_EQ(target_.Timers().count(kTestPlayTimerId), 1u);
  EXPECT_LT(target_.Timers().at(kTestPlayTimerId), kTestPlayPeriod);
  EXPECT_GT(target_.Timers().at(kTestPlayTimerId), kTestPlayPeriod - 10s);
  Fill(14);
  EXPECT_TRUE(WaitForProgress(-1, 0));
}

TEST_F(PlaybackGraphTest, TellsTheStreamThreadOfASilentConnection) {
  params_.link = &link_;
  link_.last_arrival_ms.store(SessionLink::NowMs());
  Fill(8);
  Start();
  ASSERT_TRUE(log_.WaitFor("run"));
  ASSERT_TRUE(WaitForWholeCheck());
  EXPECT_FALSE(link_.wake.IsSignalled()) << "data arrived just now";

  const std::int64_t last = SessionLink::NowMs() - kStallLimit.count() - 1000;
  link_.last_arrival_ms.store(last);
  EXPECT_TRUE(link_.wake.Wait(5s));
  EXPECT_EQ(link_.stall_mark_ms.load(), last);
}

// The pool runs dry while the chunk taken last still plays (a quarter second here): the next
// chunk arriving before that audio runs out keeps the pipeline playing.
TEST_F(PlaybackGraphTest, AChunkThatComesWhileTheLastPlaysAvoidsThePause) {
  Fill(8);
  Start();
  ASSERT_TRUE(log_.WaitFor("run"));
  RunDry();
  std::this_thread::sleep_for(50ms);  // the thread has seen the pool empty
  Fill(1);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(Count("pause"), 0);
  // Dry again with nothing coming: paused, a little before the last chunk's audio ends.
  const auto dry = std::chrono::steady_clock::now();
  RunDry();
  ASSERT_TRUE(log_.WaitFor("pause"));
  EXPECT_GE(std::chrono::steady_clock::now() - dry, 100ms);
}

TEST_F(PlaybackGraphTest, TheUnderrunAloneWakesThePause) {
  // A poll that never comes round: only the pool's underrun observer can wake the thread.
  StartOptions options;
  options.playing_poll = std::chrono::hours(1);
  Fill(8);
  Start(options);
  ASSERT_TRUE(log_.WaitFor("run"));
  RunDry();
  EXPECT_TRUE(log_.WaitFor("pause")) << "the empty take woke the thread";
  EXPECT_TRUE(WaitForProgress(0, MarkPercent(pool_->Fill(), 2.5)));
}

TEST_F(PlaybackGraphTest, AnExceptionEndsTheThreadAndReleasesThePipeline) {
  for (const std::string throw_in : {"factory", "add", "render", "run", "pause"}) {
    SCOPED_TRACE(throw_in);
    StartOptions options;
    options.throw_in = throw_in;
    Fill(8);
    Start(options);
    if (throw_in == "pause") {
      ASSERT_TRUE(log_.WaitFor("run"));
      RunDry();
    }
    EXPECT_EQ(thread_.Join(), kGraphException);
    if (throw_in != "factory") {
      EXPECT_EQ(log_.Calls().back(), "released");
    }
    Drain(0);
    log_.Clear();
    while (target_.Next(0ms)) {
    }
  }
}

TEST_F(PlaybackGraphTest, NoPipelineIsAFailure) {
  Fill(8);
  params_.stop = &stop_;
  params_.pool = pool_;
  params_.notify = &target_;
  thread_.Start([this] { return RunPlaybackGraph(params_, [] { return nullptr; }); });
  EXPECT_EQ(thread_.Join(), kGraphBuildFailed);
  EXPECT_EQ(target_.QueuedCount(), 0u);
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
