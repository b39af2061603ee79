#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

#include "playback/playback_graph.h"

namespace kestrune {

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;

// The GStreamer pipeline of one session:
//   ICYSourceFilter ! decodebin ! audioconvert ! audioresample ! <audio sink>
// The sink is autoaudiosink unless KESTRUNE_AUDIO_SINK holds a gst-launch description (tests
// use "fakesink sync=true" or "wavenc ! filesink location=..."). Used by the graph thread only.
class GstPlaybackPipeline final : public PlaybackPipeline {
 public:
  // Null when GStreamer cannot make a pipeline.
  static std::unique_ptr<PlaybackPipeline> Create();

  explicit GstPlaybackPipeline(GstElementPtr pipeline);
  ~GstPlaybackPipeline() override;

  bool AddSource(const std::shared_ptr<ChunkPool>& pool) override;
  int Render(const StopEvent& stop) override;
  int Run() override;
  void Pause() override;
  void Stop() override;

  // The description used in place of autoaudiosink, if any.
  static std::string AudioSinkDescription();

 private:
  static void OnPadAdded(GstElement* decodebin, GstPad* pad, gpointer user_data);

  GstElementPtr pipeline_;
  GstElement* source_ = nullptr;   // owned by pipeline_
  GstElement* convert_ = nullptr;  // owned by pipeline_
};

// The playback graph thread over the GStreamer pipeline: what a Player is handed in the program.
GraphThreadProc GstGraphThread();

}  // namespace kestrune
