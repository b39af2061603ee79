#include "playback/playback_graph.h"

#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

class GraphThread {
 public:
  GraphThread(const GraphThreadParams& params, ChunkPool& pool) : params_(params), pool_(pool) {}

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
    const int woken = StopEvent::WaitAny({params_.stop, &underrun_}, kPlayingPoll);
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
  if (!WaitForBuffer()) {
    return 0;
  }
  std::unique_ptr<PlaybackPipeline> pipeline = make_pipeline ? make_pipeline() : nullptr;
  if (!pipeline || params_.audio_kind != GraphThreadParams::kAudioMpegLayer3 ||
      !pipeline->AddSource(params_.pool)) {
    return 0;
  }
  if (!WaitForBuffer()) {
    return 0;
  }
  pool_.SetUnderrunObserver([this] { underrun_.Signal(); });
  const int rendered = pipeline->Render(*params_.stop);
  int result = 0;
  if (rendered != 0) {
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
  // Stopping joins the source's streaming thread, the only caller of the observer.
  pipeline->Stop();
  pool_.SetUnderrunObserver({});
  return result;
}

}  // namespace

int RunPlaybackGraph(const GraphThreadParams& params, const PipelineFactory& make_pipeline) {
  if (!params.pool || params.stop == nullptr || params.notify == nullptr) {
    return 0;
  }
  GraphThread thread(params, *params.pool);
  return thread.Run(make_pipeline);
}

}  // namespace kestrune
