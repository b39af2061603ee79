#include "stream/adts_frame.h"

#include <array>

namespace kestrune {
namespace {

constexpr std::array<std::uint32_t, 13> kSampleRates = {
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

}  // namespace

std::uint32_t AdtsHeader::SampleRate() const {
  return sample_rate_index >= 0 && sample_rate_index < static_cast<int>(kSampleRates.size())
             ? kSampleRates[static_cast<std::size_t>(sample_rate_index)]
             : 0;
}

double AdtsHeader::Seconds() const {
  const std::uint32_t rate = SampleRate();
  return rate == 0 ? 0.0 : 1024.0 * raw_blocks / rate;
}

bool AdtsHeader::SameStreamAs(const AdtsHeader& other) const {
  return mpeg_version == other.mpeg_version && profile == other.profile &&
         sample_rate_index == other.sample_rate_index && channel_config == other.channel_config;
}

std::optional<AdtsHeader> ReadAdtsHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < AdtsHeader::kBytes || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) {
    return std::nullopt;
  }
  AdtsHeader header;
  header.mpeg_version = (bytes[1] & 0x08) != 0 ? 2 : 4;
  header.has_crc = (bytes[1] & 0x01) == 0;
  header.profile = bytes[2] >> 6;
  header.sample_rate_index = (bytes[2] >> 2) & 0x0F;
  header.channel_config = ((bytes[2] & 0x01) << 2) | (bytes[3] >> 6);
  header.frame_length = (static_cast<std::size_t>(bytes[3] & 0x03) << 11) |
                        (static_cast<std::size_t>(bytes[4]) << 3) |
                        (static_cast<std::size_t>(bytes[5]) >> 5);
  header.raw_blocks = (bytes[6] & 0x03) + 1;
  const std::size_t least = AdtsHeader::kBytes + (header.has_crc ? 2 : 0);
  if (header.SampleRate() == 0 || header.frame_length <= least) {
    return std::nullopt;
  }
  return header;
}

}  // namespace kestrune
