#pragma once

#include <gst/gst.h>

#include <mutex>
#include <vector>

#include "playback/gst_playback_pipeline.h"

namespace kestrune {

// The loudness of the run, one level for every pipeline: the UI thread sets it, the volume
// element of each pipeline that plays follows at once, and a pipeline built later starts at it.
// Every member is safe from any thread; the graph threads attach and detach their elements.
class PlaybackVolume {
 public:
  // 1 is the stream as it comes; a level above it would clip, below 0 means silence.
  static constexpr double kFull = 1.0;

  // Keeps `level`, within 0 to kFull, and applies it to every attached element.
  void Set(double level);
  double Level() const;

  // A pipeline's volume element joins (set to the level now) or leaves; the element is held
  // until it leaves.
  void Attach(GstElement* element);
  void Detach(GstElement* element);

  // The level each attached element holds, as read back from the element.
  std::vector<double> ElementLevels() const;

 private:
  mutable std::mutex mutex_;
  double level_ = kFull;                 // guarded by mutex_
  std::vector<GstElementPtr> elements_;  // guarded by mutex_
};

}  // namespace kestrune
