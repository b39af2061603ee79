#include "mp3_loop.h"

#include <gtest/gtest.h>

namespace kestrune::testbed {
namespace {

TEST(Mp3LoopTest, FrameLengthFromHeader) {
  struct Case {
    unsigned char header[4];
    std::size_t length;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, 417},  // MPEG-1 layer 3, 128 kbit/s, 44.1 kHz
      {{0xFF, 0xFB, 0x92, 0x00}, 418},  // the same with padding
      {{0xFF, 0xF3, 0x80, 0x00}, 208},  // MPEG-2 layer 3, 64 kbit/s, 22.05 kHz
      {{0xFF, 0xFB, 0x00, 0x00}, 0},    // free format
      {{0xFF, 0xFB, 0xF0, 0x00}, 0},    // bad bit rate
      {{0xFF, 0xFB, 0x9C, 0x00}, 0},    // reserved sample rate
      {{0xFF, 0xFD, 0x90, 0x00}, 0},    // layer 2
      {{0xFF, 0xEB, 0x90, 0x00}, 0},    // reserved version
      {{0xFE, 0xFB, 0x90, 0x00}, 0},    // no sync
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mp3FrameLength(c.header), c.length)
        << std::hex << int(c.header[1]) << " " << int(c.header[2]);
  }
}

TEST(Mp3LoopTest, LoopsAreWholeFramesOfTheAskedFormat) {
  struct Case {
    AudioFormat format;
    unsigned char version_bits;  // 3: MPEG-1, 2: MPEG-2
    bool mono;
    std::size_t frame_length;  // without padding
  };
  const Case cases[] = {
      {{440.0, 44100, 2, 128}, 3, false, 417},
      {{570.0, 22050, 2, 64}, 2, false, 208},
      {{580.0, 44100, 1, 96}, 3, true, 313},
  };
  for (const Case& c : cases) {
    std::string error;
    std::shared_ptr<const FrameLoop> loop = EncodeMp3Loop(c.format, &error);
    ASSERT_TRUE(loop) << error;
    ASSERT_FALSE(loop->frame_offsets.empty());
    EXPECT_EQ(loop->frame_offsets.front(), 0u);
    std::size_t expected_offset = 0;
    for (std::size_t offset : loop->frame_offsets) {
      ASSERT_EQ(offset, expected_offset);
      auto header = reinterpret_cast<const unsigned char*>(loop->bytes.data() + offset);
      std::size_t length = Mp3FrameLength(header);
      EXPECT_TRUE(length == c.frame_length || length == c.frame_length + 1) << length;
      EXPECT_EQ((header[1] >> 3) & 3, c.version_bits);
      EXPECT_EQ((header[3] >> 6) == 3, c.mono);
      expected_offset += length;
    }
    EXPECT_EQ(expected_offset, loop->bytes.size());
  }
}

TEST(Mp3LoopTest, RefusesImpossibleFormats) {
  std::string error;
  EXPECT_FALSE(EncodeMp3Loop(AudioFormat{440.0, 44100, 3, 128}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(EncodeMp3Loop(AudioFormat{0.0, 44100, 2, 128}, &error));
}

}  // namespace
}  // namespace kestrune::testbed
