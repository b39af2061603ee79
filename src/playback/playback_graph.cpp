#include "playback/playback_graph.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "stream/chunk_pool.h"
#include "stream/play_marks.h"
#include "stream/player_progress.h"
#include "stream/reconnect_policy.h"
#include "stream/session_link.h"
#include "stream/test_play_timer.h"

namespace kestrune {
namespace {

// Keeps the pool's underrun observer set for as long as it lives. Declared before the pipeline,
// so on every way out the pipeline is stopped (joining the streaming thread, the only caller of
// the observer) before the observer goes.
class UnderrunObserverGuard {
 public:
  explicit UnderrunObserverGuard(ChunkPool& pool) : pool_(pool) {}
  ~UnderrunObserverGuard() {
    if (set_) {
      pool_.SetUnderrunObserver({});
    }
  }
  UnderrunObserverGuard(const UnderrunObserverGuard&) = delete;
  UnderrunObserverGuard& operator=(const UnderrunObserverGuard&) = delete;

  void Set(std::function<void()> observer) {
    pool_.SetUnderrunObserver(std::move(observer));
    set_ = true;
  }

 private:
  ChunkPool& pool_;
  bool set_ = false;
};

// How long before the audio in flight runs out an empty pool pauses the pipeline.
constexpr double kPauseLead = 0.1;

class GraphThread {
 public:
  GraphThread(const GraphThreadParams& params, ChunkPool& pool,
              std::chrono::milliseconds playing_poll)
      : params_(params), pool_(pool), playing_poll_(playing_poll) {}

  int Run(const PipelineFactory& make_pipeline);

 private:
  using Clock = std::chrono::steady_clock;

  void KeepAwake() const {
    if (params_.keep_awake) {
      params_.keep_awake();
    }
  }
  void PostProgress(std::int64_t wparam, std::int64_t lparam) const {
    params_.notify->Post(Message{UM_PLAYER_PROGRESS, wparam, lparam, nullptr});
  }
  void PostRunning() const {
    if (params_.link != nullptr) {
      params_.link->playing.store(true, std::memory_order_release);
    }
    PostProgress(kProgressPlaying, 0);
  }
  int ReconnectTry() const {
    return params_.link != nullptr ? params_.link->reconnect_try.load(std::memory_order_acquire)
                                   : 0;
  }

  // Waits until the pool holds the start mark; false when a stop was requested meanwhile.
  bool WaitForStartMark() const;
  void PlaybackLoop(PlaybackPipeline& pipeline);
  // Reports a reconnection that began, went on to its next try or ended, and holds the test
  // play's minute while it lasts.
  void FollowReconnection(bool paused);
  // Tells the stream thread when its connection has delivered nothing for too long.
  void WatchArrival() const;
  void StartTestTimer();

  const GraphThreadParams& params_;
  ChunkPool& pool_;
  const std::chrono::milliseconds playing_poll_;
  StopEvent underrun_;  // signalled from the streaming thread by the pool's first empty take
  int underruns_ = 0;
  int reported_try_ = 0;
  std::chrono::milliseconds test_time_left_ = kTestPlayPeriod;
  Clock::time_point test_timer_set_{};
};

bool GraphThread::WaitForStartMark() const {
  for (;;) {
    const PoolFill fill = pool_.Fill();
    const double mark = StartMark(fill);
    if (ReachedMark(fill, mark)) {
      return true;
    }
    if (params_.stop->Wait(kBufferingPoll)) {
      return false;
    }
    KeepAwake();
    const PoolFill now = pool_.Fill();
    PostProgress(0, MarkPercent(now, StartMark(now)));
  }
}

void GraphThread::StartTestTimer() {
  if (!params_.notify_is_main) {
    params_.notify->SetTimer(kTestPlayTimerId, test_time_left_);
    test_timer_set_ = Clock::now();
  }
}

void GraphThread::FollowReconnection(bool paused) {
  if (params_.link != nullptr) {
    params_.link->changed.Reset();
  }
  const int now_try = ReconnectTry();
  if (now_try == reported_try_) {
    return;
  }
  if (!params_.notify_is_main && reported_try_ == 0) {
    // The test play's minute is of listening: it stands still while the station is away.
    params_.notify->KillTimer(kTestPlayTimerId);
    const auto used =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - test_timer_set_);
    test_time_left_ = std::max(std::chrono::milliseconds{1}, test_time_left_ - used);
  }
  reported_try_ = now_try;
  if (now_try > 0) {
    return;  // the session tells each try itself
  }
  StartTestTimer();
  if (paused) {
    const PoolFill fill = pool_.Fill();
    PostProgress(0, MarkPercent(fill, ResumeMark(fill, underruns_)));
  } else {
    PostRunning();
  }
}

void GraphThread::WatchArrival() const {
  if (params_.link == nullptr) {
    return;
  }
  SessionLink& link = *params_.link;
  const std::int64_t last = link.last_arrival_ms.load(std::memory_order_acquire);
  if (last != 0 && SessionLink::NowMs() - last > kStallLimit.count() &&
      link.stall_mark_ms.load(std::memory_order_acquire) != last) {
    link.stall_mark_ms.store(last, std::memory_order_release);
    link.wake.Signal();
  }
}

void GraphThread::PlaybackLoop(PlaybackPipeline& pipeline) {
  bool paused = false;
  // Above 0 while the pool is empty but the chunk taken last is still playing: the pause waits
  // until just before that audio runs out, as the next chunk may well come first.
  std::chrono::milliseconds pause_in{0};
  const StopEvent* changed = params_.link != nullptr ? &params_.link->changed : nullptr;
  for (;;) {
    // Playing, the underrun and the link wake the thread; the check once a second only keeps
    // the desktop awake and watches for a silent connection. Paused, it watches the pool refill.
    std::chrono::milliseconds poll = paused ? playing_poll_ : playing_poll_ * kSteadyPolls;
    if (pause_in.count() > 0) {
      poll = std::min(poll, pause_in);
    }
    const int woken = changed != nullptr
                          ? StopEvent::WaitAny({params_.stop, &underrun_, changed}, poll)
                          : StopEvent::WaitAny({params_.stop, &underrun_}, poll);
    if (woken == 0) {
      return;
    }
    if (woken == 1) {
      underrun_.Reset();
    }
    KeepAwake();
    WatchArrival();
    pause_in = std::chrono::milliseconds{0};
    if (!paused && pool_.FilledCount() <= 0) {
      const double left = pool_.Fill().in_flight - kPauseLead;
      if (left > 0.0) {
        pause_in = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(left * 1000)));
      } else {
        // Paused before the sink runs dry: a sink that starved first would find its clock
        // gone on and drop what comes late.
        pipeline.Pause();
        paused = true;
        ++underruns_;
      }
    }
    FollowReconnection(paused);
    if (!paused) {
      continue;
    }
    const PoolFill fill = pool_.Fill();
    const double mark = ResumeMark(fill, underruns_);
    if (ReachedMark(fill, mark)) {
      pipeline.Run();
      paused = false;
      if (reported_try_ == 0) {
        PostRunning();
      }
    } else if (reported_try_ == 0) {
      PostProgress(0, MarkPercent(fill, mark));
    }
  }
}

int GraphThread::Run(const PipelineFactory& make_pipeline) {
  if (!underrun_.IsValid()) {
    return kGraphNoEvent;
  }
  if (!WaitForStartMark()) {
    return 0;
  }
  UnderrunObserverGuard observer(pool_);
  std::unique_ptr<PlaybackPipeline> pipeline = make_pipeline ? make_pipeline() : nullptr;
  if (!pipeline || pool_.Format().codec == AudioCodec::kNone ||
      !pipeline->AddSource(params_.pool)) {
    return kGraphBuildFailed;
  }
  if (!WaitForStartMark()) {
    return 0;
  }
  observer.Set([this] { underrun_.Signal(); });
  const int rendered = pipeline->Render(*params_.stop);
  int result = 0;
  if (params_.stop->IsSignalled()) {
    // A stop during the preroll is no failure, whatever Render made of it.
  } else if (rendered != 0) {
    result = rendered;
  } else {
    const int ran = pipeline->Run();
    StartTestTimer();
    if (ran != 0) {
      result = ran;
    } else {
      PostRunning();
      PlaybackLoop(*pipeline);
    }
  }
  pipeline->Stop();
  return result;
}

}  // namespace

int RunPlaybackGraph(const GraphThreadParams& params, const PipelineFactory& make_pipeline,
                     std::chrono::milliseconds playing_poll) {
  if (!params.pool || params.stop == nullptr || params.notify == nullptr) {
    return 0;
  }
  // Nothing may leave this thread as an exception: whatever the graph holds is released by the
  // unwinding, and the session hears of the end through the result.
  try {
    GraphThread thread(params, *params.pool, playing_poll);
    return thread.Run(make_pipeline);
  } catch (...) {
    return kGraphException;
  }
}

}  // namespace kestrune
