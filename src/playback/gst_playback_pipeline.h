#pragma once

#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <string>

#include "playback/playback_graph.h"
#include "stream/stream_format.h"

namespace kestrune {

class PlaybackVolume;

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;

// The GStreamer pipeline of one session:
//   ICYSourceFilter ! decodebin ! audioconvert ! audioresample ! volume ! <audio sink>
// The sink is autoaudiosink unless KESTRUNE_AUDIO_SINK holds a gst-launch description (tests
// use "fakesink sync=true" or "wavenc ! filesink location=..."). The volume element follows
// `volume` while the pipeline lives, when one is given. Used by the graph thread only.
class GstPlaybackPipeline final : public PlaybackPipeline {
 public:
  // How long Render waits for the decoder to be found and the sink to take its first audio.
  static constexpr std::chrono::milliseconds kRenderLimit{10000};

  // Null when GStreamer cannot make a pipeline.
  static std::unique_ptr<PlaybackPipeline> Create(
      std::chrono::milliseconds render_limit = kRenderLimit,
      std::shared_ptr<PlaybackVolume> volume = nullptr);

  GstPlaybackPipeline(GstElementPtr pipeline, std::chrono::milliseconds render_limit,
                      std::shared_ptr<PlaybackVolume> volume);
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
  const std::chrono::milliseconds render_limit_;
  AudioCodec codec_ = AudioCodec::kNone;  // of the pool the source reads
  GstElement* source_ = nullptr;          // owned by pipeline_
  GstElement* convert_ = nullptr;         // owned by pipeline_
  const std::shared_ptr<PlaybackVolume> volume_;
  GstElement* volume_element_ = nullptr;  // owned by pipeline_; attached to volume_
};

// The playback graph thread over the GStreamer pipeline: what a Player is handed in the program.
// Tests shorten the render limit to see a preroll that never completes fail in good time.
// Every pipeline it builds plays at `volume`'s level, when one is given.
// Whether GStreamer has what plays `codec`: its parser (or Ogg demuxer) and a decoder. Needs
// gst_init.
bool DecoderInstalled(AudioCodec codec);

GraphThreadProc GstGraphThread(
    std::chrono::milliseconds render_limit = GstPlaybackPipeline::kRenderLimit,
    std::shared_ptr<PlaybackVolume> volume = nullptr);

}  // namespace kestrune
