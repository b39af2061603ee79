#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "audio_source.h"
#include "frame_loop.h"
#include "ogg_packets.h"
#include "station_config.h"

namespace kestrune::testbed {

// Encodes each audio format once, when a station playing it is first asked for, and hands the
// same encoding to every connection that plays it. Safe from any thread; MakeSource() blocks
// while another thread encodes.
class AudioCache {
 public:
  // The audio of one connection to `station`. None (with `error` set) when its format cannot
  // be encoded.
  std::unique_ptr<AudioSource> MakeSource(const StationConfig& station, std::string* error);

 private:
  std::mutex mutex_;
  // Guarded by mutex_. MP3 and AAC formats are in frames_, Vorbis and Opus in packets_.
  std::map<AudioFormat, std::shared_ptr<const FrameLoop>> frames_;
  std::map<AudioFormat, std::shared_ptr<const OggPackets>> packets_;
};

}  // namespace kestrune::testbed
