#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrune::testing {

// Streams of the other formats, made byte by byte: their framing is what the player reads, so
// the payloads are filler that holds no sync word of any format (no 0xFF byte, no "OggS").

struct AdtsSettings {
  int sample_rate_index = 4;  // 44100 Hz; 6 = 24000 Hz, as an HE-AAC header states for 48 kHz
  int profile = 1;            // LC
  int channel_config = 2;
  bool crc = false;
  int mpeg_version = 4;
  int frames = 100;
  // Frame lengths cycle through these (header included), as a variable-rate encoder's do.
  std::vector<std::size_t> lengths = {371, 372, 365, 380};
};

struct Framed {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> offsets;  // where each frame (or page) starts
};

Framed MakeAdts(const AdtsSettings& settings);

// One Ogg page with a correct checksum, made of whole packets (each under 255 x 255 bytes).
std::vector<std::uint8_t> MakeOggPage(std::uint8_t flags, std::int64_t granule,
                                      std::uint32_t serial, std::uint32_t sequence,
                                      const std::vector<std::vector<std::uint8_t>>& packets);

struct OggSettings {
  bool opus = false;
  std::uint32_t sample_rate = 44100;  // Vorbis; Opus is timed at 48000
  int channels = 2;
  std::uint32_t serial = 0x1234;
  std::vector<std::string> comments = {"ARTIST=Nadia Reyes", "TITLE=Salt Road"};
  int audio_pages = 20;
  int samples_per_page = 4410;  // granule step of an audio page
  std::size_t page_body = 1500;
};

// A whole logical stream: identification header page, comment (and for Vorbis, setup) header
// page, audio pages, the last one flagged as the end. Chained ones are simply appended.
Framed MakeOgg(const OggSettings& settings);

// Bytes of no audio format at all.
std::vector<std::uint8_t> Filler(std::size_t count, std::uint32_t seed = 1);

}  // namespace kestrune::testing
