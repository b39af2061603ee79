#include "ogg_packets.h"

#include <gtest/gtest.h>

namespace kestrune::testbed {
namespace {

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

TEST(OggPacketsTest, EncodedHeadersAndALoopOfEqualPackets) {
  struct Case {
    AudioFormat format;
    std::string_view magic;
    std::size_t channels_at;  // in the identification header, the sample rate follows
    std::int64_t packet_samples;
    std::size_t loop_packets;
  };
  const Case cases[] = {
      {{640.0, 44100, 2, 128, Codec::kVorbis}, "\x01vorbis", 11, 1024, 216},
      {{650.0, 48000, 2, 96, Codec::kOpus}, "OpusHead", 9, 960, 250},
  };
  for (const Case& c : cases) {
    const std::string label(CodecName(c.format.codec));
    std::string error;
    std::shared_ptr<const OggPackets> packets = EncodeOggPackets(c.format, &error);
    ASSERT_TRUE(packets) << label << ": " << error;
    ASSERT_TRUE(packets->identification.starts_with(c.magic)) << label;
    EXPECT_EQ(packets->identification[c.channels_at], static_cast<char>(c.format.channels));
    EXPECT_EQ(
        Le32(packets->identification, c.channels_at + (c.format.codec == Codec::kOpus ? 3 : 1)),
        static_cast<std::uint32_t>(c.format.sample_rate))
        << label;
    EXPECT_FALSE(packets->vendor.empty()) << label;
    EXPECT_EQ(packets->setup.starts_with("\x05vorbis"), c.format.codec == Codec::kVorbis);
    EXPECT_EQ(packets->first_packet_primes, c.format.codec == Codec::kVorbis);
    EXPECT_EQ(packets->granule_rate, c.format.sample_rate);
    EXPECT_EQ(packets->packet_samples, c.packet_samples) << label;
    EXPECT_EQ(packets->audio.size(), c.loop_packets) << label;
    const double seconds = static_cast<double>(packets->packet_samples) *
                           static_cast<double>(packets->audio.size()) / packets->granule_rate;
    EXPECT_NEAR(seconds, 5.0, 0.02) << label;
    std::size_t bytes = 0;
    for (const std::string& packet : packets->audio) {
      bytes += packet.size();
      if (c.format.codec == Codec::kOpus) {
        ASSERT_EQ(OpusPacketSamples(packet), c.packet_samples);
      }
    }
    // The managed (Vorbis) and constant (Opus) bit rate hold within a few percent.
    EXPECT_NEAR(static_cast<double>(bytes) / seconds, c.format.bitrate_kbps * 125.0,
                c.format.bitrate_kbps * 125.0 * 0.06)
        << label;
  }
}

TEST(OggPacketsTest, RefusesWhatTheEncodersCannotPlay) {
  const AudioFormat formats[] = {
      {650.0, 44100, 2, 96, Codec::kOpus},  // Opus is 48 kHz only
      {640.0, 44100, 3, 128, Codec::kVorbis},
      {640.0, 44100, 2, 128, Codec::kMp3},
  };
  for (const AudioFormat& format : formats) {
    std::string error;
    EXPECT_FALSE(EncodeOggPackets(format, &error)) << format.sample_rate;
    EXPECT_FALSE(error.empty());
  }
}

TEST(OggPacketsTest, OpusPacketLengthFromItsTableOfContents) {
  struct Case {
    std::string packet;
    std::int64_t samples;
  };
  const Case cases[] = {
      {std::string(1, static_cast<char>(31 << 3)), 960},         // CELT 20 ms, one frame
      {std::string(1, static_cast<char>(16 << 3)), 120},         // CELT 2.5 ms
      {std::string(1, static_cast<char>((3 << 3) | 1)), 5760},   // SILK 60 ms, two frames
      {std::string(1, static_cast<char>((13 << 3) | 2)), 1920},  // hybrid 20 ms, two frames
      {std::string{static_cast<char>((31 << 3) | 3), 4}, 3840},  // CELT 20 ms, four frames
      {std::string{static_cast<char>((31 << 3) | 3), 7}, 0},     // 140 ms: too long
      {std::string(1, static_cast<char>((31 << 3) | 3)), 0},     // the frame count is missing
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpusPacketSamples(c.packet), c.samples) << (c.packet.empty() ? -1 : int(c.packet[0]));
  }
}

TEST(OggPacketsTest, CommentHeadersBothWays) {
  const std::vector<std::string> comments = {"ARTIST=Nadia Reyes", "TITLE=Salt Road"};
  for (Codec codec : {Codec::kVorbis, Codec::kOpus}) {
    const std::string packet = CommentPacket(codec, "test vendor", comments);
    EXPECT_TRUE(packet.starts_with(codec == Codec::kOpus ? "OpusTags" : "\x03vorbis"));
    std::optional<CommentHeader> header = ParseCommentPacket(packet);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->codec, codec);
    EXPECT_EQ(header->vendor, "test vendor");
    EXPECT_EQ(header->comments, comments);
  }
  const std::string vorbis = CommentPacket(Codec::kVorbis, "v", comments);
  const std::string broken[] = {
      vorbis.substr(0, vorbis.size() - 1),            // no framing bit
      vorbis.substr(0, vorbis.size() - 1) + '\x00',   // framing bit clear
      vorbis.substr(0, 20),                           // cut inside a comment
      std::string("\x03vorbis\xFF\xFF\xFF\xFF", 11),  // vendor longer than the packet
      std::string("\x03vorbis\x00\x00\x00\x00\xFF\xFF\xFF\x7F", 15),  // too many comments
      "\x01vorbis",                                                   // another header
  };
  for (const std::string& packet : broken) {
    EXPECT_FALSE(ParseCommentPacket(packet)) << packet.size();
  }
}

}  // namespace
}  // namespace kestrune::testbed
