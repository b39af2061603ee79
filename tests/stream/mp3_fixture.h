#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::testing {

// Real MP3 made at test time: a tone encoded with LAME at a constant bit rate, no tags, no
// info frame, so the bytes begin with the first audio frame.
struct ToneSettings {
  int sample_rate =
      44100;  // 32000/44100/48000 give MPEG-1, 16000..24000 MPEG-2, 8000..12000 MPEG-2.5
  int channels = 2;
  int bitrate_kbps = 128;
  int milliseconds = 2000;
};

std::vector<std::uint8_t> EncodeTone(const ToneSettings& tone);

// One frame of a layer-3 stream, read with the test's own header decoding.
struct FrameInfo {
  std::size_t offset = 0;
  std::size_t length = 0;
  int version_bits = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  bool padded = false;
  bool mono = false;
};

// Walks `stream` frame by frame from offset 0; stops at the first byte that is not a layer-3
// header or at a frame that does not fit.
std::vector<FrameInfo> WalkFrames(std::span<const std::uint8_t> stream);

}  // namespace kestrune::testing
