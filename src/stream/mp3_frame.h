#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrune {

// The MPEG layer-3 wave format block that tells the decoder what the stream is. All zero until a
// format is known. Bytes() gives the packed little-endian 30-byte form.
struct Mp3WaveFormat {
  static constexpr std::size_t kBytes = 30;
  static constexpr std::uint16_t kFormatTagMpegLayer3 = 0x0055;
  static constexpr std::uint16_t kIdMpeg = 1;
  static constexpr std::uint32_t kFlagPaddingOff = 2;
  static constexpr std::uint16_t kCodecDelay = 1393;

  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samples_per_sec = 0;
  std::uint32_t avg_bytes_per_sec = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t extra_size = 0;  // bytes after the 18-byte base block
  std::uint16_t id = 0;
  std::uint32_t flags = 0;
  std::uint16_t block_size = 0;
  std::uint16_t frames_per_block = 0;
  std::uint16_t codec_delay = 0;

  std::array<std::uint8_t, kBytes> Bytes() const;
  bool operator==(const Mp3WaveFormat&) const = default;
};

// The basic frame header test on four bytes: the 11-bit sync, and no reserved version, layer,
// bit-rate (free format or 15), sample-rate or emphasis value.
bool IsMp3FrameHeader(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Sample rate in Hz and bit rate in kbit/s of a header that passed IsMp3FrameHeader(); 0 for a
// value the standard tables do not hold.
std::uint32_t Mp3SampleRate(std::uint8_t b1, std::uint8_t b2);
std::uint32_t Mp3BitRateKbps(std::uint8_t b1, std::uint8_t b2);

// Bytes from this header to the next one (layer I, II and III rules); 0 for an invalid header.
std::size_t Mp3FrameLength(std::uint8_t b1, std::uint8_t b2);

// Seconds of audio one frame of this header holds (384 samples in layer I, 1152 in layer II and
// in MPEG-1 layer III, 576 in MPEG-2 and 2.5 layer III); 0 for an invalid header.
double Mp3FrameSeconds(std::uint8_t b1, std::uint8_t b2);

// The wave format block for the header at the start of `header` (at least 4 bytes); none when
// its sample rate or bit rate is 0. nBlockSize uses 144000 for every version and layer, which is
// what the decoders this block is handed to expect.
std::optional<Mp3WaveFormat> WaveFormatFromHeader(std::span<const std::uint8_t> header);

}  // namespace kestrune
