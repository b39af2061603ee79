#include "audio_cache.h"

#include "aac_loop.h"
#include "mp3_loop.h"

namespace kestrune::testbed {
namespace {

// Ogg serial numbers differ between stations, so two of them in one log are told apart.
std::uint32_t SerialFromPath(const std::string& path) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : path) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return hash;
}

}  // namespace

std::unique_ptr<AudioSource> AudioCache::MakeSource(const StationConfig& station,
                                                    std::string* error) {
  if (station.not_audio) {
    return std::make_unique<NoiseSource>(station.audio.bitrate_kbps * 125.0);
  }
  const AudioFormat& format = station.audio;
  // Encoding under the lock keeps two connections to a new station from both encoding it.
  std::lock_guard lock(mutex_);
  if (IsOgg(format.codec)) {
    std::shared_ptr<const OggPackets>& packets = packets_[format];
    if (!packets) {
      packets = EncodeOggPackets(format, error);
      if (!packets) {
        packets_.erase(format);
        return nullptr;
      }
    }
    OggChain::Options options;
    options.titles = station.titles;
    options.title_seconds = station.title_seconds;
    options.first_serial = SerialFromPath(station.path);
    options.start_mid_stream = station.start_mid_stream;
    return std::make_unique<OggChainSource>(packets, std::move(options));
  }
  std::shared_ptr<const FrameLoop>& loop = frames_[format];
  if (!loop) {
    loop =
        format.codec == Codec::kAac ? EncodeAacLoop(format, error) : EncodeMp3Loop(format, error);
    if (!loop) {
      frames_.erase(format);
      return nullptr;
    }
  }
  return std::make_unique<FrameLoopSource>(loop);
}

}  // namespace kestrune::testbed
