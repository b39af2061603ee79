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

TEST(Mp3FrameTest, FindFrameSync) {
  const struct {
    std::string name;
    Bytes chunk;
    std::optional<std::size_t> position;
  } cases[] = {
      {"at start", {0xFF, 0xFB, 0x90, 0x44, 0x00}, 0},
      {"after junk", {0x12, 0xFF, 0x00, 0xFF, 0xFB, 0x90, 0x44}, 3},
      {"header in the last four bytes", {0x00, 0xFF, 0xFB, 0x90, 0x44}, 1},
      {"cut header", {0x00, 0x00, 0xFF, 0xFB, 0x90}, std::nullopt},
      {"none", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFrameSync(c.chunk), c.position);
  }
}

// `count` frames: a header with `b1` `b2` and zero bytes up to the frame's length, so no
// neighbour is 0xFF and each frame is followed by the next.
void AppendFrames(Bytes& out, int count, std::uint8_t b1, std::uint8_t b2) {
  for (int i = 0; i < count; ++i) {
    const std::size_t start = out.size();
    out.insert(out.end(), {0xFF, b1, b2, 0x44});
    out.resize(start + Mp3FrameLength(b1, b2), 0);
  }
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

TEST(Mp3FrameTest, DetectSkipsTwentyCandidatesAcrossChunks) {
  constexpr std::uint8_t k96k = 0x70;
  Bytes first = {0x00};
  AppendFrames(first, 12, kB1Mpeg1L3, k96k);
  Bytes second = {0x00};
  AppendFrames(second, 8, kB1Mpeg1L3, k96k);
  AppendFrames(second, 1, kB1Mpeg1L3, kB2For128k44);
  AppendFrames(second, 3, kB1Mpeg1L3, k96k);

  int skip = 20;
  EXPECT_FALSE(DetectMp3Format(first, skip));
  EXPECT_EQ(skip, 8);
  const std::optional<Mp3WaveFormat> format = DetectMp3Format(second, skip);
  ASSERT_TRUE(format);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(format->avg_bytes_per_sec, 16000u);  // the 21st candidate, 128 kbit/s
}

TEST(Mp3FrameTest, DetectTakesFirstGoodMpeg25Header) {
  Bytes chunk = {0x00};
  AppendFrames(chunk, 1, 0xE3, 0x48);  // 8 kHz, 32 kbit/s
  AppendFrames(chunk, 1, 0xE3, 0x88);  // 8 kHz, 64 kbit/s
  int skip = 20;
  const std::optional<Mp3WaveFormat> format = DetectMp3Format(chunk, skip);
  ASSERT_TRUE(format);
  EXPECT_EQ(skip, 20);
  EXPECT_EQ(format->samples_per_sec, 8000u);
  EXPECT_EQ(format->avg_bytes_per_sec, 4000u);
}

TEST(Mp3FrameTest, DetectRefusesUnreliableHeaders) {
  const Bytes h = {0xFF, kB1Mpeg1L3, kB2For128k44, kB3JointStereo};
  // `before`, a 417-byte frame starting with `h` whose first bytes after the header are
  // `after`, then `next` and eight zero bytes.
  // `next` is followed by 0xFF, so it never qualifies on its own.
  auto make = [&](Bytes before, Bytes after, Bytes next = {0xFF, kB1Mpeg1L3, 0x70, 0x44}) {
    Bytes chunk = std::move(before);
    const std::size_t frame = chunk.size();
    chunk.insert(chunk.end(), h.begin(), h.end());
    chunk.insert(chunk.end(), after.begin(), after.end());
    chunk.resize(frame + 417, 0);
    chunk.insert(chunk.end(), next.begin(), next.end());
    chunk.insert(chunk.end(), {0, 0xFF, 0, 0, 0, 0, 0, 0});
    return chunk;
  };
  const struct {
    std::string name;
    Bytes chunk;
    bool found;
  } cases[] = {
      {"clean", make({0, 0, 0, 0, 0}, {}), true},
      {"FF four before", make({0, 0xFF, 0, 0, 0}, {}), false},
      {"FF five before is fine", make({0xFF, 0, 0, 0, 0, 0}, {}), true},
      {"FF as first byte is never looked at", make({0xFF, 0, 0}, {}), true},
      {"FF right after", make({0, 0}, {0xFF}), false},
      {"FF four after", make({0, 0}, {0, 0, 0, 0xFF}), false},
      {"FF five after is fine", make({0, 0}, {0, 0, 0, 0, 0xFF}), true},
      {"next frame in another bit rate", make({0}, {}, {0xFF, kB1Mpeg1L3, 0x90, 0x00}), true},
      {"next frame in another sample rate", make({0}, {}, {0xFF, kB1Mpeg1L3, 0x94, 0x44}), false},
      {"next frame in another layer", make({0}, {}, {0xFF, 0xFD, 0x90, 0x44}), false},
      {"no next frame", make({0}, {}, {0x00, 0x00, 0x00, 0x00}), false},
      // A chunk smaller than the frame: nothing to check it against, taken on the other tests.
      {"frame longer than the chunk", Bytes{0, 0xFF, kB1Mpeg1L3, kB2For128k44, 0x44, 0, 0, 0, 0},
       true},
      {"frame longer than the chunk, FF after",
       Bytes{0, 0xFF, kB1Mpeg1L3, kB2For128k44, 0x44, 0, 0xFF, 0, 0}, false},
      // A frame that fits the chunk but whose next header would lie beyond it: a false sync
      // late in a chunk looks like this.
      {"next frame beyond a chunk that holds a frame",
       [&] {
         Bytes chunk(600, 0);
         std::copy(h.begin(), h.end(), chunk.begin() + 300);
         return chunk;
       }(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int skip = 0;
    EXPECT_EQ(DetectMp3Format(c.chunk, skip).has_value(), c.found);
  }

  // A second byte of 0xFF (MPEG-1 layer I with no CRC) is never taken.
  Bytes layer1 = {0};
  AppendFrames(layer1, 3, 0xFF, 0x90);
  Bytes layer1_crc = {0};
  AppendFrames(layer1_crc, 3, 0xFE, 0x90);
  int skip = 0;
  EXPECT_FALSE(DetectMp3Format(layer1, skip));
  EXPECT_TRUE(DetectMp3Format(layer1_crc, skip));
}

// A candidate that can be checked against its next frame wins over an earlier one that cannot.
TEST(Mp3FrameTest, DetectPrefersACheckedCandidate) {
  constexpr std::uint8_t k320k = 0xE0;  // a 1044-byte frame, longer than the chunk
  Bytes chunk = {0x00, 0xFF, kB1Mpeg1L3, k320k, 0x44, 0, 0, 0, 0, 0};
  AppendFrames(chunk, 2, kB1Mpeg1L3, kB2For128k44);
  chunk.resize(chunk.size() + 8, 0);
  ASSERT_LT(chunk.size(), 1 + Mp3FrameLength(kB1Mpeg1L3, k320k));
  int skip = 0;
  const std::optional<Mp3WaveFormat> format = DetectMp3Format(chunk, skip);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->avg_bytes_per_sec, 16000u);
}

// A station at 320 kbit/s with a metadata interval of 1024 hands over chunks smaller than one
// frame (1044 bytes): no candidate has its next frame in the same chunk.
TEST(Mp3FrameTest, DetectInChunksSmallerThanAFrame) {
  const Bytes stream = testing::EncodeTone({44100, 2, 320, 3000});
  ASSERT_GT(Mp3FrameLength(stream[1], stream[2]), 1024u);
  int skip = 20;
  std::optional<Mp3WaveFormat> format;
  std::size_t chunks = 0;
  for (std::size_t at = 1000; !format && at + 1024 <= stream.size(); at += 1024, ++chunks) {
    format = DetectMp3Format(std::span(stream).subspan(at, 1024), skip);
  }
  ASSERT_TRUE(format);
  EXPECT_EQ(skip, 0);
  EXPECT_LE(chunks, 22u) << "one candidate a chunk: 20 skipped, then the next is taken";
  EXPECT_EQ(format->samples_per_sec, 44100u);
  EXPECT_EQ(format->avg_bytes_per_sec, 40000u);
  EXPECT_EQ(format->channels, 2);
}

TEST(Mp3FrameTest, RealStreamsFromLame) {
  const struct {
    std::string name;
    testing::ToneSettings tone;
    int version_bits;
    std::uint16_t channels;
  } cases[] = {
      {"mpeg-1 44.1 kHz stereo", {44100, 2, 128, 1000}, 3, 2},
      {"mpeg-1 48 kHz mono", {48000, 1, 64, 1000}, 3, 1},
      {"mpeg-2 22.05 kHz", {22050, 2, 64, 1000}, 2, 2},
      {"mpeg-2 16 kHz mono", {16000, 1, 32, 1000}, 2, 1},
      {"mpeg-2.5 8 kHz mono", {8000, 1, 16, 1000}, 0, 1},
      {"mpeg-2.5 11.025 kHz", {11025, 2, 32, 1000}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = testing::EncodeTone(c.tone);
    const std::vector<testing::FrameInfo> frames = testing::WalkFrames(stream);
    ASSERT_GT(frames.size(), 10u);
    EXPECT_EQ(frames.back().offset + frames.back().length, stream.size());
    EXPECT_EQ(frames[0].version_bits, c.version_bits);

    EXPECT_EQ(FindFrameSync(stream), 0u);
    // Joined in the middle of the first frame, the sync is at a header (or a false sync before
    // the second frame, never after it).
    const std::optional<std::size_t> later = FindFrameSync(std::span(stream).subspan(1));
    ASSERT_TRUE(later);
    EXPECT_LE(*later + 1, frames[1].offset);

    int skip = 0;
    const std::optional<Mp3WaveFormat> format = DetectMp3Format(stream, skip);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->samples_per_sec, static_cast<std::uint32_t>(c.tone.sample_rate));
    EXPECT_EQ(format->avg_bytes_per_sec, static_cast<std::uint32_t>(c.tone.bitrate_kbps) * 125);
    EXPECT_EQ(format->channels, c.channels);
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
