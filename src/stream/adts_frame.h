#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrune {

// One ADTS frame header (ISO/IEC 13818-7, 14496-3): the framing of AAC and HE-AAC that ICY
// stations send. A plain value read from 7 bytes.
struct AdtsHeader {
  static constexpr std::size_t kBytes = 7;

  int mpeg_version = 4;          // 4 or 2, by the ID bit
  bool has_crc = false;          // protection_absent is 0: a 16-bit CRC follows the header
  int profile = 0;               // audio object type - 1 (1 = LC)
  int sample_rate_index = 0;     // 0..12
  int channel_config = 0;        // 0 (defined in the stream) .. 7
  std::size_t frame_length = 0;  // header, CRC and raw data together
  int raw_blocks = 1;            // raw data blocks in the frame, 1..4

  std::uint32_t SampleRate() const;
  // Audio in the frame: 1024 samples per raw block at the header's rate. An HE-AAC header states
  // half the rate the decoder puts out and the decoder makes 2048 samples of each block, so the
  // time comes out right for it too.
  double Seconds() const;
  // The fields that stay the same from frame to frame of one stream.
  bool SameStreamAs(const AdtsHeader& other) const;
};

// Reads the header at the start of `bytes` (at least kBytes of them). None unless the sync word,
// layer 0, a sample-rate index of the table and a frame length that holds at least the header
// (and its CRC) are all there.
std::optional<AdtsHeader> ReadAdtsHeader(std::span<const std::uint8_t> bytes);

}  // namespace kestrune
