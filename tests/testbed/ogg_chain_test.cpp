#include "ogg_chain.h"

#include <gtest/gtest.h>

#include "decoded_audio.h"
#include "ogg_page.h"

namespace kestrune::testbed {
namespace {

// Made-up packets: 7 audio packets of 500 bytes and 0.1 s each, so 8 or 9 go on a page, a title
// of one second is 10 packets, and a logical stream begins wherever the loop happens to be.
std::shared_ptr<const OggPackets> FakePackets(Codec codec) {
  auto packets = std::make_shared<OggPackets>();
  packets->format.codec = codec;
  const bool vorbis = codec == Codec::kVorbis;
  packets->identification = vorbis ? "\x01vorbis identification" : "OpusHead identification";
  packets->vendor = "fake encoder";
  packets->setup = vorbis ? "\x05vorbis setup" : "";
  for (char c = 'a'; c < 'a' + 7; ++c) {
    packets->audio.push_back(std::string(500, c));
  }
  packets->packet_samples = 100;
  packets->first_packet_primes = vorbis;
  packets->granule_rate = 1000;
  return packets;
}

TEST(OggChainTest, TitleComments) {
  struct Case {
    std::string title;
    std::vector<std::string> comments;
  };
  const Case cases[] = {
      {"Nadia Reyes - Salt Road", {"ARTIST=Nadia Reyes", "TITLE=Salt Road"}},
      {"Lantern", {"TITLE=Lantern"}},
      {"A - B - C", {"ARTIST=A", "TITLE=B - C"}},
      {"Hyphen-ated", {"TITLE=Hyphen-ated"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OggChain::TitleComments(c.title), c.comments) << c.title;
  }
}

TEST(OggChainTest, ALogicalStreamPerTitle) {
  for (Codec codec : {Codec::kVorbis, Codec::kOpus}) {
    const std::string label(CodecName(codec));
    std::shared_ptr<const OggPackets> packets = FakePackets(codec);
    OggChain chain(packets, {{"Nadia Reyes - Salt Road", "Lantern"}, 1.0, 77, false});
    std::string bytes;
    chain.Append(5 * 6000, bytes);
    OggScan scan = ReadOggPages(bytes);
    std::vector<std::vector<OggPage>> streams = SplitOggStreams(scan.pages);
    ASSERT_GE(streams.size(), 5u) << label;
    streams.pop_back();  // cut short
    for (std::size_t s = 0; s < streams.size(); ++s) {
      const std::vector<OggPage>& pages = streams[s];
      const std::string at = label + " stream " + std::to_string(s);
      EXPECT_EQ(pages.front().serial, 77 + static_cast<std::uint32_t>(s) * 0x9E3779B9u) << at;
      if (s > 0) {
        EXPECT_NE(pages.front().serial, streams[s - 1].front().serial) << at;
      }
      for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].crc_ok) << at;
        EXPECT_EQ(pages[p].sequence, p) << at;
        EXPECT_EQ(pages[p].flags, (p == 0 ? kOggBos : 0) | (p + 1 == pages.size() ? kOggEos : 0))
            << at << " page " << p;
      }
      // Identification header alone on the BOS page; comment (and setup) header end the next.
      ASSERT_GE(pages.size(), 4u) << at;
      EXPECT_EQ(pages[0].lacing.size(), 1u) << at;
      EXPECT_EQ(pages[0].body, packets->identification) << at;
      EXPECT_EQ(pages[1].granule, 0) << at;
      std::vector<std::string> stream_packets = OggPacketsOf(pages, pages.front().serial);
      const std::size_t headers = codec == Codec::kVorbis ? 3 : 2;
      ASSERT_EQ(stream_packets.size(), headers + 10) << at;
      std::optional<CommentHeader> comment = ParseCommentPacket(stream_packets[1]);
      ASSERT_TRUE(comment) << at;
      EXPECT_EQ(comment->vendor, "fake encoder");
      EXPECT_EQ(comment->comments,
                OggChain::TitleComments(s % 2 == 0 ? "Nadia Reyes - Salt Road" : "Lantern"))
          << at;
      if (codec == Codec::kVorbis) {
        EXPECT_EQ(stream_packets[2], packets->setup) << at;
      }
      // The audio goes on round the loop from where the last stream stopped.
      for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(stream_packets[headers + i], packets->audio[(s * 10 + i) % 7]) << at;
      }
      // Vorbis: the first packet only primes the decoder.
      EXPECT_EQ(pages.back().granule, codec == Codec::kVorbis ? 900 : 1000) << at;
    }
  }
}

TEST(OggChainTest, BytesPerSecondMatchWhatComesOut) {
  for (Codec codec : {Codec::kVorbis, Codec::kOpus}) {
    OggChain chain(FakePackets(codec), {{"One", "Two"}, 1.0, 5, false});
    std::string bytes;
    chain.Append(20 * 6000, bytes);
    OggScan scan = ReadOggPages(bytes);
    std::vector<std::vector<OggPage>> streams = SplitOggStreams(scan.pages);
    ASSERT_GE(streams.size(), 11u);
    // Ten whole streams of one second each.
    const std::size_t end = streams[10].front().offset;
    EXPECT_NEAR(chain.BytesPerSecond(), static_cast<double>(end) / 10.0, end / 10.0 * 0.02)
        << CodecName(codec);
  }
}

TEST(OggChainTest, WithoutTitlesOneEndlessStream) {
  std::shared_ptr<const OggPackets> packets = FakePackets(Codec::kOpus);
  OggChain chain(packets, {{}, 1.0, 5, false});
  std::string bytes;
  chain.Append(40000, bytes);
  OggScan scan = ReadOggPages(bytes);
  ASSERT_GE(scan.pages.size(), 6u);
  for (const OggPage& page : scan.pages) {
    EXPECT_EQ(page.serial, 5u);
    EXPECT_EQ(page.flags & kOggEos, 0);
  }
  std::optional<CommentHeader> comment = ParseCommentPacket(OggPacketsOf(scan.pages, 5).at(1));
  ASSERT_TRUE(comment);
  EXPECT_TRUE(comment->comments.empty());
}

TEST(OggChainTest, StartsMidStreamWithoutItsHeaders) {
  std::shared_ptr<const OggPackets> packets = FakePackets(Codec::kVorbis);
  OggChain chain(packets, {{"First - Joined Late", "Second - In Full"}, 4.0, 9, true});
  std::string bytes;
  chain.Append(30000, bytes);
  OggScan scan = ReadOggPages(bytes);
  std::vector<std::vector<OggPage>> streams = SplitOggStreams(scan.pages);
  ASSERT_GE(streams.size(), 2u);
  const std::vector<OggPage>& joined = streams[0];
  EXPECT_EQ(joined.front().serial, 9u);
  EXPECT_EQ(joined.front().flags, 0);
  EXPECT_GT(joined.front().sequence, 2u);
  EXPECT_GT(joined.front().granule, 0);
  EXPECT_EQ(joined.back().flags, kOggEos);
  // Nothing but audio until the next title's stream, which is whole.
  for (const std::string& packet : OggPacketsOf(joined, 9)) {
    EXPECT_EQ(packet.size(), 500u);
  }
  const std::vector<OggPage>& next = streams[1];
  EXPECT_EQ(next.front().flags, kOggBos);
  EXPECT_EQ(next.front().body, packets->identification);
  std::optional<CommentHeader> comment =
      ParseCommentPacket(OggPacketsOf(next, next.front().serial).at(1));
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->comments, OggChain::TitleComments("Second - In Full"));
}

// Round the encoded loop several times within one logical stream, the tone goes on unbroken.
TEST(OggChainTest, TheEncodedLoopRepeatsWithoutASeam) {
  if (std::string missing = MissingDecoders(); !missing.empty()) {
    GTEST_SKIP() << "GStreamer lacks " << missing;
  }
  const AudioFormat formats[] = {{640.0, 44100, 2, 128, Codec::kVorbis},
                                 {650.0, 48000, 2, 96, Codec::kOpus}};
  for (const AudioFormat& format : formats) {
    std::string error;
    std::shared_ptr<const OggPackets> packets = EncodeOggPackets(format, &error);
    ASSERT_TRUE(packets) << error;
    OggChain chain(packets, {{}, 4.0, 1, false});
    std::string bytes;
    chain.Append(static_cast<std::size_t>(chain.BytesPerSecond() * 12.0), bytes);
    DecodedAudio audio = DecodeWithGstreamer(bytes);
    ASSERT_TRUE(audio.error.empty()) << audio.error;
    EXPECT_NEAR(audio.Seconds(), 12.0, 0.5) << CodecName(format.codec);
    EXPECT_NEAR(audio.ToneHz(0.2), format.tone_hz, 2.0) << CodecName(format.codec);
    EXPECT_LT(audio.LargestStep(0.2, 0.1), 1.2 * SineStep(format.tone_hz))
        << CodecName(format.codec);
  }
}

}  // namespace
}  // namespace kestrune::testbed
