#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::testbed {

// What a station plays: one sine tone, encoded as constant-bit-rate MP3. 44.1 and 48 kHz give
// MPEG-1 layer 3, 22.05, 24 and 16 kHz give MPEG-2 layer 3.
struct AudioFormat {
  double tone_hz = 440.0;
  int sample_rate = 44100;
  int channels = 2;
  int bitrate_kbps = 128;

  auto operator<=>(const AudioFormat&) const = default;
};

// A stretch of MP3 frames that can be played over and over without a seam: the tone is periodic
// over the loop, and the encoder's bit reservoir is off, so no frame borrows bits from the one
// before it. Immutable once made; shared between connections.
struct Mp3Loop {
  AudioFormat format;
  std::string bytes;                       // whole frames, back to back
  std::vector<std::size_t> frame_offsets;  // start of every frame in `bytes`
};

// Encodes about five seconds of the tone with libmp3lame. None when the encoder refuses the
// format, with `error` set.
std::shared_ptr<const Mp3Loop> EncodeMp3Loop(const AudioFormat& format, std::string* error);

// Length of the MPEG audio layer 3 frame whose 4-byte header starts at `header`, or 0 when the
// bytes are not such a header.
std::size_t Mp3FrameLength(const unsigned char* header);

}  // namespace kestrune::testbed
