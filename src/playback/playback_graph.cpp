#include "playback/playback_graph.h"

#include <exception>

#include "stream/chunk_pool.h"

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

class GraphThread {
 public:
  GraphThread(const GraphThreadParams& params, ChunkPool& pool,
              std::chrono::milliseconds playing_poll)
      : params_(params), pool_(pool), playing_poll_(playing_poll) {}

  int Run(const PipelineFactory& make_pipeline);

 private:
  void KeepAwake() const {
    if (params_.keep_awake) {
      params_.keep_awake();
    }
  }
  void PostPercent() const {
    params_.notify->Post(Message{UM_PLAYER_PROGRESS, 0, pool_.FillPercent(), nullptr});
  }
  void PostRunning() const { params_.notify->Post(Message{UM_PLAYER_PROGRESS, -1, 0, nullptr}); }

  // Waits while the pool is low; false when a stop was requested meanwhile.
  bool WaitForBuffer() const;
  void PlaybackLoop(PlaybackPipeline& pipeline);

  const GraphThreadParams& params_;
  ChunkPool& pool_;
  const std::chrono::milliseconds playing_poll_;
  StopEvent underrun_;  // signalled from the streaming thread by the pool's first empty take
};

bool GraphThread::WaitForBuffer() const {
  while (pool_.IsLow()) {
    if (params_.stop->Wait(kBufferingPoll)) {
      return false;
    }
    KeepAwake();
    PostPercent();
  }
  return true;
}

void GraphThread::PlaybackLoop(PlaybackPipeline& pipeline) {
  bool paused = false;
  for (;;) {
    const int woken = StopEvent::WaitAny({params_.stop, &underrun_}, playing_poll_);
    if (woken == 0) {
      return;
    }
    if (woken == 1) {
      underrun_.Reset();
    }
    KeepAwake();
    if (pool_.IsLow()) {
      if (!paused && pool_.FilledCount() <= 0) {
        pipeline.Pause();
        paused = true;
      }
      if (paused) {
        PostPercent();
      }
    } else if (paused) {
      pipeline.Run();
      paused = false;
      PostRunning();
    }
  }
}

int GraphThread::Run(const PipelineFactory& make_pipeline) {
  if (!underrun_.IsValid()) {
    return kGraphNoEvent;
  }
  if (!WaitForBuffer()) {
    return 0;
  }
  UnderrunObserverGuard observer(pool_);
  std::unique_ptr<PlaybackPipeline> pipeline = make_pipeline ? make_pipeline() : nullptr;
  if (!pipeline || params_.audio_kind != GraphThreadParams::kAudioMpegLayer3 ||
      !pipeline->AddSource(params_.pool)) {
    return kGraphBuildFailed;
  }
  if (!WaitForBuffer()) {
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
    if (!params_.notify_is_main) {
      params_.notify->SetTimer(kTestPlayTimerId, kTestPlayPeriod);
    }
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
