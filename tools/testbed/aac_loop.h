#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "audio_format.h"
#include "frame_loop.h"

namespace kestrune::testbed {

// The fields of an ADTS frame header (ISO/IEC 14496-3, 1.A.2) that a decoder needs.
struct AdtsHeader {
  bool mpeg2 = false;  // the ID bit: MPEG-2 rather than MPEG-4 AAC
  bool has_crc = false;
  int object_type = 0;  // 2: AAC-LC
  int sample_rate_index = 0;
  int channel_configuration = 0;
  std::size_t frame_length = 0;  // header included
};

// The header starting at `bytes` (at least 7 of them), or none when they are not one.
std::optional<AdtsHeader> ParseAdtsHeader(const unsigned char* bytes);

// The sample rate of an ADTS sample rate index, 0 for a reserved one.
int AdtsSampleRate(int index);

// Encodes about five seconds of the tone as AAC-LC in ADTS frames with GStreamer's avenc_aac
// (FFmpeg's encoder). Each ADTS frame holds one raw data block of 1024 samples that decodes on
// its own, and the tone repeats with the loop, so the frames simply repeat. None when the
// encoder is missing or refuses the format, with `error` set.
std::shared_ptr<const FrameLoop> EncodeAacLoop(const AudioFormat& format, std::string* error);

}  // namespace kestrune::testbed
