#pragma once

#include <functional>
#include <memory>

#include "platform/stop_event.h"
#include "stream/graph_thread_params.h"

namespace kestrune {

// The four controls the graph thread needs of a media pipeline built around the program's own
// source. Used by the graph thread only. The GStreamer implementation is GstPlaybackPipeline;
// tests drive the thread with a recording fake.
class PlaybackPipeline {
 public:
  virtual ~PlaybackPipeline() = default;

  // Creates the source over `pool` (its format block copied from the pool) and adds it.
  virtual bool AddSource(const std::shared_ptr<ChunkPool>& pool) = 0;
  // Completes the pipeline from the source (decoder, converters, audio sink); 0 or a failure
  // code. May wait for the decoder to be found, but gives up when `stop` is signalled.
  virtual int Render(const StopEvent& stop) = 0;
  virtual int Run() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
};

// Makes an empty pipeline; null when none can be made.
using PipelineFactory = std::function<std::unique_ptr<PlaybackPipeline>()>;

// The interval of each wait: buffering before the start, paused for a refill, and playing
// (kSteadyPolls times the paused one).
inline constexpr std::chrono::milliseconds kBufferingPoll{50};
inline constexpr std::chrono::milliseconds kPlayingPoll{100};
inline constexpr int kSteadyPolls = 10;

// The playback graph thread: waits for the pool to hold the start mark (posting
// UM_PLAYER_PROGRESS with the percentage towards it every 50 ms), builds and renders the
// pipeline, runs it (posting the running form, wParam -1), pauses it when the pool has run dry
// and runs it again once the pool holds the resume mark (checked every `playing_poll` while
// paused; every kSteadyPolls x `playing_poll` while playing, when only the desktop's idle timer
// and a silent connection are looked after). The source's first empty take wakes it at
// once, so the pipeline is paused before the audio sink starves. Ends with 0 when params.stop
// is signalled; with one of the kGraph... failures of graph_thread_params.h when the pipeline
// cannot be built, rendered or run, or an exception ends it (the pipeline is stopped and
// released on every way out). `playing_poll` is kPlayingPoll in the program; tests stretch it to
// see the underrun wake-up alone at work.
int RunPlaybackGraph(const GraphThreadParams& params, const PipelineFactory& make_pipeline,
                     std::chrono::milliseconds playing_poll = kPlayingPoll);

}  // namespace kestrune
