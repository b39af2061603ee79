#include "stream/mp3_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "mp3_fixture.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, no padding, joint stereo.
constexpr std::uint8_t kB1Mpeg1L3 = 0xFB;
constexpr std::uint8_t kB2For128k44 = 0x90;
constexpr std::uint8_t kB3JointStereo = 0x44;

TEST(Mp3FrameTest, BasicHeaderTest) {
  const struct {
    std::string name;
    std::uint8_t b0, b1, b2, b3;
    bool is_header;
  } cases[] = {
      {"mpeg-1 layer III", 0xFF, kB1Mpeg1L3, kB2For128k44, kB3JointStereo, true},
      {"mpeg-2.5 8 kHz", 0xFF, 0xE3, 0x48, 0xC0, true},
      {"layer I, b1 0xFF", 0xFF, 0xFF, 0x90, 0x00, true},
      {"no first sync byte", 0xFE, kB1Mpeg1L3, kB2For128k44, 0x00, false},
      {"short sync", 0xFF, 0xDB, kB2For128k44, 0x00, false},
      {"version 01", 0xFF, 0xEB, kB2For128k44, 0x00, false},
      {"layer 00", 0xFF, 0xF9, kB2For128k44, 0x00, false},
      {"free format", 0xFF, kB1Mpeg1L3, 0x00, 0x00, false},
      {"bit-rate index 15", 0xFF, kB1Mpeg1L3, 0xF0, 0x00, false},
      {"sample-rate index 3", 0xFF, kB1Mpeg1L3, 0x9C, 0x00, false},
      {"emphasis 10", 0xFF, kB1Mpeg1L3, kB2For128k44, 0x02, false},
      {"emphasis 11", 0xFF, kB1Mpeg1L3, kB2For128k44, 0x03, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsMp3FrameHeader(c.b0, c.b1, c.b2, c.b3), c.is_header);
  }
}

TEST(Mp3FrameTest, RatesFromTheStandardTables) {
  const struct {
    std::string name;
    std::uint8_t b1, b2;
    std::uint32_t sample_rate, kbps;
  } cases[] = {
      {"mpeg-1 L3 idx 9 / 44.1k", 0xFB, 0x90, 44100, 128},
      {"mpeg-1 L3 idx 14 / 48k", 0xFB, 0xE4, 48000, 320},
      {"mpeg-1 L2 idx 14 / 32k", 0xFD, 0xE8, 32000, 384},
      {"mpeg-1 L1 idx 14", 0xFF, 0xE0, 44100, 448},
      {"mpeg-1 L1 idx 1", 0xFF, 0x10, 44100, 32},
      {"mpeg-2 L3 idx 1 / 22.05k", 0xF3, 0x10, 22050, 8},
      {"mpeg-2 L2 idx 14 / 24k", 0xF5, 0xE4, 24000, 160},
      {"mpeg-2 L1 idx 9 / 16k", 0xF7, 0x98, 16000, 144},
      {"mpeg-2.5 L3 idx 4 / 8k", 0xE3, 0x48, 8000, 32},
      {"mpeg-2.5 L3 idx 8 / 11.025k", 0xE3, 0x80, 11025, 64},
      {"mpeg-2.5 L1 idx 14 / 12k", 0xE7, 0xE4, 12000, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Mp3SampleRate(c.b1, c.b2), c.sample_rate);
    EXPECT_EQ(Mp3BitRateKbps(c.b1, c.b2), c.kbps);
  }
}

TEST(Mp3FrameTest, WaveFormatBlock) {
  const Bytes header = {0xFF, kB1Mpeg1L3, kB2For128k44, kB3JointStereo};
  const std::optional<Mp3WaveFormat> format = WaveFormatFromHeader(header);
  ASSERT_TRUE(format);
  const std::array<std::uint8_t, 30> expected = {
      0x55, 0x00,              // MPEG layer 3
      0x02, 0x00,              // channels
      0x44, 0xAC, 0x00, 0x00,  // 44100
      0x80, 0x3E, 0x00, 0x00,  // 16000 bytes/s
      0x01, 0x00, 0x00, 0x00,  // block align, bits per sample
      0x0C, 0x00, 0x01, 0x00,  // extra size 12, id MPEG
      0x02, 0x00, 0x00, 0x00,  // padding off
      0xA1, 0x01,              // block size 417
      0x01, 0x00, 0x71, 0x05,  // frames per block, codec delay 1393
  };
  EXPECT_EQ(format->Bytes(), expected);

  const struct {
    std::string name;
    Bytes header;
    std::uint16_t channels, block_size;
    std::uint32_t avg_bytes;
  } cases[] = {
      {"padding adds one", {0xFF, kB1Mpeg1L3, kB2For128k44 | 0x02, kB3JointStereo}, 2, 418, 16000},
      {"single channel", {0xFF, kB1Mpeg1L3, kB2For128k44, 0xC4}, 1, 417, 16000},
      {"dual channel is two", {0xFF, kB1Mpeg1L3, kB2For128k44, 0x84}, 2, 417, 16000},
      // 144000 for every version, not the 72000 of MPEG-2 layer III frames.
      {"mpeg-2.5 8 kHz 32 kbit/s", {0xFF, 0xE3, 0x48, 0xC0}, 1, 576, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Mp3WaveFormat> other = WaveFormatFromHeader(c.header);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->channels, c.channels);
    EXPECT_EQ(other->block_size, c.block_size);
    EXPECT_EQ(other->avg_bytes_per_sec, c.avg_bytes);
  }
  EXPECT_FALSE(WaveFormatFromHeader(Bytes{0xFF, kB1Mpeg1L3, 0x00, 0x00}));
  EXPECT_FALSE(WaveFormatFromHeader(Bytes{0xFF, kB1Mpeg1L3}));
}

TEST(Mp3FrameTest, FrameLengths) {
  const struct {
    std::string name;
    std::uint8_t b1, b2;
    std::size_t length;
  } cases[] = {
      {"mpeg-1 L3 128k 44.1k", 0xFB, 0x90, 417}, {"padded", 0xFB, 0x92, 418},
      {"mpeg-1 L2 192k 48k", 0xFD, 0xA4, 576},   {"mpeg-1 L1 448k 32k", 0xFF, 0xE8, 672},
      {"mpeg-2 L3 64k 22.05k", 0xF3, 0x80, 208}, {"mpeg-2.5 L3 32k 8k", 0xE3, 0x48, 288},
      {"mpeg-2 L2 64k 24k", 0xF5, 0x84, 384},    {"reserved rate", 0xFB, 0x9C, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Mp3FrameLength(c.b1, c.b2), c.length);
  }
}

TEST(Mp3FrameTest, PaddedFramesOfARealStream) {
  const Bytes stream = testing::EncodeTone({44100, 2, 128, 1000});
  const std::vector<testing::FrameInfo> frames = testing::WalkFrames(stream);
  int padded = 0;
  int unpadded = 0;
  for (const testing::FrameInfo& frame : frames) {
    const std::optional<Mp3WaveFormat> format =
        WaveFormatFromHeader(std::span(stream).subspan(frame.offset, 4));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->block_size, frame.padded ? 418 : 417);
    EXPECT_EQ(format->block_size, frame.length);
    (frame.padded ? padded : unpadded)++;
  }
  EXPECT_GT(padded, 0);
  EXPECT_GT(unpadded, 0);
}

}  // namespace
}  // namespace kestrune
