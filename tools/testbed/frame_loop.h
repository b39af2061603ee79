#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "audio_format.h"

namespace kestrune::testbed {

// A stretch of whole MP3 or ADTS frames that plays over and over without a seam: the tone is
// periodic over the loop, and no frame needs bits of the one before it. Immutable once made;
// shared between connections.
struct FrameLoop {
  AudioFormat format;
  std::string bytes;                       // whole frames, back to back
  std::vector<std::size_t> frame_offsets;  // start of every frame in `bytes`
  double byte_rate = 0.0;                  // encoded bytes per second of audio
};

}  // namespace kestrune::testbed
