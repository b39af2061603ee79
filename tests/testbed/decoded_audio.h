#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

// Audio as a player's decoder gives it: GStreamer's decodebin finds the format by looking at the
// bytes (not at any content type), follows chained Ogg from one logical stream to the next, and
// the result is mixed down to mono 48 kHz.
struct DecodedAudio {
  static constexpr int kRate = 48000;
  std::vector<std::int16_t> samples;
  std::string error;  // empty on success

  // Mono 48 kHz signed 16-bit little-endian samples.
  static DecodedAudio FromS16le(std::string_view bytes);

  double Seconds() const { return static_cast<double>(samples.size()) / kRate; }
  // The tone's frequency from the rising zero crossings after `skip_seconds`.
  double ToneHz(double skip_seconds) const;
  // The largest step between neighbouring samples, leaving out the first `skip_seconds` and the
  // last `tail_seconds` (where a decoder starts up and where the bytes were cut off): a seam in
  // the audio shows as a step far above a clean sine's.
  int LargestStep(double skip_seconds, double tail_seconds) const;
};

DecodedAudio DecodeWithGstreamer(std::string_view bytes);

// The largest step between neighbouring samples of a clean sine at `hz` with the amplitude of the
// test bed's tone.
double SineStep(double hz);

// The decoders the checks need that this machine lacks, named for a skip message; empty when all
// are there.
std::string MissingDecoders();

}  // namespace kestrune::testbed
