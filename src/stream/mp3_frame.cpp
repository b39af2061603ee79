#include "stream/mp3_frame.h"

namespace kestrune {
namespace {

constexpr std::uint8_t kVersionMpeg1 = 3;
constexpr std::uint8_t kVersionMpeg25 = 0;
constexpr std::uint8_t kLayer1 = 3;
constexpr std::uint8_t kLayer2 = 2;
constexpr std::uint8_t kChannelModeMono = 3;

// Indexed by bit-rate index 0..15; 0 and 15 are free format and reserved.
using BitRateColumn = std::array<std::uint16_t, 16>;
constexpr BitRateColumn kMpeg1Layer1 = {0,   32,  64,  96,  128, 160, 192, 224,
                                        256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitRateColumn kMpeg1Layer2 = {0,   32,  48,  56,  64,  80,  96,  112,
                                        128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitRateColumn kMpeg1Layer3 = {0,   32,  40,  48,  56,  64,  80,  96,
                                        112, 128, 160, 192, 224, 256, 320, 0};
constexpr BitRateColumn kMpeg2Layer1 = {0,   32,  48,  56,  64,  80,  96,  112,
                                        128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitRateColumn kMpeg2Layer23 = {0,  8,  16, 24,  32,  40,  48,  56,
                                         64, 80, 96, 112, 128, 144, 160, 0};

std::uint8_t VersionBits(std::uint8_t b1) {
  return (b1 >> 3) & 0x03;
}
std::uint8_t LayerBits(std::uint8_t b1) {
  return (b1 >> 1) & 0x03;
}

void PutLe(std::array<std::uint8_t, Mp3WaveFormat::kBytes>& out, std::size_t offset,
           std::uint32_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

std::array<std::uint8_t, Mp3WaveFormat::kBytes> Mp3WaveFormat::Bytes() const {
  std::array<std::uint8_t, kBytes> out{};
  PutLe(out, 0, format_tag, 2);
  PutLe(out, 2, channels, 2);
  PutLe(out, 4, samples_per_sec, 4);
  PutLe(out, 8, avg_bytes_per_sec, 4);
  PutLe(out, 12, block_align, 2);
  PutLe(out, 14, bits_per_sample, 2);
  PutLe(out, 16, extra_size, 2);
  PutLe(out, 18, id, 2);
  PutLe(out, 20, flags, 4);
  PutLe(out, 24, block_size, 2);
  PutLe(out, 26, frames_per_block, 2);
  PutLe(out, 28, codec_delay, 2);
  return out;
}

bool IsMp3FrameHeader(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return b0 == 0xFF && (b1 & 0xE0) == 0xE0 && (b1 & 0x18) != 0x08 && (b1 & 0x06) != 0 &&
         (b2 & 0xF0) != 0 && (b2 & 0xF0) != 0xF0 && (b2 & 0x0C) != 0x0C && (b3 & 0x03) != 0x02;
}

std::uint32_t Mp3SampleRate(std::uint8_t b1, std::uint8_t b2) {
  static constexpr std::array<std::uint32_t, 3> kMpeg1 = {44100, 48000, 32000};
  static constexpr std::array<std::uint32_t, 3> kMpeg2 = {22050, 24000, 16000};
  static constexpr std::array<std::uint32_t, 3> kMpeg25 = {11025, 12000, 8000};
  const std::size_t index = (b2 >> 2) & 0x03;
  if (index >= 3) {
    return 0;
  }
  switch (VersionBits(b1)) {
    case kVersionMpeg1:
      return kMpeg1[index];
    case kVersionMpeg25:
      return kMpeg25[index];
    case 2:
      return kMpeg2[index];
    default:
      return 0;
  }
}

std::uint32_t Mp3BitRateKbps(std::uint8_t b1, std::uint8_t b2) {
  const std::size_t index = (b2 >> 4) & 0x0F;
  const std::uint8_t layer = LayerBits(b1);
  if (layer == 0 || VersionBits(b1) == 1) {
    return 0;
  }
  if (VersionBits(b1) == kVersionMpeg1) {
    const BitRateColumn& column =
        layer == kLayer1 ? kMpeg1Layer1 : (layer == kLayer2 ? kMpeg1Layer2 : kMpeg1Layer3);
    return column[index];
  }
  return (layer == kLayer1 ? kMpeg2Layer1 : kMpeg2Layer23)[index];
}

std::optional<Mp3WaveFormat> WaveFormatFromHeader(std::span<const std::uint8_t> header) {
  if (header.size() < 4) {
    return std::nullopt;
  }
  const std::uint8_t b1 = header[1];
  const std::uint8_t b2 = header[2];
  const std::uint8_t b3 = header[3];
  const std::uint32_t sample_rate = Mp3SampleRate(b1, b2);
  const std::uint32_t bit_rate = Mp3BitRateKbps(b1, b2);
  if (sample_rate == 0 || bit_rate == 0) {
    return std::nullopt;
  }
  Mp3WaveFormat format;
  format.format_tag = Mp3WaveFormat::kFormatTagMpegLayer3;
  format.channels = ((b3 >> 6) & 0x03) == kChannelModeMono ? 1 : 2;
  format.samples_per_sec = sample_rate;
  format.avg_bytes_per_sec = bit_rate * 1000 / 8;
  format.block_align = 1;
  format.bits_per_sample = 0;
  format.extra_size = 12;
  format.id = Mp3WaveFormat::kIdMpeg;
  format.flags = Mp3WaveFormat::kFlagPaddingOff;
  format.block_size = static_cast<std::uint16_t>(144000 * bit_rate / sample_rate + ((b2 >> 1) & 1));
  format.frames_per_block = 1;
  format.codec_delay = Mp3WaveFormat::kCodecDelay;
  return format;
}

std::size_t Mp3FrameLength(std::uint8_t b1, std::uint8_t b2) {
  const std::uint32_t sample_rate = Mp3SampleRate(b1, b2);
  const std::uint32_t bit_rate = Mp3BitRateKbps(b1, b2);
  if (sample_rate == 0 || bit_rate == 0) {
    return 0;
  }
  const std::uint32_t padding = (b2 >> 1) & 1;
  if (LayerBits(b1) == kLayer1) {
    return (12000 * bit_rate / sample_rate + padding) * 4;
  }
  const bool half_size = LayerBits(b1) != kLayer2 && VersionBits(b1) != kVersionMpeg1;
  return (half_size ? 72000 : 144000) * bit_rate / sample_rate + padding;
}

double Mp3FrameSeconds(std::uint8_t b1, std::uint8_t b2) {
  const std::uint32_t sample_rate = Mp3SampleRate(b1, b2);
  if (sample_rate == 0 || Mp3BitRateKbps(b1, b2) == 0) {
    return 0.0;
  }
  int samples = 1152;
  if (LayerBits(b1) == kLayer1) {
    samples = 384;
  } else if (LayerBits(b1) != kLayer2 && VersionBits(b1) != kVersionMpeg1) {
    samples = 576;
  }
  return static_cast<double>(samples) / static_cast<double>(sample_rate);
}

}  // namespace kestrune
