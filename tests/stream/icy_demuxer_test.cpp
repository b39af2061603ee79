#include "stream/icy_demuxer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

struct Recorder final : IcyDemuxer::Sink {
  // Each event as text: "A:<chunk bytes>" or "M:<metadata text>".
  std::vector<std::string> events;
  void OnChunk(std::span<const std::uint8_t> chunk) override {
    events.push_back("A:" + std::string(chunk.begin(), chunk.end()));
  }
  void OnMetadata(std::string_view text) override { events.push_back("M:" + std::string(text)); }
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string Metadata(const std::string& text) {
  std::string block = text;
  block.resize((text.size() + 15) / 16 * 16, '\0');
  return std::string(1, static_cast<char>(block.size() / 16)) + block;
}

const std::string kEmpty(1, '\0');  // a metadata block of length 0

struct DemuxCase {
  const char* name;
  std::size_t chunk_size;
  std::size_t interval;
  std::string body;
  std::vector<std::string> expected;
};

// Every case is also fed in every split into two pieces and one byte at a time: the result may
// not depend on where the network cut the body.
TEST(IcyDemuxerTest, SeparatesAudioAndMetadataWhereverTheBodyIsCut) {
  const DemuxCase cases[] = {
      {"metadata after each chunk",
       4,
       4,
       "abcd" + Metadata("StreamTitle='x';") + "efgh" + std::string(1, '\0') + "ijkl",
       {"A:abcd", "M:StreamTitle='x';", "A:efgh", "M:", "A:ijkl"}},
      {"no metadata: chunks only", 3, 0, "abcdefgh", {"A:abc", "A:def"}},
      {"interval spans two chunks",
       2,
       4,
       "abcd" + Metadata("T") + "efgh",
       {"A:ab", "A:cd", "M:T", "A:ef", "A:gh"}},
      {"interval not a multiple of the chunk",
       3,
       4,
       "abcd" + Metadata("T") + "efgh",
       {"A:abc", "M:T", "A:def"}},
      {"text cut at its first NUL", 4, 4, "abcd" + Metadata("A\0B"), {"A:abcd", "M:A"}},
      // With an interval below the chunk size several blocks fall into one chunk: an empty one
      // after another block of the same chunk would wipe out the title the pool slot got.
      {"empty blocks inside a chunk keep its title",
       8,
       2,
       "ab" + Metadata("T") + "cd" + kEmpty + "ef" + kEmpty + "gh" + kEmpty + "ij" + kEmpty + "kl" +
           Metadata("U") + "mn" + kEmpty + "op" + Metadata(std::string(16, '\0')) + "qr",
       {"M:T", "A:abcdefgh", "M:", "M:U", "A:ijklmnop", "M:"}},
  };
  for (const DemuxCase& c : cases) {
    const std::vector<std::uint8_t> body = Bytes(c.body);
    for (std::size_t split = 0; split <= body.size(); ++split) {
      Recorder recorder;
      IcyDemuxer demuxer(c.chunk_size, c.interval, recorder);
      demuxer.Feed(std::span(body).first(split));
      demuxer.Feed(std::span(body).subspan(split));
      EXPECT_EQ(recorder.events, c.expected) << c.name << ", split at " << split;
    }
    Recorder recorder;
    IcyDemuxer demuxer(c.chunk_size, c.interval, recorder);
    for (std::uint8_t byte : body) {
      demuxer.Feed(std::span(&byte, 1));
    }
    EXPECT_EQ(recorder.events, c.expected) << c.name << ", byte by byte";
  }
}

TEST(IcyDemuxerTest, LongestMetadataText) {
  Recorder recorder;
  IcyDemuxer demuxer(2, 2, recorder);
  std::string body = "ab";
  body += static_cast<char>(255);
  body += std::string(255 * 16, 'x');
  body += "cd";
  demuxer.Feed(Bytes(body));
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[1], "M:" + std::string(255 * 16, 'x'));
  EXPECT_EQ(recorder.events[2], "A:cd");
}

}  // namespace
}  // namespace kestrune
