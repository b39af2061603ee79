#include "playback/playback_volume.h"

#include <algorithm>

namespace kestrune {

void PlaybackVolume::Set(double level) {
  const std::lock_guard lock(mutex_);
  level_ = std::clamp(level, 0.0, kFull);
  for (const GstElementPtr& element : elements_) {
    g_object_set(element.get(), "volume", level_, nullptr);
  }
}

double PlaybackVolume::Level() const {
  const std::lock_guard lock(mutex_);
  return level_;
}

void PlaybackVolume::Attach(GstElement* element) {
  const std::lock_guard lock(mutex_);
  g_object_set(element, "volume", level_, nullptr);
  elements_.emplace_back(GST_ELEMENT(gst_object_ref(element)));
}

void PlaybackVolume::Detach(GstElement* element) {
  const std::lock_guard lock(mutex_);
  std::erase_if(elements_, [element](const GstElementPtr& held) { return held.get() == element; });
}

std::vector<double> PlaybackVolume::ElementLevels() const {
  const std::lock_guard lock(mutex_);
  std::vector<double> levels;
  for (const GstElementPtr& element : elements_) {
    double level = -1.0;
    g_object_get(element.get(), "volume", &level, nullptr);
    levels.push_back(level);
  }
  return levels;
}

}  // namespace kestrune
