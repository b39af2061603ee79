#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

// How a station's tone is encoded. MP3 and AAC go out as frames back to back (AAC in ADTS
// frames, as SHOUTcast and Icecast stations send it); Vorbis and Opus go out in Ogg pages, one
// logical stream per title, as Icecast 2 relays an Ogg source.
enum class Codec { kMp3, kAac, kVorbis, kOpus };

// "mp3", "aac", "vorbis", "opus".
std::string_view CodecName(Codec codec);
std::optional<Codec> ParseCodec(std::string_view name);
inline bool IsOgg(Codec codec) {
  return codec == Codec::kVorbis || codec == Codec::kOpus;
}

// What a station plays: one sine tone at a constant bit rate. MP3 at 44.1 and 48 kHz is MPEG-1
// layer 3, at 22.05, 24 and 16 kHz MPEG-2 layer 3; AAC is AAC-LC; Opus runs at 48 kHz only.
struct AudioFormat {
  double tone_hz = 440.0;
  int sample_rate = 44100;
  int channels = 2;
  int bitrate_kbps = 128;
  Codec codec = Codec::kMp3;

  auto operator<=>(const AudioFormat&) const = default;
};

// One value per sample frame of the format's tone, `total` of them, periodic over `period`
// frames: the frequency is rounded to a whole number of cycles in `period`, so a loop of that
// length starts over without a jump.
std::vector<std::int16_t> PeriodicTone(const AudioFormat& format, long period, long total);

// The same tone as raw audio for an encoder's input: signed 16-bit little-endian samples, every
// channel alike, interleaved, and the GStreamer caps that say so.
struct RawTone {
  std::string caps;
  std::string bytes;
};
RawTone RawPeriodicTone(const AudioFormat& format, long period, long total);

}  // namespace kestrune::testbed
