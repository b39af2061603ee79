#include "station_body.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "station_header.h"

namespace kestrune::testbed {
namespace {

// A loop of plain bytes at 1000 bytes per second: the body does not look inside the audio.
std::unique_ptr<AudioSource> ByteLoop(std::size_t size) {
  auto loop = std::make_shared<FrameLoop>();
  for (std::size_t i = 0; i < size; ++i) {
    loop->bytes.push_back(static_cast<char>('a' + i % 26));
  }
  loop->byte_rate = 1000.0;
  return std::make_unique<FrameLoopSource>(loop);
}

std::string Drain(StationBody& body, std::size_t audio_bytes, std::size_t step) {
  std::string out;
  while (body.AudioSent() < audio_bytes) {
    body.Next(std::min(step, audio_bytes - body.AudioSent()), out);
  }
  return out;
}

TEST(StationBodyTest, MetadataEveryMetaintBytesWithChangingTitles) {
  StationConfig config;
  config.metaint = 10;
  config.title_seconds = 0.02;  // a new title every 20 audio bytes
  config.titles = {"One", "Two"};
  StationBody body(config, ByteLoop(7), true);
  std::string out = Drain(body, 40, 1000);
  body.Next(1000, out);  // the block after the last 10 audio bytes

  const std::string one = BuildMetadataBlock("StreamTitle='One';StreamUrl='';");
  const std::string two = BuildMetadataBlock("StreamTitle='Two';StreamUrl='';");
  const std::string expected = "abcdefgabc" + one + "defgabcdef" + std::string(1, '\0') +
                               "gabcdefgab" + two + "cdefgabcde" + std::string(1, '\0');
  EXPECT_EQ(out, expected);
}

// The prefix went out with the header: it counts towards the first metadata block.
TEST(StationBodyTest, BodyPrefixCountsAsAudio) {
  StationConfig config;
  config.metaint = 10;
  config.body_prefix = "\r\n\r\n";
  config.garbage_bytes = 0;
  StationBody body(config, ByteLoop(26), true);
  EXPECT_EQ(body.AudioSent(), 4u);
  std::string out = Drain(body, 20, 1000);
  body.Next(1000, out);
  EXPECT_EQ(out, "abcdef" + std::string(1, '\0') + "ghijklmnop" + std::string(1, '\0'));
}

TEST(StationBodyTest, WithoutMetadataEveryByteIsAudio) {
  StationConfig config;
  config.metaint = 10;
  config.titles = {"One"};
  for (bool asked : {false, true}) {
    config.metaint = asked ? 0 : 10;  // not asked, or asked of a station without an interval
    StationBody body(config, ByteLoop(5), asked);
    EXPECT_EQ(Drain(body, 12, 4), "abcdeabcdeab");
  }
}

// Ogg stations carry their titles inside the stream: no blocks, even when asked.
TEST(StationBodyTest, OggBodiesAreAudioOnly) {
  StationConfig config;
  config.metaint = 4;
  config.titles = {"One"};
  for (Codec codec : {Codec::kVorbis, Codec::kOpus}) {
    config.audio.codec = codec;
    StationBody body(config, ByteLoop(5), true);
    EXPECT_EQ(Drain(body, 12, 3), "abcdeabcdeab") << CodecName(codec);
  }
}

// Bytes of no format: no MPEG or ADTS sync byte, no "OggS", and the same on every connection.
TEST(StationBodyTest, NoiseHasNoSyncAndRepeatsExactly) {
  NoiseSource first(16000.0);
  NoiseSource second(16000.0);
  std::string a;
  std::string b;
  first.Append(1 << 20, a);
  for (int i = 0; i < 256; ++i) {
    second.Append(4096, b);
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.find('\xFF'), std::string::npos);
  EXPECT_EQ(a.find('O'), std::string::npos);
  // Every other byte value turns up: it is noise, not a short repeated pattern.
  std::vector<bool> seen(256);
  for (char c : a) {
    seen[static_cast<unsigned char>(c)] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 254);
  EXPECT_EQ(a.substr(0, 4096).find(a.substr(4096, 64)), std::string::npos);
  EXPECT_DOUBLE_EQ(first.BytesPerSecond(), 16000.0);
}

TEST(StationBodyTest, GarbageComesFirstAndHasNoSyncByte) {
  StationConfig config;
  config.metaint = 0;
  config.garbage_bytes = 600;
  StationBody body(config, ByteLoop(3), false);
  std::string out = Drain(body, 603, 100);
  EXPECT_EQ(out.find('\xFF'), std::string::npos);
  EXPECT_EQ(out.substr(600), "abc");
}

TEST(StationBodyTest, SplitLengthByteEndsItsPiece) {
  StationConfig config;
  config.metaint = 4;
  config.titles = {"T"};
  config.split_meta_length = true;
  StationBody body(config, ByteLoop(4), true);
  std::string out;
  EXPECT_EQ(body.Next(100, out).audio_bytes, 4u);
  StationBody::Piece length = body.Next(100, out);
  EXPECT_TRUE(length.ends_with_length_byte);
  EXPECT_EQ(out, std::string("abcd") + '\x02');
  StationBody::Piece text = body.Next(100, out);
  EXPECT_FALSE(text.ends_with_length_byte);
  EXPECT_EQ(out.substr(5), BuildMetadataBlock("StreamTitle='T';StreamUrl='';").substr(1));
  body.Next(100, out);
  // An unchanged title gives a lone zero byte, which ends its piece as well.
  EXPECT_TRUE(body.Next(100, out).ends_with_length_byte);
  EXPECT_EQ(out.back(), '\0');
}

}  // namespace
}  // namespace kestrune::testbed
