#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "audio_format.h"
#include "frame_loop.h"

namespace kestrune::testbed {

// Encodes about five seconds of the tone as constant-bit-rate MP3 with libmp3lame, the bit
// reservoir off so that no frame borrows bits from the one before it. None when the encoder
// refuses the format, with `error` set.
std::shared_ptr<const FrameLoop> EncodeMp3Loop(const AudioFormat& format, std::string* error);

// Length of the MPEG audio layer 3 frame whose 4-byte header starts at `header`, or 0 when the
// bytes are not such a header.
std::size_t Mp3FrameLength(const unsigned char* header);

}  // namespace kestrune::testbed
