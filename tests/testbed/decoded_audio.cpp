#include "decoded_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "gst_run.h"

namespace kestrune::testbed {

DecodedAudio DecodedAudio::FromS16le(std::string_view bytes) {
  DecodedAudio audio;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    audio.samples.push_back(static_cast<std::int16_t>(
        static_cast<unsigned char>(bytes[i]) |
        (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8)));
  }
  return audio;
}

double DecodedAudio::ToneHz(double skip_seconds) const {
  const auto first = static_cast<std::size_t>(skip_seconds * kRate);
  std::size_t crossings = 0;
  for (std::size_t i = first + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      ++crossings;
    }
  }
  const std::size_t span = samples.size() > first ? samples.size() - first : 0;
  return span == 0 ? 0.0 : static_cast<double>(crossings) * kRate / static_cast<double>(span);
}

int DecodedAudio::LargestStep(double skip_seconds, double tail_seconds) const {
  const auto tail = static_cast<std::size_t>(tail_seconds * kRate);
  const std::size_t end = samples.size() > tail ? samples.size() - tail : 0;
  int largest = 0;
  for (std::size_t i = static_cast<std::size_t>(skip_seconds * kRate) + 1; i < end; ++i) {
    largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
  }
  return largest;
}

DecodedAudio DecodeWithGstreamer(std::string_view bytes) {
  GstRunResult run = RunGstPipeline(
      "appsrc name=src ! decodebin name=decode  audioconvert name=convert ! audioresample ! "
      "audio/x-raw,format=S16LE,channels=1,rate=48000 ! appsink name=sink",
      "", bytes);
  std::string pcm;
  for (const GstRunResult::Buffer& buffer : run.buffers) {
    pcm += buffer.bytes;
  }
  DecodedAudio audio = DecodedAudio::FromS16le(pcm);
  audio.error = run.error;
  return audio;
}

double SineStep(double hz) {
  return 2.0 * 9000.0 * std::sin(std::numbers::pi * hz / DecodedAudio::kRate);
}

std::string MissingDecoders() {
  std::string names;
  for (const std::string& name :
       MissingGstElements({"decodebin", "oggdemux", "vorbisdec", "opusdec", "aacparse", "avdec_aac",
                           "mpegaudioparse", "mpg123audiodec", "audioresample"})) {
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

}  // namespace kestrune::testbed
