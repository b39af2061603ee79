#include "audio_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrune::testbed {
namespace {

struct CodecEntry {
  Codec codec;
  std::string_view name;
};
constexpr CodecEntry kCodecs[] = {
    {Codec::kMp3, "mp3"}, {Codec::kAac, "aac"}, {Codec::kVorbis, "vorbis"}, {Codec::kOpus, "opus"}};

}  // namespace

std::string_view CodecName(Codec codec) {
  for (const CodecEntry& entry : kCodecs) {
    if (entry.codec == codec) {
      return entry.name;
    }
  }
  return "mp3";
}

std::optional<Codec> ParseCodec(std::string_view name) {
  for (const CodecEntry& entry : kCodecs) {
    if (entry.name == name) {
      return entry.codec;
    }
  }
  return std::nullopt;
}

std::vector<std::int16_t> PeriodicTone(const AudioFormat& format, long period, long total) {
  const double cycles =
      std::max(1.0, std::round(format.tone_hz * static_cast<double>(period) / format.sample_rate));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max(0L, total)));
  for (long n = 0; n < total; ++n) {
    double phase = 2.0 * std::numbers::pi * cycles * static_cast<double>(n % period) /
                   static_cast<double>(period);
    samples[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(std::lround(9000.0 * std::sin(phase)));
  }
  return samples;
}

RawTone RawPeriodicTone(const AudioFormat& format, long period, long total) {
  RawTone tone;
  tone.caps =
      "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(format.sample_rate) +
      ",channels=" + std::to_string(format.channels);
  const std::vector<std::int16_t> mono = PeriodicTone(format, period, total);
  tone.bytes.reserve(mono.size() * static_cast<std::size_t>(format.channels) * 2);
  for (std::int16_t sample : mono) {
    const auto value = static_cast<std::uint16_t>(sample);
    for (int c = 0; c < format.channels; ++c) {
      tone.bytes.push_back(static_cast<char>(value & 0xFF));
      tone.bytes.push_back(static_cast<char>(value >> 8));
    }
  }
  return tone;
}

}  // namespace kestrune::testbed
