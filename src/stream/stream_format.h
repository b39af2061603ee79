#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// The audio formats a station may send that the player knows how to cut and hand to a decoder.
enum class AudioCodec : std::uint8_t {
  kNone,    // not known (yet)
  kMp3,     // MPEG audio frames (layer III, also I and II)
  kAac,     // AAC or HE-AAC in ADTS frames
  kVorbis,  // Ogg pages carrying Vorbis
  kOpus,    // Ogg pages carrying Opus
};

// What the bytes of a stream turned out to be. A plain value.
struct StreamFormat {
  AudioCodec codec = AudioCodec::kNone;
  // As the stream's own headers state it: an HE-AAC ADTS header states half the rate the
  // decoder puts out; Opus is always timed at 48 kHz.
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;  // 0 where the header does not say (ADTS channel configuration 0)
  // MPEG audio only: the first frame's bit rate, and the MPEG version of an ADTS header (2 or 4).
  std::uint32_t bitrate_kbps = 0;
  int mpeg_version = 0;

  bool operator==(const StreamFormat&) const = default;
};

// The name the terminal player prints: "mp3", "aac", "ogg-vorbis", "ogg-opus"; "" for kNone.
std::string_view CodecName(AudioCodec codec);

// Which format a station's Content-Type suggests. It only orders the guesses: servers mislabel
// streams, so the bytes always decide.
enum class FormatHint : std::uint8_t { kNone, kMpeg, kAac, kOgg };
FormatHint HintFromContentType(const std::optional<std::string>& content_type);

}  // namespace kestrune
