#include "aac_loop.h"

#include <gtest/gtest.h>

#include "decoded_audio.h"

namespace kestrune::testbed {
namespace {

TEST(AacLoopTest, AdtsHeaderFields) {
  struct Case {
    const char* label;
    unsigned char bytes[7];
    bool valid;
    AdtsHeader header;
  };
  const Case cases[] = {
      {"LC, 44.1 kHz, stereo, 371 bytes",
       {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC},
       true,
       {false, false, 2, 4, 2, 371}},
      {"MPEG-2 ID, CRC, 48 kHz, mono",
       {0xFF, 0xF8, 0x4C, 0x40, 0x2E, 0x7F, 0xFC},
       true,
       {true, true, 2, 3, 1, 371}},
      {"main profile, 22.05 kHz",
       {0xFF, 0xF1, 0x1C, 0x80, 0x10, 0x1F, 0xFC},
       true,
       {false, false, 1, 7, 2, 128}},
      {"no sync", {0xFF, 0xE1, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, false, {}},
      {"layer bits set", {0xFF, 0xF3, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, false, {}},
      {"reserved sample rate", {0xFF, 0xF1, 0x74, 0x80, 0x2E, 0x7F, 0xFC}, false, {}},
      {"frame no longer than its header", {0xFF, 0xF1, 0x50, 0x80, 0x00, 0xE0, 0xFC}, false, {}},
  };
  for (const Case& c : cases) {
    std::optional<AdtsHeader> header = ParseAdtsHeader(c.bytes);
    ASSERT_EQ(header.has_value(), c.valid) << c.label;
    if (header) {
      EXPECT_EQ(header->mpeg2, c.header.mpeg2) << c.label;
      EXPECT_EQ(header->has_crc, c.header.has_crc) << c.label;
      EXPECT_EQ(header->object_type, c.header.object_type) << c.label;
      EXPECT_EQ(header->sample_rate_index, c.header.sample_rate_index) << c.label;
      EXPECT_EQ(header->channel_configuration, c.header.channel_configuration) << c.label;
      EXPECT_EQ(header->frame_length, c.header.frame_length) << c.label;
    }
  }
}

TEST(AacLoopTest, LoopsAreWholeAdtsFramesOfTheAskedFormat) {
  struct Case {
    AudioFormat format;
    int rate_index;
  };
  const Case cases[] = {
      {{620.0, 44100, 2, 128, Codec::kAac}, 4},
      {{630.0, 48000, 2, 96, Codec::kAac}, 3},
      {{700.0, 22050, 1, 48, Codec::kAac}, 7},
  };
  for (const Case& c : cases) {
    std::string error;
    std::shared_ptr<const FrameLoop> loop = EncodeAacLoop(c.format, &error);
    ASSERT_TRUE(loop) << error;
    EXPECT_EQ(loop->frame_offsets.size(), 216u);
    std::size_t expected_offset = 0;
    for (std::size_t offset : loop->frame_offsets) {
      ASSERT_EQ(offset, expected_offset);
      std::optional<AdtsHeader> header =
          ParseAdtsHeader(reinterpret_cast<const unsigned char*>(loop->bytes.data() + offset));
      ASSERT_TRUE(header) << offset;
      EXPECT_EQ(header->object_type, 2);
      EXPECT_EQ(header->sample_rate_index, c.rate_index);
      EXPECT_EQ(header->channel_configuration, c.format.channels);
      expected_offset += header->frame_length;
    }
    EXPECT_EQ(expected_offset, loop->bytes.size());
    // The measured rate: the loop's bytes over its 216 * 1024 samples.
    EXPECT_DOUBLE_EQ(loop->byte_rate, static_cast<double>(loop->bytes.size()) *
                                          c.format.sample_rate / (216.0 * 1024.0));
    EXPECT_NEAR(loop->byte_rate, c.format.bitrate_kbps * 125.0,
                c.format.bitrate_kbps * 125.0 * 0.06);
  }
}

// The loop played three times over decodes to one unbroken tone.
TEST(AacLoopTest, TheLoopRepeatsWithoutASeam) {
  if (std::string missing = MissingDecoders(); !missing.empty()) {
    GTEST_SKIP() << "GStreamer lacks " << missing;
  }
  std::string error;
  std::shared_ptr<const FrameLoop> loop =
      EncodeAacLoop({620.0, 44100, 2, 128, Codec::kAac}, &error);
  ASSERT_TRUE(loop) << error;
  DecodedAudio audio = DecodeWithGstreamer(loop->bytes + loop->bytes + loop->bytes);
  ASSERT_TRUE(audio.error.empty()) << audio.error;
  EXPECT_NEAR(audio.Seconds(), 3 * 216 * 1024 / 44100.0, 0.05);
  EXPECT_NEAR(audio.ToneHz(0.1), 620.0, 2.0);
  EXPECT_LT(audio.LargestStep(0.1, 0.1), 1.2 * SineStep(620.0));
}

TEST(AacLoopTest, RefusesWhatTheEncoderCannotPlay) {
  const AudioFormat formats[] = {
      {620.0, 44000, 2, 128, Codec::kAac},  // no ADTS sample rate
      {620.0, 44100, 3, 128, Codec::kAac},
      {620.0, 44100, 2, 128, Codec::kMp3},
  };
  for (const AudioFormat& format : formats) {
    std::string error;
    EXPECT_FALSE(EncodeAacLoop(format, &error)) << format.sample_rate;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kestrune::testbed
